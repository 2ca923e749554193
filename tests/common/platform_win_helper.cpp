// A program for the platform layer's tests on Windows to start and watch.
//   hold NAME READY   takes the single-instance guard NAME, creates the file
//                     READY when it holds it (or READY.refused), then waits to be killed
//   record OUT ARGS   writes its working folder and then each argument, one a
//                     line, to OUT (UTF-8), and ends

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/utf16_win.h"

using kelbo::Utf8FromWide;
using kelbo::WideFromUtf8;

namespace {

// Written under a temporary name and renamed, so a watcher never reads half.
void WriteFileWhole(const std::string& path, const std::string& text) {
    const std::string temp = path + ".part";
    {
        std::ofstream file(std::filesystem::path(WideFromUtf8(temp)), std::ios::binary);
        file << text;
    }
    MoveFileExW(WideFromUtf8(temp).c_str(), WideFromUtf8(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8FromWide(argv[i]));
    if (args.size() == 3 && args[0] == "hold") {
        auto guard = kelbo::platform::AcquireSingleInstance(args[1]);
        WriteFileWhole(guard ? args[2] : args[2] + ".refused", "");
        if (!guard) return 1;
        Sleep(INFINITE);
    }
    if (args.size() >= 2 && args[0] == "record") {
        wchar_t folder[MAX_PATH * 4];
        const DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, folder);
        std::string text = (n > 0 ? Utf8FromWide(folder) : std::string()) + "\n";
        for (size_t i = 2; i < args.size(); ++i) text += args[i] + "\n";
        WriteFileWhole(args[1], text);
        return 0;
    }
    return 2;
}
