// The stored permission answers (permissions.txt in the data folder): any text
// reads, within the bounds, and what is written reads back the same.
#include "browser/shell/permissions/logic/permission_answers.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const shell::PermissionAnswers answers =
        shell::PermissionAnswers::Parse(fuzz::Text(data, size));
    fuzz::Require(answers.Size() <= shell::PermissionAnswers::kMaxAnswers, "answers are bounded");
    const std::string written = answers.Serialize();
    const shell::PermissionAnswers again = shell::PermissionAnswers::Parse(written);
    fuzz::Require(again.Size() == answers.Size() && again.Serialize() == written,
                  "what is written reads back");
    return 0;
}
