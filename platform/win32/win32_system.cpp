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

DistributionPins Win32SystemInfo::PinnedDigests() {
    // From the program file's own resources; a build without them (and any
    // test program) carries none.
    const auto read = [](UINT id) {
        // With a size of 0 the call answers the resource's own text, in place.
        const wchar_t* text = nullptr;
        const int n = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
        return n > 0 && text ? Narrow(std::wstring_view(text, static_cast<std::size_t>(n))) : std::string();
    };
    return DistributionPins{read(ZD_IDS_PIN_ARCHIVE), read(ZD_IDS_PIN_PREREQUISITE)};
}

}  // namespace zd
