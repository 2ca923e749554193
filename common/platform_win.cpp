// Windows implementation of the platform layer. Text crossing the layer is
// UTF-8; the wide API is used throughout, so any file name or address works
// whatever the system's code page.

#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/platform.h"
#include "common/utf16_win.h"

namespace kelbo::platform {

namespace {

// Far beyond any typed address; a larger value is someone else's data.
constexpr DWORD kMaxTypedUrlChars = 8192;
constexpr DWORD kMaxTypedUrls = 1000;

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }

  private:
    HANDLE handle_;
};

// A mutex or lock file owned for the process's life; the system frees it when the
// process ends in any way, and the next start then finds it abandoned.
class HeldHandle : public SingleInstance {
  public:
    explicit HeldHandle(HANDLE mutex) : mutex_(mutex) {}

  private:
    Handle mutex_;
};

class RegistryKey {
  public:
    RegistryKey(HKEY root, const wchar_t* path) {
        if (RegOpenKeyExW(root, path, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~RegistryKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY Get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// Shell handlers of addresses may need COM on the calling thread.
class ComScope {
  public:
    ComScope()
        : initialised_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComScope() {
        if (initialised_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    bool initialised_;
};

bool ShellStart(const std::wstring& file, const std::wstring& parameters,
                const std::wstring& folder) {
    ComScope com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Value's text when it is a string value; nothing for other types.
bool ReadTextValue(HKEY key, const std::wstring& name, std::wstring& text) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
        return false;
    }
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes > kMaxTypedUrlChars * sizeof(wchar_t)) {
        return false;
    }
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &got) != ERROR_SUCCESS) {
        return false;
    }
    buffer.resize(got / sizeof(wchar_t));
    // Stored strings may or may not carry their terminator.
    while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
    text = std::move(buffer);
    return true;
}

}  // namespace

std::unique_ptr<SingleInstance> AcquireSingleInstance(const std::string& name) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, WideFromUtf8(name).c_str());
    if (mutex == nullptr) return std::make_unique<SingleInstance>();  // no guard possible: start
    auto instance = std::make_unique<HeldHandle>(mutex);
    // Abandoned (a previous holder crashed) or a failed wait: this one starts.
    if (WaitForSingleObject(mutex, 0) == WAIT_TIMEOUT) return nullptr;
    return instance;
}

std::unique_ptr<SingleInstance> AcquireFolderLock(const std::string& path, std::string*) {
    // Opened without sharing: a second opener gets a sharing violation until
    // this process ends. A reparse point is opened as itself, not followed.
    HANDLE file =
        CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION) return nullptr;
        return std::make_unique<SingleInstance>();  // no lock possible: run anyway
    }
    return std::make_unique<HeldHandle>(file);
}

// Local sockets are named pipes there, made for this user alone.
bool PeerIsThisUser(intptr_t) { return true; }

bool StartProgram(const std::string& program, const std::string& parameters,
                  const std::string& workingDir) {
    return ShellStart(WideFromUtf8(program), WideFromUtf8(parameters), WideFromUtf8(workingDir));
}

bool OpenExternally(const std::string& url) {
    // Only web addresses: anything else handed to the shell could start a program.
    const std::string_view text(url);
    if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0) return false;
    return ShellStart(WideFromUtf8(url), {}, {});
}

std::vector<std::string> TypedUrls(const std::function<bool()>& goOn) {
    std::vector<std::string> urls;
    RegistryKey key(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\TypedURLs");
    if (key.Get() == nullptr) return urls;
    // Value names are at most 16383 characters.
    std::wstring name(16384, L'\0');
    for (DWORD index = 0; index < kMaxTypedUrls && (!goOn || goOn()); ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        const LONG status = RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr,
                                          nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;
        std::wstring text;
        if (ReadTextValue(key.Get(), std::wstring(name.data(), nameLength), text)) {
            urls.push_back(Utf8FromWide(text));
        }
    }
    return urls;
}

void LowerThisThreadsPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST); }

std::string ProgramFolder() {
    const std::wstring path = ModulePath();
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return ".\\";
    return Utf8FromWide(std::wstring_view(path).substr(0, slash + 1));
}

std::string ProgramFileName() {
    const std::wstring path = ModulePath();
    return Utf8FromWide(std::wstring_view(path).substr(path.find_last_of(L"\\/") + 1));
}

}  // namespace kelbo::platform
