// Every file kelbo-tool reads or writes, given something that is no regular
// file: a clear error naming it, no wait on a FIFO, nothing replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "common/update_contract.h"
#include "tests/tools/tool_run.h"
#include "tests/updater/test_support.h"

namespace kelbo::tool {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// One way to put something that is not a regular file at a path. what names it in failure
// messages, and make creates it at the given path.
struct Hostile {
    const char* what;
    std::function<void(const fs::path&)> make;
};

// Each entry leaves at the path either a non-regular object or a symlink whose target is one. A
// tool that follows links therefore still finds no regular file.
const Hostile kHostiles[] = {
    {"folder", [](const fs::path& p) { fs::create_directory(p); }},
    {"FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }},
    {"link to a FIFO",
     [](const fs::path& p) {
         ::mkfifo((p.string() + ".fifo").c_str(), 0600);
         // The FIFO sits beside the link in the same fresh folder, so the link is what is found
         // under the target name.
         fs::create_symlink(p.string() + ".fifo", p);
     }},
    {"link to a character device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
    {"link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
};

class HostileFiles : public ::testing::Test {
  protected:
    // Builds the real inputs each command needs besides its target: a release folder with one
    // executable, a plain configuration, a key pair, and a signed package with its .sig. Each
    // refusal can then come only from the hostile target.
    void SetUp() override {
        WriteFile(release_.Path() / "KelboIE", "browser", 0755);
        WriteFile(Good("plain.ini"), "[keyconfig]\nAppCount=1\nApp_Key1=1\nApp_Secre1=s\n");
        ASSERT_EQ(
            Tool({"keygen", "--private", Good("private.pem"), "--public", Good("public.pem")}).code,
            0);
        ASSERT_EQ(Tool({"make-package", "--out", Good("renova.zip"), "--sign", Good("private.pem"),
                        "--version", "v2", release_.Path().string()})
                      .code,
                  0);
    }
    // A path in the folder of good inputs. It stays the same for the whole test, unlike the fresh
    // folder each hostile case gets.
    std::string Good(const char* name) const { return (good_.Path() / name).string(); }

    // Runs the command with `target` made hostile in every way, each in a
    // fresh folder, and checks the refusal.
    void Refuses(const char* command,
                 const std::function<std::vector<std::string>(const std::string& target,
                                                              const std::string& dir)>& args,
                 const char* targetName = "target") {
        for (const Hostile& hostile : kHostiles) {
            TempDir dir;
            const fs::path target = dir.Path() / targetName;
            hostile.make(target);
            // The type is read without following links, so the check below also catches a link
            // that was replaced by a regular file or removed.
            const fs::file_type before = fs::symlink_status(target).type();
            const ToolRun r = Tool(args(target.string(), dir.Path().string()));
            // Code 1 is the tool's failure on bad input, as opposed to code 2, which the other
            // tests show for usage errors.
            EXPECT_EQ(r.code, 1) << command << " on a " << hostile.what << ": " << r.err;
            // The message must contain the exact hostile path, not only a general complaint.
            EXPECT_NE(r.err.find(target.string()), std::string::npos)
                << command << " on a " << hostile.what << ": " << r.err;
            EXPECT_EQ(fs::symlink_status(target).type(), before) << command << " " << hostile.what;
        }
    }

    TempDir good_;
    TempDir release_;
};

TEST_F(HostileFiles, ReadersRefuseWhatIsNoRegularFile) {
    Refuses("show-settings", [](const std::string& t, const std::string&) {
        return std::vector<std::string>{"show-settings", t};
    });
    Refuses("show-appconfig", [](const std::string& t, const std::string&) {
        return std::vector<std::string>{"show-appconfig", t};
    });
    Refuses("make-appconfig --in", [](const std::string& t, const std::string& dir) {
        return std::vector<std::string>{"make-appconfig", "--in", t, "--out", dir + "/out.ini"};
    });
    // The good signature is copied beside the hostile package. This way, reading the package is
    // what fails, not finding its .sig.
    Refuses("verify-package PACKAGE", [this](const std::string& t, const std::string&) {
        fs::copy_file(Good("renova.zip.sig"), t + ".sig");
        return std::vector<std::string>{"verify-package", "--public", Good("public.pem"), t};
    });
    Refuses(
        "verify-package, the .sig",
        [this](const std::string&, const std::string& dir) {
            // Here the package is a good copy, and the hostile object sits at its .sig name,
            // because targetName makes the target dir/renova.zip.sig.
            fs::copy_file(Good("renova.zip"), dir + "/renova.zip");
            return std::vector<std::string>{"verify-package", "--public", Good("public.pem"),
                                            dir + "/renova.zip"};
        },
        "renova.zip.sig");
    // The public key file is the hostile target, and the package checked is the good signed one.
    Refuses("verify-package --public", [this](const std::string& t, const std::string&) {
        return std::vector<std::string>{"verify-package", "--public", t, Good("renova.zip")};
    });
    // Only the signing key is hostile. The output goes to a new name in the fresh folder, so a
    // refusal cannot come from the output.
    Refuses("make-package --sign", [this](const std::string& t, const std::string& dir) {
        return std::vector<std::string>{
            "make-package", "--out", dir + "/p.zip",          "--sign", t,
            "--version",    "v3",    release_.Path().string()};
    });
}

// Each writer is pointed at the hostile path as its output. The unchanged link status checked in
// Refuses shows nothing was renamed over it or removed.
TEST_F(HostileFiles, WritersNeverReplaceWhatIsNoRegularFile) {
    Refuses("make-settings --out", [](const std::string& t, const std::string&) {
        return std::vector<std::string>{
            "make-settings", "--out", t,           "--home", "h",      "--renova", "r",
            "--appkey",      "a",     "--default", "d",      "--nick", "n"};
    });
    Refuses("make-appconfig --out", [this](const std::string& t, const std::string&) {
        return std::vector<std::string>{"make-appconfig", "--in", Good("plain.ini"), "--out", t};
    });
    Refuses("make-package --out", [this](const std::string& t, const std::string&) {
        return std::vector<std::string>{"make-package", "--out", t, release_.Path().string()};
    });
    // The other key file goes to a new name in the same fresh folder, so only the hostile file can
    // cause the refusal.
    Refuses("keygen --public", [](const std::string& t, const std::string& dir) {
        return std::vector<std::string>{"keygen", "--private", dir + "/new.pem", "--public", t};
    });
    Refuses("keygen --private", [](const std::string& t, const std::string& dir) {
        return std::vector<std::string>{"keygen", "--private", t, "--public", dir + "/new.pub"};
    });
}

// The version record beside the programs, read at every start of both: a FIFO
// or a folder in its place reads as no record instead of hanging the start.
TEST(HostileVersionRecord, ReadsAsNoRecord) {
    // Each hostile kind gets a fresh program folder with Beta.ini as the hostile object. The
    // folder is passed with a trailing slash.
    for (const Hostile& hostile : kHostiles) {
        TempDir app;
        hostile.make(app.Path() / "Beta.ini");
        EXPECT_EQ(update::ReadVersionRecord(app.Path().string() + "/"), std::nullopt)
            << hostile.what;
    }
}

}  // namespace
}  // namespace kelbo::tool
