#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdio>
#endif

#include "tools/kelbo-tool/cli.h"

#ifdef _WIN32
#include "common/utf16_win.h"
#endif

namespace {

#ifdef _WIN32
// The arguments as UTF-8, as on Linux: the narrow argv would carry them in the
// system's code page and lose what it cannot hold.
std::vector<std::string> Utf8Arguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(kelbo::Utf8FromWide(argv[i]));
    LocalFree(argv);
    return args;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    SetConsoleOutputCP(CP_UTF8);  // the output is UTF-8 text
    // The same bytes as on Linux: no line ends turned into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const std::vector<std::string> args = Utf8Arguments();
#else
    const std::vector<std::string> args(argv + 1, argv + argc);
#endif
    return kelbo::tool::RunTool(args, std::cout, std::cerr);
}
