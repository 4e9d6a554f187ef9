/*
 * Gives tests a fresh folder under the Windows temporary folder and arranges files in it with
 * direct Win32 calls. What Win32 can't easily make under Wine (symbolic links, pipes, moves that
 * ignore sharing) is done by host programs: UnixPath translates the names, RunHost starts the
 * program, and ShowsWithin polls until the effect is visible from the Windows side. Where UnixPath
 * finds no Wine, those helpers report false or do nothing. The security helpers read and replace
 * the owner and access list through the Windows security API.
 */
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/error.h"
#include "platform/win32/win32_filesystem.h"
#include "platform/win32/win32_scoped.h"
#include "tests/fakes/temp_area.h"

namespace zd::test {
namespace {

// Works depth first, because RemoveDirectoryW takes only empty folders. Attributes are reset
// before each deletion since a read-only file or folder would refuse it. Failures are ignored, so
// clean-up removes as much as it can and never throws.
void RemoveTree(const std::string& path) {
    for (const WIN32_FIND_DATAW& entry : FolderEntries(path)) {
        const std::string child = path + "\\" + Narrow(entry.cFileName);
        SetFileAttributesW(Wide(child).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveTree(child);
        } else {
            DeleteFileW(Wide(child).c_str());
        }
    }
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(Wide(path).c_str());
}

// The host's path of a Windows path, from Wine's own mapping; empty when
// not running under Wine.
std::string UnixPath(const std::string& windowsPath) {
    using ToUnix = char*(CDECL*)(const WCHAR*);
    // Wine's kernel32.dll exports this function and Windows' own does not, so a null result is how
    // the code tells that it isn't under Wine.
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return {};
    const std::wstring wide = Wide(windowsPath);
    char* unix = toUnix(wide.c_str());
    if (!unix) return {};
    std::string out = unix;
    // The returned name was allocated on the process heap and belongs to the caller, so it is
    // copied first and then freed with HeapFree.
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

// Runs a host program (Wine starts Unix programs too, through the drive
// that maps the host's root) and waits for it.
bool RunHost(const std::string& program, const std::vector<std::string>& args) {
    std::string line = "\"" + program + "\"";
    for (const std::string& a : args) line += " \"" + a + "\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line it is given, so it gets a buffer of its own.
    std::wstring buffer = Wide(line);
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        return false;
    }
    const OwnedHandle process(pi.hProcess), thread(pi.hThread);
    // Waits ten seconds at most and doesn't read the exit code. True therefore means only that the
    // program was started, and callers look for its effect themselves.
    WaitForSingleObject(process.Get(), 10000);
    return true;
}

// Wine does not wait for a Unix program to end: the result is looked for
// until it shows (or a few seconds have passed).
bool ShowsWithin(const std::function<bool()>& shows) {
    // 100 tries with 50 ms between them give about five seconds.
    for (int i = 0; i < 100; ++i) {
        if (shows()) return true;
        Sleep(50);
    }
    return false;
}

// Only the two "not found" errors mean absence. Any other failure, such as denied access, shows
// that something is in the way under that name, so it counts as present.
bool Present(const std::string& path) {
    if (GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD err = GetLastError();
    return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
}

}  // namespace

bool TempArea::MakeLink(const std::string& link, const std::string& target) {
    const std::string unixLink = UnixPath(link), unixTarget = UnixPath(target);
    // Either name may lack a host path, most simply because this isn't Wine; the caller then
    // learns that no link could be made.
    if (unixLink.empty() || unixTarget.empty()) return false;
    if (!RunHost("Z:\\usr\\bin\\ln", {"-s", unixTarget, unixLink})) return false;
    // With an existing target the link resolves, so its appearance can be waited for.
    if (Present(target)) return ShowsWithin([&] { return Present(link); });
    // A dangling link is invisible from here: give the host's ln its time.
    Sleep(1000);
    return true;
}

bool TempArea::MakePipe(const std::string& path) {
    const std::string unixPath = UnixPath(path);
    if (unixPath.empty()) return false;
    return RunHost("Z:\\usr\\bin\\mkfifo", {unixPath}) && ShowsWithin([&] { return Present(path); });
}

bool TempArea::MoveAround(const std::string& from, const std::string& to) {
    const std::string a = UnixPath(from), b = UnixPath(to);
    if (a.empty() || b.empty()) return false;
    return RunHost("Z:\\usr\\bin\\mv", {a, b}) && ShowsWithin([&] { return Present(to); });
}

bool TempArea::MakeHardLink(const std::string& link, const std::string& target) {
    const std::string a = UnixPath(link), b = UnixPath(target);
    if (a.empty() || b.empty()) return false;
    // ln takes the existing file first and the new name second, hence b before a.
    return RunHost("Z:\\usr\\bin\\ln", {b, a}) && ShowsWithin([&] { return Present(link); });
}

bool TempArea::IsLink(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so it must be ruled out before the reparse bit is
    // tested.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::shared_ptr<void> TempArea::HoldAsAnotherProgram(const std::string& folder) {
    // CreateFileA opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Because this handle holds
    // DELETE access, a later open of the folder that doesn't share deletion fails with a sharing
    // violation while the handle lives.
    const HANDLE h = CreateFileA(folder.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_ADD_FILE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // The deleter closes the handle when the last copy of the pointer goes, which ends the hold.
    return std::shared_ptr<void>(h, [](void* p) { CloseHandle(p); });
}

void TempArea::RemoveLink(const std::string& link) {
    const std::string unixLink = UnixPath(link);
    if (!unixLink.empty() && RunHost("Z:\\usr\\bin\\rm", {"-f", unixLink})) {
        // Waits for the name to vanish, so that a caller listing the folder next doesn't still see
        // it.
        ShowsWithin([&] { return !Present(link); });
    }
}

TempArea::TempArea() {
    wchar_t tmp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, tmp);
    std::string base = Narrow(tmp);
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    static unsigned counter = 0;
    for (;;) {
        folder_ = base + "\\zdtest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
        // CreateDirectoryW fails on an existing name, which guarantees a new folder. If
        // zdtest-1234-1 was left by an earlier process with the same id, the loop goes on to
        // zdtest-1234-2; any other error ends it, as retrying wouldn't help.
        if (CreateDirectoryW(Wide(folder_).c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw Error("cannot create " + folder_);
    }
    host_ = folder_;
    fs_ = std::make_unique<Win32FileSystem>();
}

TempArea::~TempArea() { RemoveTree(host_); }

void TempArea::WriteFile(const std::string& path, const std::string& content) {
    BOOL ok = FALSE;
    DWORD written = 0;
    {
        const OwnedHandle h(
            CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) throw Error("cannot write " + path);
        // The :: is needed, since the member of the same name hides the Win32 function here.
        ok = ::WriteFile(h.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    }
    // A short write counts as a failure too. The handle is already closed by now, so the file
    // isn't left locked.
    if (!ok || written != content.size()) throw Error("cannot write " + path);
}

std::string TempArea::ReadFile(const std::string& path) {
    const OwnedHandle h(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h) throw Error("cannot read " + path);
    std::string out;
    char buf[65536];
    DWORD n = 0;
    while (::ReadFile(h.Get(), buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    return out;
}

void TempArea::MakeFolder(const std::string& path) {
    // Starts behind the "C:\" prefix and creates a folder at each backslash and at the end: C:\a\b
    // makes C:\a at i = 4 and C:\a\b at i = 6. Folders that already exist just make the call fail,
    // which is ignored.
    for (std::size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') CreateDirectoryW(Wide(path.substr(0, i)).c_str(), nullptr);
    }
}

void TempArea::SetReadOnly(const std::string& path) {
    const DWORD a = GetFileAttributesW(Wide(path).c_str());
    // Adds the bit to the present attributes so that the others, such as hidden, survive.
    SetFileAttributesW(Wide(path).c_str(), (a == INVALID_FILE_ATTRIBUTES ? 0 : a) | FILE_ATTRIBUTE_READONLY);
}

bool TempArea::IsReadOnly(const std::string& path) {
    const DWORD a = GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

std::vector<std::string> TempArea::List(const std::string& folder) {
    std::vector<std::string> out;
    for (const WIN32_FIND_DATAW& entry : FolderEntries(folder)) {
        out.push_back(Narrow(entry.cFileName) + ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "\\" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// The owner and list of the name itself; false when they cannot be read.
bool ReadSecurity(const std::string& path, LocalMemory& sd, PSID* owner, PACL* dacl) {
    // owner and dacl point into the block that sd receives, so they are valid only as long as sd
    // is.
    return GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                 owner, nullptr, dacl, nullptr, sd.Out<void>()) == ERROR_SUCCESS;
}

}  // namespace

void TempArea::OpenToEveryone(const std::string& path) {
    LocalMemory sd;
    PACL dacl = nullptr;
    // The text describes a list with one entry: allow (A) full file access (FA) to Everyone (WD),
    // inherited by files and folders created inside (OICI).
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, sd.Out<void>(),
                                                              nullptr)) {
        throw Error("cannot open " + path);
    }
    BOOL present = FALSE, defaulted = FALSE;
    GetSecurityDescriptorDacl(sd.Get(), &present, &dacl, &defaulted);
    std::wstring wide = Wide(path);
    // Only the access list is named in the flags, so the owner stays as it was. dacl still points
    // into sd, which must outlive this call.
    if (SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, dacl, nullptr) != ERROR_SUCCESS) {
        throw Error("cannot open " + path);
    }
}

bool TempArea::OthersMayWrite(const std::string& path) {
    LocalMemory sd;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    if (!ReadSecurity(path, sd, &owner, &dacl)) throw Error("cannot look at " + path);
    if (dacl == nullptr) return true;  // no list: everyone may do anything
    // Rights to delete, or to change the list or the owner, count as writing, since each lets the
    // holder alter or replace the content.
    constexpr ACCESS_MASK kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                     FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                     GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(dacl, i, &raw)) continue;
        // Only plain allow entries are weighed. A deny entry doesn't offset one, so the answer can
        // be true even where a deny would block the access.
        if (static_cast<ACE_HEADER*>(raw)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        if ((allowed->Mask & kWriting) == 0) continue;
        // The SID is stored inside the entry and begins at SidStart; the cast is there because the
        // SID functions take a non-const pointer.
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) continue;
        if (owner != nullptr && EqualSid(sid, owner)) continue;
        return true;
    }
    return false;
}

std::string TempArea::SecurityOf(const std::string& path) {
    LocalMemory sd, text;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    if (!ReadSecurity(path, sd, &owner, &dacl) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorA(sd.Get(), SDDL_REVISION_1,
                                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                              text.Out<char>(), nullptr)) {
        throw Error("cannot look at " + path);
    }
    // The text is copied into the returned string before the LocalMemory holding it is released.
    return static_cast<const char*>(text.Get());
}

}  // namespace zd::test
