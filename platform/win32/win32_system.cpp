#include "platform/win32/win32_system.h"

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <vector>

#include "platform/win32/pin_ids.h"
#include "platform/win32/win32_runtime_calls.h"
#include "platform/win32/win32_text.h"

namespace zd {

int Win32Clock::SecondOfMinute() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t.wSecond;
}

std::int64_t Win32Clock::MonotonicMs() { return static_cast<std::int64_t>(GetTickCount64()); }

void Win32Clock::Sleep(std::uint32_t ms) { ::Sleep(ms); }

std::optional<std::string> KnownFolderPath(const GUID& folder, DWORD flags) {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(folder, flags, nullptr, &path);
    std::optional<std::string> out;
    if (SUCCEEDED(hr) && path) out = Narrow(path);
    CoTaskMemFree(path);
    return out;
}

namespace {

// The calls of private namespaces come from the table of run-time
// look-ups: Wine 8 lacks some of them, and an older system may lack all.
bool HaveNamespaceCalls(const RuntimeCalls& calls) {
    return calls.CreateBoundaryDescriptorW && calls.AddSIDToBoundaryDescriptor && calls.DeleteBoundaryDescriptor &&
           calls.CreatePrivateNamespaceW && calls.OpenPrivateNamespaceW && calls.ClosePrivateNamespace;
}

}  // namespace

SingleInstance::SingleInstance() {
    if (EnterPrivateNamespace()) {
        const std::wstring name = std::wstring(kNamespaceAlias) + L"\\" + kMutexLeaf;
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
        Claim(mutex, GetLastError());
        return;
    }
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    Claim(mutex, GetLastError());
}

SingleInstance::SingleInstance(const wchar_t* name) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
    Claim(mutex, GetLastError());
}

SingleInstance::~SingleInstance() {
    mutex_.Reset();
    if (namespace_) Runtime().ClosePrivateNamespace(namespace_, 0);
}

void SingleInstance::Claim(HANDLE mutex, DWORD error) {
    OwnedHandle owned(mutex);
    if (!owned) {
        // Every copy of the setup runs elevated and may open the mutex
        // another copy made; one that may not be opened belongs to some
        // other program. Any other failure leaves the test undecided, and
        // the program runs.
        state_ = error == ERROR_ACCESS_DENIED ? LockState::HeldByAnotherProgram : LockState::Undecided;
        return;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        state_ = LockState::AnotherCopy;  // the mutex closes again at once
        return;
    }
    mutex_ = std::move(owned);
    state_ = LockState::Claimed;
}

bool SingleInstance::EnterPrivateNamespace() {
    const RuntimeCalls& calls = Runtime();
    if (!HaveNamespaceCalls(calls)) return false;
    HANDLE boundary = calls.CreateBoundaryDescriptorW(kNamespaceAlias, 0);
    if (!boundary) return false;
    // Only a token that holds the Administrators group, enabled, can make a
    // namespace of this boundary.
    BYTE admins[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof admins;
    bool ok = CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size) &&
              calls.AddSIDToBoundaryDescriptor(&boundary, admins);
    if (ok) {
        // The namespace itself: SYSTEM and the Administrators only.
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1, &sd,
                                                                 nullptr)) {
            SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
            namespace_ = calls.CreatePrivateNamespaceW(&sa, boundary, kNamespaceAlias);
            if (!namespace_ && GetLastError() == ERROR_ALREADY_EXISTS) {
                // Another copy made it: the same boundary opens it.
                namespace_ = calls.OpenPrivateNamespaceW(boundary, kNamespaceAlias);
            }
            LocalFree(sd);
        }
    }
    calls.DeleteBoundaryDescriptor(boundary);
    return namespace_ != nullptr;
}

std::string ReadSystemDirectory(const SystemDirectoryCall& call) {
    std::wstring buffer(kSystemDirectoryBuffer, L' ');
    call(buffer.data(), kSystemDirectoryBuffer);
    const auto nul = buffer.find(L'\0');
    return nul == std::wstring::npos ? std::string() : Narrow(std::wstring_view(buffer).substr(0, nul));
}

std::optional<std::string> ReadUserName(const UserNameCall& call) {
    std::wstring buffer(kUserNameBuffer, L' ');
    std::uint32_t length = kUserNameBuffer;
    call(buffer.data(), &length);
    const std::int32_t count = static_cast<std::int32_t>(length);
    if (count <= 0) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(count - 1);
    return Narrow(std::wstring_view(buffer).substr(0, n < buffer.size() ? n : buffer.size()));
}

std::string Win32SystemInfo::SystemDirectory() {
    return ReadSystemDirectory([](wchar_t* buffer, std::uint32_t size) { return GetSystemDirectoryW(buffer, size); });
}

std::optional<std::string> Win32SystemInfo::UserName() {
    return ReadUserName([](wchar_t* buffer, std::uint32_t* length) {
        DWORD len = *length;
        const BOOL ok = GetUserNameW(buffer, &len);
        *length = len;
        return ok != FALSE;
    });
}

std::string Win32SystemInfo::SetupSourceFolder() {
    // However long the path and whatever its characters.
    std::wstring path;
    if (!FillWide(path, [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); })) {
        return {};
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : Narrow(std::wstring_view(path).substr(0, slash));
}

std::string Win32SystemInfo::WindowsDirectory() {
    // The machine's folder, not the per-user one a terminal server gives
    // GetWindowsDirectory.
    std::wstring buffer;
    if (!FillWide(buffer, [](wchar_t* b, DWORD size) { return GetSystemWindowsDirectoryW(b, size); })) return {};
    std::string out = Narrow(buffer);
    while (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

std::string Win32SystemInfo::NativeSystemFolderSeen() {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return {};
    const std::string windows = WindowsDirectory();
    return windows.empty() ? std::string() : windows + "\\Sysnative";
}

std::optional<std::string> Win32SystemInfo::LocalAppDataFolder() {
    // The profile's own folder, wherever the profile lies, however long its
    // path and whatever the account is called; not made when missing.
    const auto folder = KnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY);
    if (!folder || folder->empty()) return std::nullopt;
    std::string out = *folder;
    while (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

namespace {

// The UTF-8 form of a system answer; empty when it holds a lone surrogate
// (no UTF-8 form names the same folder).
std::string NarrowExact(const std::wstring& wide) {
    bool exact = true;
    std::string out = Narrow(wide, &exact);
    return exact ? out : std::string();
}

}  // namespace

std::string Win32SystemInfo::ProgramFilesFolder() {
    // The machine's setting in its 64-bit registry view, which only
    // administrators may change: there "ProgramFilesDir" is the 64-bit
    // folder on 64-bit Windows (a 32-bit program's own view and its
    // environment say "Program Files (x86)"), and the only one on 32-bit
    // Windows, which ignores the view flag.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t buf[MAX_PATH + 1] = {};
    DWORD size = sizeof buf - sizeof(wchar_t);
    DWORD type = 0;
    const LONG r = RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    std::wstring path(buf, size / sizeof(wchar_t));
    while (!path.empty() && path.back() == L'\0') path.pop_back();
    // An unexpanded variable would be no path at all.
    if (path.find(L'%') != std::wstring::npos) return {};
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return NarrowExact(path);
}

DistributionPins Win32SystemInfo::PinnedDigests() {
    // From the program file's own resources; a build without them (and any
    // test program) carries none.
    const auto read = [](UINT id) {
        // With a size of 0 the call answers the resource's own text, in place.
        const wchar_t* text = nullptr;
        const int n = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
        return n > 0 && text ? Narrow(std::wstring_view(text, static_cast<std::size_t>(n))) : std::string();
    };
    return DistributionPins{read(ZD_IDS_PIN_ARCHIVE), read(ZD_IDS_PIN_PREREQUISITE), pinnedBuild_};
}

}  // namespace zd
