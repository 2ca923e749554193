// The Windows platform layer against the real system: mutexes between
// processes, the shell starting a program, the registry, the command-line rules.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/platform.h"
#include "common/utf16_win.h"
#include "tests/common/temp_dir.h"

namespace fs = std::filesystem;
using kelbo::platform::AcquireSingleInstance;
using kelbo::test::TempDir;

using kelbo::Utf8FromWide;
using kelbo::WideFromUtf8;

namespace {

std::string U8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Helper() { return kelbo::platform::ProgramFolder() + "platform_win_helper.exe"; }

std::string UniqueName(const std::string& stem) {
    std::random_device random;
    return stem + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(random());
}

// Waits (generously: Wine on a loaded machine starts programs slowly) for a
// file to appear; with `lines`, for it to hold at least one line, and reads them.
bool WaitForFile(const fs::path& path, std::vector<std::string>* lines = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (fs::exists(path, error)) {
            if (lines == nullptr) return true;
            std::ifstream file(path);
            lines->clear();
            for (std::string line; std::getline(file, line);) lines->push_back(line);
            if (!lines->empty()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class Process {
  public:
    explicit Process(const std::string& commandLine) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring line = WideFromUtf8(commandLine);
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info_)) {
            info_ = {};
        }
    }
    ~Process() {
        Kill();
        if (info_.hThread != nullptr) CloseHandle(info_.hThread);
        if (info_.hProcess != nullptr) CloseHandle(info_.hProcess);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool Started() const { return info_.hProcess != nullptr; }
    // Ends it the hard way, as a crash would; returns once it is gone.
    void Kill() {
        if (info_.hProcess == nullptr) return;
        TerminateProcess(info_.hProcess, 9);
        WaitForSingleObject(info_.hProcess, 60000);
    }

  private:
    PROCESS_INFORMATION info_{};
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// HKEY_CURRENT_USER mapped to a scratch key for the test's duration, so the
// test writes the typed addresses without touching the user's own.
class ScratchCurrentUser {
  public:
    ScratchCurrentUser() {
        path_ = L"Software\\KelboTest\\" + WideFromUtf8(UniqueName("hkcu"));
        RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &scratch_, nullptr);
        overridden_ = scratch_ != nullptr &&
                      RegOverridePredefKey(HKEY_CURRENT_USER, scratch_) == ERROR_SUCCESS;
    }
    ~ScratchCurrentUser() {
        if (overridden_) RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (scratch_ != nullptr) RegCloseKey(scratch_);
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    ScratchCurrentUser(const ScratchCurrentUser&) = delete;
    ScratchCurrentUser& operator=(const ScratchCurrentUser&) = delete;
    bool Ready() const { return overridden_; }

  private:
    std::wstring path_;
    HKEY scratch_ = nullptr;
    bool overridden_ = false;
};

class TypedUrlsKey {
  public:
    TypedUrlsKey() {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\TypedURLs", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    }
    ~TypedUrlsKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    TypedUrlsKey(const TypedUrlsKey&) = delete;
    TypedUrlsKey& operator=(const TypedUrlsKey&) = delete;
    void Text(const std::wstring& name, const std::wstring& value) {
        RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    void Number(const std::wstring& name, DWORD value) {
        RegSetValueExW(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    }

  private:
    HKEY key_ = nullptr;
};

}  // namespace

TEST(SingleInstance, RefusedWhileAnotherProcessHoldsItFreeAfterItCrashes) {
    TempDir dir;
    const std::string name = UniqueName("iekelbo");
    const std::string ready = dir / "ready";
    Process holder(Quoted(Helper()) + " hold " + name + " " + Quoted(ready));
    ASSERT_TRUE(holder.Started());
    ASSERT_TRUE(WaitForFile(ready));

    EXPECT_FALSE(AcquireSingleInstance(name));
    EXPECT_TRUE(AcquireSingleInstance(UniqueName("vnupdate")));  // other names are independent

    holder.Kill();  // never released: the system hands it on as abandoned
    auto next = AcquireSingleInstance(name);
    EXPECT_TRUE(next);

    // And this process now holds it against the next one.
    const std::string second = dir / "second";
    Process late(Quoted(Helper()) + " hold " + name + " " + Quoted(second));
    ASSERT_TRUE(late.Started());
    EXPECT_TRUE(WaitForFile(second + ".refused"));
}

TEST(StartProgram, PassesTheParameterStringAndWorkingFolder) {
    TempDir dir;
    // A folder and program name outside any code page but Unicode's.
    const fs::path folder = dir.Path() / fs::u8path("程序 folder ü");
    fs::create_directories(folder);
    const fs::path program = folder / fs::u8path("帮手 helper.exe");
    fs::copy_file(fs::u8path(Helper()), program);
    const fs::path work = dir.Path() / fs::u8path("工作 dir");
    fs::create_directories(work);
    const fs::path out = dir.Path() / "out.txt";

    // As the browser hands off: one unquoted parameter string, blanks split it.
    const std::string parameters =
        "record " + Quoted(U8(out)) + " kelbo|http://up.example.com/a b|Kelbo IE \"x y\"";
    ASSERT_TRUE(kelbo::platform::StartProgram(U8(program), parameters, U8(work)));
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitForFile(out, &lines));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(fs::equivalent(fs::u8path(lines[0]), work)) << lines[0];
    EXPECT_EQ(lines[1], "kelbo|http://up.example.com/a");
    EXPECT_EQ(lines[2], "b|Kelbo");
    EXPECT_EQ(lines[3], "IE");
    EXPECT_EQ(lines[4], "x y");
}

TEST(StartProgram, ReportsAProgramThatCannotStart) {
    TempDir dir;
    EXPECT_FALSE(kelbo::platform::StartProgram(dir / "missing.exe", "", ""));
}

TEST(OpenExternally, HandsOnlyWebAddressesToTheShell) {
    TempDir dir;
    // Anything but http and https could make the shell run a program.
    for (const std::string& address :
         {Helper(), std::string("file:///") + Helper(), std::string("calc.exe"),
          std::string("ftp://example.com/"), std::string("")}) {
        EXPECT_FALSE(kelbo::platform::OpenExternally(address)) << address;
    }
}

TEST(TypedUrls, EveryTextValueInTheRegistrysOrder) {
    ScratchCurrentUser user;
    ASSERT_TRUE(user.Ready());
    EXPECT_TRUE(kelbo::platform::TypedUrls().empty());  // no key at all

    {
        // Created in name order, so that the registry's enumeration order is
        // this one on Windows (creation order) and under Wine (name order): not
        // numeric (url2 before url10) and not by address.
        TypedUrlsKey key;
        key.Text(L"url1", L"http://c.example.com/");
        key.Text(L"url10", L"  http://a.example.com/\u4E2D\u6587  ");
        key.Text(L"url2", L"http://b.example.com/");
        key.Number(L"url3", 42);  // not text: skipped, the values after it still read
        key.Text(L"url4", L"not an address");
        key.Text(L"url5", L"http://c.example.com/");
    }
    // Duplicates and texts without "http" are the address bar's to judge.
    const std::vector<std::string> expected = {
        "http://c.example.com/", "  http://a.example.com/\xE4\xB8\xAD\xE6\x96\x87  ",
        "http://b.example.com/", "not an address", "http://c.example.com/"};
    EXPECT_EQ(kelbo::platform::TypedUrls(), expected);
}

TEST(ProgramPaths, NameTheRunningExecutable) {
    const std::string folder = kelbo::platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(kelbo::platform::ProgramFileName(), "platform_win_test.exe");
    wchar_t path[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    EXPECT_EQ(folder + kelbo::platform::ProgramFileName(), Utf8FromWide(path));
}

// The splitting used where the system does not split (Linux) agrees with the
// system's own.
TEST(SplitCommandLine, AgreesWithTheSystem) {
    const std::vector<std::string> inputs = {
        "",
        "   \t ",
        "kelbo|http://up.example.com|KelboIE",
        "kelbo|http://up.example.com/a b|Kelbo IE",
        "  a   b\tc  ",
        "\"a b\" c",
        "a\"b c\"d",
        "\"\"",
        "a \"\" b",
        "\\\"a",
        "\\\\\"a b\"",
        "\\\\\\\"a",
        "a\\\\b c\\",
        "\"a\"\"b\"",
        "\"open end",
    };
    for (const std::string& input : inputs) {
        // The system takes the first word as the program's name, by other rules.
        const std::wstring line = L"program.exe " + WideFromUtf8(input);
        int count = 0;
        LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(argv, nullptr);
        std::vector<std::string> system;
        for (int i = 1; i < count; ++i) system.push_back(Utf8FromWide(argv[i]));
        LocalFree(argv);
        EXPECT_EQ(kelbo::platform::SplitCommandLine(input), system) << "input: " << input;
    }
}
