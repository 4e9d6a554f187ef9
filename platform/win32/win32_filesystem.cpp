#include "platform/win32/win32_filesystem.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <map>

// The port's member names, not the Win32 macros of the same names.
#undef DeleteFile
#undef MoveFile

#include "platform/error.h"
#include "platform/win32/win32_scoped.h"
#include "platform/win32/win32_text.h"

namespace zd {
namespace {

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n != 0 && text != nullptr) out = Narrow(std::wstring_view(text, n));
    if (text != nullptr) LocalFree(text);
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' || out.back() == '.')) {
        out.pop_back();
    }
    if (out.empty()) out = "System error " + std::to_string(code);
    return out;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, DWORD code) {
    throw Error(what + " '" + path + "': " + SystemMessage(code));
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }

[[noreturn]] void RefuseLink(const std::string& path) {
    throw LinkRefused("'" + path + "' is a link to another place; the setup does not work through links");
}

bool IsFolderAttr(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsFileAttr(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0; }

// The folder part of a path: everything before the last separator.
std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    std::string parent = path.substr(0, slash);
    if (parent.size() == 2 && parent[1] == ':') parent += '\\';  // "C:" means the drive's current folder
    if (parent.empty()) parent = "\\";
    return parent;
}

class Win32InputFile : public InputFile {
public:
    Win32InputFile(OwnedHandle h, std::string path) : h_(std::move(h)), path_(std::move(path)) {}

    std::int64_t Length() override {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(h_.Get(), &size)) Fail("Cannot read the length of", path_, GetLastError());
        return size.QuadPart;
    }

    std::size_t Read(void* buffer, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const DWORD want = static_cast<DWORD>(size - done > 0x40000000u ? 0x40000000u : size - done);
            DWORD got = 0;
            if (!ReadFile(h_.Get(), static_cast<char*>(buffer) + done, want, &got, nullptr)) {
                Fail("Cannot read", path_, GetLastError());
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }

    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
        // Keep the sequential position where it was.
        LARGE_INTEGER zero{}, here{};
        if (!SetFilePointerEx(h_.Get(), zero, &here, FILE_CURRENT)) Fail("Cannot read", path_, GetLastError());
        LARGE_INTEGER to;
        to.QuadPart = offset;
        if (!SetFilePointerEx(h_.Get(), to, nullptr, FILE_BEGIN)) Fail("Cannot read", path_, GetLastError());
        std::size_t done = 0;
        try {
            done = Read(buffer, size);
        } catch (...) {
            SetFilePointerEx(h_.Get(), here, nullptr, FILE_BEGIN);
            throw;
        }
        if (!SetFilePointerEx(h_.Get(), here, nullptr, FILE_BEGIN)) Fail("Cannot read", path_, GetLastError());
        return done;
    }

    void Skip(std::int64_t count) override {
        if (count <= 0) return;
        LARGE_INTEGER by;
        by.QuadPart = count;
        if (!SetFilePointerEx(h_.Get(), by, nullptr, FILE_CURRENT)) Fail("Cannot read", path_, GetLastError());
    }

private:
    OwnedHandle h_;
    std::string path_;
};

class Win32OutputFile : public OutputFile {
public:
    explicit Win32OutputFile(OwnedHandle h) : h_(std::move(h)) {}

    bool Write(const void* data, std::size_t size) override {
        if (!h_) {
            reason_ = "the file is closed";
            return false;
        }
        std::size_t done = 0;
        while (done < size) {
            const DWORD want = static_cast<DWORD>(size - done > 0x40000000u ? 0x40000000u : size - done);
            DWORD put = 0;
            if (!WriteFile(h_.Get(), static_cast<const char*>(data) + done, want, &put, nullptr)) {
                reason_ = SystemMessage(GetLastError());
                return false;
            }
            if (put == 0) {
                reason_ = "no byte was written";
                return false;
            }
            done += put;
        }
        return true;
    }

    std::string FailureReason() const override { return reason_; }

    void Close() override { h_.Reset(); }

private:
    OwnedHandle h_;
    std::string reason_;
};

// ---------------------------------------------------------------------------
// Opened folders: one handle per folder, every name inside reached relative
// to it through the native open (NtCreateFile with RootDirectory), links
// opened as links and never followed, names in UTF-16.

// Every open of the adapter: a named pipe met at a name learns nothing of
// the administrator and cannot act as him.
constexpr DWORD kAnonymous = SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS;

// What a held folder may do itself: list, look and reset its attributes.
// Others may only read it while it is held: an opening that asks to write
// in it (add a file or subfolder), to delete or to rename it fails, and one
// that holds such rights already makes the setup's opening fail (a sharing
// violation), so the setup never works in a folder somebody else may change
// under it. Explorer and the like open folders for reading and sharing
// everything, which this admits. The held handle asks no DELETE itself: a
// process whose current folder it is (the product's programs run with
// theirs there) shares reading and writing but not deleting, and would
// keep the setup out. The folder removes itself through a second opening
// (RemoveIfEmpty).
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kFolderSharing = FILE_SHARE_READ;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The layouts the native calls take.
struct BasicInformation {
    LARGE_INTEGER creation, lastAccess, lastWrite, change;  // 0: unchanged
    ULONG attributes;                                        // 0: unchanged
};
struct DispositionInformation {
    BOOLEAN deleteFile;
};
struct RenameInformation {
    BOOLEAN replaceIfExists;
    HANDLE rootDirectory;
    ULONG fileNameLength;
    WCHAR fileName[1];
};

DWORD DosError(NTSTATUS status) { return RtlNtStatusToDosError(status); }

bool IsMissing(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// Opens `name` inside the folder `root`. 0 or the system error.
DWORD OpenAt(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG sharing, ULONG disposition,
             ULONG options, OwnedHandle& out, ULONG attributes = 0) {
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(WCHAR));
    text.MaximumLength = text.Length;
    SECURITY_QUALITY_OF_SERVICE qos{};
    qos.Length = sizeof qos;
    qos.ImpersonationLevel = SecurityAnonymous;
    qos.ContextTrackingMode = SECURITY_STATIC_TRACKING;
    qos.EffectiveOnly = FALSE;
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
    oa.SecurityQualityOfService = &qos;
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    const NTSTATUS status = NtCreateFile(&h, access | SYNCHRONIZE, &oa, &io, nullptr, attributes, sharing, disposition,
                                         options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status)) return DosError(status);
    out.Reset(h);
    return 0;
}

DWORD SetInformation(HANDLE h, void* info, ULONG size, FILE_INFORMATION_CLASS kind) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtSetInformationFile(h, &io, info, size, kind);
    return NT_SUCCESS(status) ? 0 : DosError(status);
}

DWORD SetAttributes(HANDLE h, DWORD attributes) {
    BasicInformation basic{};
    basic.attributes = attributes;
    return SetInformation(h, &basic, sizeof basic, FileBasicInformation);
}

DWORD MarkForDeletion(HANDLE h) {
    DispositionInformation d{TRUE};
    return SetInformation(h, &d, sizeof d, FileDispositionInformation);
}

// Marks a read-only name for deletion without clearing the attribute, which
// every other name of the file shares (the extended disposition of later
// Windows 10; older systems and Wine answer that they do not know it).
DWORD MarkReadOnlyForDeletion(HANDLE h) {
    constexpr ULONG kDelete = 0x1, kIgnoreReadOnly = 0x10;
    constexpr auto kDispositionEx = static_cast<FILE_INFORMATION_CLASS>(64);
    ULONG flags = kDelete | kIgnoreReadOnly;
    return SetInformation(h, &flags, sizeof flags, kDispositionEx);
}

// The identity of an open file or folder: volume and file index.
struct Identity {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const Identity&) const = default;
};

bool Inspect(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) { return GetFileInformationByHandle(h, &info) != FALSE; }

// What the operations inside a folder need to know of a file or folder
// they opened. Asked for one by one: GetFileInformationByHandle also asks
// the volume for its serial number, which under Wine is a round trip to the
// mount manager each time, and a name inside a held folder, opened without
// following a link, is on the folder's volume anyway.
struct FileFacts {
    DWORD attributes = 0;
    DWORD links = 0;
    ULONGLONG index = 0;  // the file's number on its volume
};

struct InternalInformation {
    LARGE_INTEGER indexNumber;
};

bool Inspect(HANDLE h, FileFacts& facts) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
        !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
        return false;
    }
    InternalInformation internal{};
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtQueryInformationFile(h, &io, &internal, sizeof internal, FileInternalInformation);
    if (!NT_SUCCESS(status)) {
        SetLastError(DosError(status));
        return false;
    }
    facts.attributes = tag.FileAttributes;
    facts.links = standard.NumberOfLinks;
    facts.index = static_cast<ULONGLONG>(internal.indexNumber.QuadPart);
    return true;
}

Identity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// A path as the system spells it back: separators made "\", runs of them
// made one (the paths are formed by concatenation), no trailing one but at
// a drive's root, long names for short ones.
std::wstring Canonical(std::wstring path) {
    for (auto& c : path) {
        if (c == L'/') c = L'\\';
    }
    std::wstring out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == L'\\' && !out.empty() && out.back() == L'\\' && i > 1) continue;
        out += path[i];
    }
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(out.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n > full.size()) {
        full.resize(n);
        n = GetFullPathNameW(out.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n != 0 && n < full.size()) out.assign(full.data(), n);
    std::wstring longer;
    if (FillWide(longer, [&out](wchar_t* b, DWORD size) { return GetLongPathNameW(out.c_str(), b, size); })) {
        out = longer;
    }
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

// The path the system has for an open folder, in the DOS form.
std::wstring FinalPath(HANDLE h) {
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= buffer.size()) return {};
    std::wstring out(buffer.data(), n);
    if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        out = L"\\\\" + out.substr(8);
    } else if (out.rfind(L"\\\\?\\", 0) == 0) {
        out = out.substr(4);
    }
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

[[noreturn]] void RefuseReachedThroughLink(const std::string& path, const std::wstring& leadsTo) {
    throw LinkRefused("The folder '" + path + "' is reached through a link to another place ('" + Narrow(leadsTo) +
                "'); the setup does not work through links");
}

// Opens the folder at `path` itself (a link there is opened as a link) and
// checks that it is a real folder the path reaches without a link anywhere
// (a volume mount point is a link too). An empty handle when no folder is
// there; FolderInUse when another program holds it against the sharing
// asked for.
OwnedHandle OpenFolderByPath(const std::string& path, ACCESS_MASK access, DWORD sharing) {
    const std::wstring wide = Wide(path);
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | kAnonymous;
    OwnedHandle h(CreateFileW(wide.c_str(), access, sharing, nullptr, OPEN_EXISTING, flags, nullptr));
    if (!h) {
        const DWORD err = GetLastError();
        if (IsMissing(err) || err == ERROR_DIRECTORY || err == ERROR_INVALID_NAME) return {};
        if (err == ERROR_SHARING_VIOLATION) throw FolderInUse(path);
        Fail("Cannot open the folder", path, err);
    }
    FileFacts info{};
    if (!Inspect(h.Get(), info)) Fail("Cannot open the folder", path, GetLastError());
    if (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) RefuseLink(path);
    if (!(info.attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    const std::wstring final = FinalPath(h.Get());
    if (final.empty()) Fail("Cannot open the folder", path, GetLastError());
    if (!SamePath(final, Canonical(wide))) RefuseReachedThroughLink(path, final);
    return h;
}

// ---------------------------------------------------------------------------
// Owners and access lists, set through handles that open a name itself
// (never what a link there points to) and never handed on to what a folder
// holds by the system: NtSetSecurityObject (SetKernelObjectSecurity) sets
// the one object it is given, and the walk over a folder's content is the
// core's (GiveTreeToAdministrators).

// The administrators' list, owned by the Administrators: on a folder that
// gets it as its own (protected, nothing inherited from above), and as a
// subfolder or file inherits it from such a folder.
enum class ListForm { Own, InheritedByFolder, InheritedByFile };

const wchar_t* ListText(ListForm form) {
    switch (form) {
        case ListForm::Own:
            return L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
        case ListForm::InheritedByFolder:
            return L"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)";
        case ListForm::InheritedByFile:
            break;
    }
    return L"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)";
}

constexpr const char* kCannotGive = "Cannot make the Administrators the owner of";

// The message for a failure to make the Administrators the owner: the one
// the system has, but for the token that may not name them at all.
[[noreturn]] void FailGive(const std::string& path, DWORD code) {
    if (code == ERROR_INVALID_OWNER) {
        throw Error(std::string(kCannotGive) + " '" + path +
                    "': the account the setup runs as may not do that; run the setup as an administrator");
    }
    Fail(kCannotGive, path, code);
}

// Opens `name` inside `root` (an empty name: `root` itself again) for its
// owner and list (reading them is not needed to set them). Where the list
// does not let the administrator do that, the privileges are turned on and
// the opening asks again with backup intent.
DWORD OpenForOwner(HANDLE root, const std::wstring& name, OwnerPrivileges& privileges, OwnedHandle& out) {
    constexpr ACCESS_MASK kAccess = WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES;
    constexpr ULONG kOptions = FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT;
    DWORD err = OpenAt(root, name, kAccess, kShareAll, FILE_OPEN, kOptions, out);
    if (err == ERROR_ACCESS_DENIED && !privileges.Enabled()) {
        privileges.Enable();
        err = OpenAt(root, name, kAccess, kShareAll, FILE_OPEN, kOptions, out);
    }
    return err;
}

// Owner and list in one call. A token that may not name the Administrators
// as owner (one without the group enabled) tries once more with the
// privileges, which allow any owner. 0 or the system error.
DWORD SetOwnerAndList(HANDLE h, ListForm form, OwnerPrivileges& privileges) {
    LocalMemory sd;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(ListText(form), SDDL_REVISION_1,
                                                              sd.Out<void>(), nullptr)) {
        return GetLastError();
    }
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                      (form == ListForm::Own ? PROTECTED_DACL_SECURITY_INFORMATION
                                                             : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (SetKernelObjectSecurity(h, what, sd.Get())) return 0;
    DWORD err = GetLastError();
    if (err == ERROR_INVALID_OWNER && !privileges.Enabled()) {
        privileges.Enable();
        if (SetKernelObjectSecurity(h, what, sd.Get())) return 0;
        err = GetLastError();
    }
    return err;
}

// The accounts that only administrators act as: the Administrators,
// SYSTEM and TrustedInstaller (NT SERVICE\\TrustedInstaller).
bool IsAdministratorsSid(PSID sid) {
    if (sid == nullptr || !IsValidSid(sid)) return false;
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid)) return true;
    // Made once and kept for the life of the program.
    static const PSID trustedInstaller = [] {
        PSID made = nullptr;
        if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3425701886-2271459396-1658655547-1983946823", &made)) {
            made = nullptr;
        }
        return made;
    }();
    return trustedInstaller != nullptr && EqualSid(sid, trustedInstaller);
}

// The owner and list of an object, read through its handle; empty when
// they cannot be read.
std::vector<BYTE> SecurityOfHandle(HANDLE h) {
    constexpr SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    std::vector<BYTE> sd(1024);
    DWORD needed = 0;
    if (!GetKernelObjectSecurity(h, what, sd.data(), static_cast<DWORD>(sd.size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return {};
        sd.resize(needed);
        if (!GetKernelObjectSecurity(h, what, sd.data(), static_cast<DWORD>(sd.size()), &needed)) return {};
    }
    return sd;
}

// True when the list lets nobody but the owner and the administrators'
// accounts write, add, delete or change the list or owner. No list at all
// lets everybody do everything.
bool OnlyAdministratorsMayChange(PSECURITY_DESCRIPTOR sd, PSID owner) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || dacl == nullptr) return false;
    constexpr ACCESS_MASK kChange = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | DELETE |
                                    WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (IsAdministratorsSid(sid) || (owner != nullptr && EqualSid(sid, owner))) continue;
        if (allowed->Mask & kChange) return false;
    }
    return true;
}

// Whether the system keeps owners at all: the Windows folder is
// TrustedInstaller's on every Windows; a system that answers every owner
// with the account that asks (Wine) keeps none. Asked once.
bool SystemKeepsOwners() {
    static const bool kept = [] {
        std::wstring windows(MAX_PATH, L'\0');
        const UINT n = GetSystemWindowsDirectoryW(windows.data(), MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return true;
        windows.resize(n);
        const OwnedHandle h(CreateFileW(windows.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | kAnonymous, nullptr));
        if (!h) return true;
        std::vector<BYTE> sd = SecurityOfHandle(h.Get());
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        if (sd.empty() || !GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted)) return true;
        return IsAdministratorsSid(owner);
    }();
    return kept;
}

// True when only administrators can have made or changed the object: its
// owner is one of their accounts; where the system keeps no owners, its
// list lets nobody else change it (OpenedFolder::OwnedByAdministrators).
bool OwnerIsAdministrators(HANDLE h) {
    std::vector<BYTE> sd = SecurityOfHandle(h);
    if (sd.empty()) return false;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted) || owner == nullptr) return false;
    if (SystemKeepsOwners()) return IsAdministratorsSid(owner);
    return OnlyAdministratorsMayChange(sd.data(), owner);
}

class Win32HeldFile : public HeldFile {
public:
    Win32HeldFile(OwnedHandle h, HANDLE folder, std::wstring name, std::string path)
        : handle_(h.Get()), out_(std::move(h)), folder_(folder), name_(std::move(name)), path_(std::move(path)) {}

    bool Write(const void* data, std::size_t size) override { return out_.Write(data, size); }
    std::string FailureReason() const override { return out_.FailureReason(); }
    void Close() override {
        out_.Close();
        handle_ = nullptr;
    }

    void CheckInPlace() override {
        FileFacts mine{}, named{};
        if (!handle_ || !Inspect(handle_, mine)) throw Error("Cannot check '" + path_ + "': it is closed");
        OwnedHandle again;
        const DWORD err = OpenAt(folder_, name_, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT, again);
        // Both are opened inside the one held folder: the same volume.
        if (err != 0 || !Inspect(again.Get(), named) || named.index != mine.index) {
            throw Error("Cannot write '" + path_ + "': its name was taken away or replaced while it was written");
        }
        if (mine.links != 1) {
            throw Error("Cannot write '" + path_ + "': another name (a hard link) was made for it while it was written");
        }
    }

private:
    HANDLE handle_;  // owned by out_, open until Close
    Win32OutputFile out_;
    HANDLE folder_;  // not owned: the folder outlives the files it makes
    std::wstring name_;
    std::string path_;
};

class Win32Folder : public OpenedFolder {
public:
    // `parent` and `leaf` name the folder inside the folder it was opened
    // through (a handle of its own to that folder is kept, for the removal);
    // none for one opened by its path.
    Win32Folder(OwnedHandle h, std::string path, DWORD sharing = kFolderSharing, HANDLE parent = nullptr,
                std::wstring leaf = {})
        : h_(std::move(h)), path_(std::move(path)), sharing_(sharing), leaf_(std::move(leaf)) {
        HANDLE dup = nullptr;
        if (parent && DuplicateHandle(GetCurrentProcess(), parent, GetCurrentProcess(), &dup, 0, FALSE,
                                      DUPLICATE_SAME_ACCESS)) {
            parent_.Reset(dup);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (Inspect(h_.Get(), info)) identity_ = IdentityOf(info);
    }

    const std::string& Path() const override { return path_; }

    FolderItem Look(const std::string& name) override {
        FolderItem item;
        item.name = name;
        OwnedHandle h;
        const DWORD err = OpenAt(Held(), W(name), FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT, h);
        if (IsMissing(err)) return item;
        if (err != 0) Fail("Cannot look at", Child(name), err);
        FileFacts info{};
        if (!Inspect(h.Get(), info)) Fail("Cannot look at", Child(name), GetLastError());
        item.readOnly = (info.attributes & FILE_ATTRIBUTE_READONLY) != 0;
        item.links = info.links;
        if (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            item.kind = ItemKind::Link;
        } else if (info.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            item.kind = ItemKind::Folder;
        } else {
            item.kind = GetFileType(h.Get()) == FILE_TYPE_DISK ? ItemKind::File : ItemKind::Other;
        }
        return item;
    }

    std::vector<FolderItem> List() override {
        std::vector<FolderItem> out;
        listed_.clear();
        alignas(8) static thread_local BYTE buffer[64 * 1024];
        FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
        for (;;) {
            if (!GetFileInformationByHandleEx(Held(), kind, buffer, sizeof buffer)) {
                const DWORD err = GetLastError();
                if (err == ERROR_NO_MORE_FILES) break;
                Fail("Cannot list", path_, err);
            }
            kind = FileIdBothDirectoryInfo;
            auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer);
            for (;;) {
                const std::wstring wide(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
                if (wide != L"." && wide != L"..") {
                    FolderItem item;
                    item.name = PortName(wide);
                    item.readOnly = (entry->FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
                    if (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                        item.kind = ItemKind::Link;
                    } else if (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                        item.kind = ItemKind::Folder;
                    } else {
                        item.kind = ItemKind::File;
                    }
                    out.push_back(std::move(item));
                }
                if (entry->NextEntryOffset == 0) break;
                entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(reinterpret_cast<const BYTE*>(entry) +
                                                                      entry->NextEntryOffset);
            }
        }
        return out;
    }

    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& name) override {
        OwnedHandle h;
        const DWORD err = OpenAt(Held(), W(name), kFolderAccess, sharing_, FILE_OPEN,
                                 FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, h);
        if (IsMissing(err) || err == ERROR_DIRECTORY) return nullptr;
        if (err == ERROR_SHARING_VIOLATION) throw FolderInUse(Child(name));
        if (err != 0) Fail("Cannot open the folder", Child(name), err);
        FileFacts info{};
        if (!Inspect(h.Get(), info)) Fail("Cannot open the folder", Child(name), GetLastError());
        if (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) RefuseLink(Child(name));
        if (!(info.attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
        return std::make_unique<Win32Folder>(std::move(h), Child(name), sharing_, Held(), W(name));
    }

    void CreateFolder(const std::string& name) override {
        OwnedHandle h;
        const DWORD err = OpenAt(Held(), W(name), FILE_LIST_DIRECTORY, kShareAll, FILE_CREATE, FILE_DIRECTORY_FILE, h);
        if (err != 0) Fail("Cannot create the folder", Child(name), err);
    }

    std::unique_ptr<HeldFile> CreateNewFile(const std::string& name) override {
        OwnedHandle h;
        const std::wstring wide = W(name);
        // A new file only: anything of that name, a link included, fails
        // the creation. Others may read it but neither write, delete nor
        // rename it while it is held.
        const DWORD err = OpenAt(Held(), wide, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, FILE_CREATE,
                                 FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, h, FILE_ATTRIBUTE_NORMAL);
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) {
            throw Error("Cannot write '" + Child(name) + "': something of that name appeared after the old file was removed");
        }
        if (err != 0) Fail("Cannot create", Child(name), err);
        if (GetFileType(h.Get()) != FILE_TYPE_DISK) throw Error("Cannot write '" + Child(name) + "': it is not a regular file");
        auto file = std::make_unique<Win32HeldFile>(std::move(h), Held(), wide, Child(name));
        file->CheckInPlace();
        return file;
    }

    void SetNormalAttributes(const std::string& name) override {
        OwnedHandle h;
        const DWORD err = OpenAt(Held(), W(name), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, FILE_OPEN,
                                 FILE_OPEN_REPARSE_POINT, h);
        if (IsMissing(err)) Fail(kFileNotFound, Child(name), err);
        if (err != 0) Fail(kPermissionDenied, Child(name), err);
        FileFacts info{};
        if (!Inspect(h.Get(), info)) Fail(kPermissionDenied, Child(name), GetLastError());
        // Folders keep their directory bit; FILE_ATTRIBUTE_NORMAL is for files only.
        const DWORD normal = (info.attributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        if (const DWORD e = SetAttributes(h.Get(), normal)) Fail(kPermissionDenied, Child(name), e);
    }

    void DeleteFile(const std::string& name, bool force) override {
        OwnedHandle h;
        const DWORD err = OpenAt(Held(), W(name), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                                 FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, h);
        if (IsMissing(err)) Fail(kFileNotFound, Child(name), err);
        if (err != 0) Fail("Cannot delete", Child(name), err);
        FileFacts info{};
        if (!Inspect(h.Get(), info)) Fail("Cannot delete", Child(name), GetLastError());
        if (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) RefuseLink(Child(name));
        if (info.attributes & FILE_ATTRIBUTE_DIRECTORY) Fail(kFileNotFound, Child(name), ERROR_FILE_NOT_FOUND);
        if (info.attributes & FILE_ATTRIBUTE_READONLY) {
            if (!force) Fail(kPermissionDenied, Child(name), ERROR_ACCESS_DENIED);
            if (info.links > 1) {
                // The attribute is the other names' too: it stays.
                if (const DWORD e = MarkReadOnlyForDeletion(h.Get())) {
                    throw Error("Cannot delete '" + Child(name) +
                                "': it is read-only and has another name elsewhere (a hard link), and clearing the "
                                "attribute would change that file too (" + SystemMessage(e) + ")");
                }
                return;
            }
            if (const DWORD e = SetAttributes(h.Get(), FILE_ATTRIBUTE_NORMAL)) Fail(kPermissionDenied, Child(name), e);
        }
        if (const DWORD e = MarkForDeletion(h.Get())) Fail("Cannot delete", Child(name), e);
    }

    void RemoveLink(const std::string& name) override {
        OwnedHandle h;
        const DWORD err = OpenAt(Held(), W(name), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                                 FILE_OPEN, FILE_OPEN_REPARSE_POINT, h);
        if (IsMissing(err)) Fail(kFileNotFound, Child(name), err);
        if (err != 0) Fail("Cannot remove the link", Child(name), err);
        FileFacts info{};
        if (!Inspect(h.Get(), info)) Fail("Cannot remove the link", Child(name), GetLastError());
        if (!(info.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            throw Error("Cannot remove the link '" + Child(name) + "': it is no link");
        }
        if (info.attributes & FILE_ATTRIBUTE_READONLY) {
            SetAttributes(h.Get(), info.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        }
        if (const DWORD e = MarkForDeletion(h.Get())) Fail("Cannot remove the link", Child(name), e);
    }

    void Rename(const std::string& from, const std::string& to) override {
        OwnedHandle h;
        const DWORD err = OpenAt(Held(), W(from), DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                                 FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, h);
        if (IsMissing(err)) Fail(kFileNotFound, Child(from), err);
        if (err != 0) Fail("Cannot move", Child(from), err);
        FileFacts info{};
        if (!Inspect(h.Get(), info) || (info.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
            Fail(kFileNotFound, Child(from), ERROR_FILE_NOT_FOUND);
        }
        const std::wstring target = W(to);
        std::vector<BYTE> bytes(sizeof(RenameInformation) + target.size() * sizeof(WCHAR));
        auto* rename = reinterpret_cast<RenameInformation*>(bytes.data());
        rename->replaceIfExists = FALSE;
        rename->rootDirectory = Held();
        rename->fileNameLength = static_cast<ULONG>(target.size() * sizeof(WCHAR));
        std::copy(target.begin(), target.end(), rename->fileName);
        const DWORD e = SetInformation(h.Get(), bytes.data(), static_cast<ULONG>(bytes.size()), FileRenameInformation);
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) Fail(kFileAlreadyExists, Child(to), e);
        if (e != 0) Fail("Cannot move", Child(from), e);
    }

    bool OwnedByAdministrators() override {
        OwnedHandle self;
        if (OpenAt(Held(), L"", READ_CONTROL, kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT, self) != 0) return false;
        return OwnerIsAdministrators(self.Get());
    }

    bool ItemOwnedByAdministrators(const std::string& name) override {
        OwnedHandle h;
        if (OpenAt(Held(), W(name), READ_CONTROL, kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT, h) != 0) return false;
        return OwnerIsAdministrators(h.Get());
    }

    void GiveToAdministrators() override {
        // The held folder opened once more, relative to itself, with the
        // rights to set its owner and list.
        OwnerPrivileges privileges;
        OwnedHandle self;
        if (const DWORD err = OpenForOwner(Held(), L"", privileges, self)) FailGive(path_, err);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!Inspect(self.Get(), info)) FailGive(path_, GetLastError());
        if (!(IdentityOf(info) == identity_)) FailGive(path_, ERROR_INVALID_HANDLE);
        if (const DWORD err = SetOwnerAndList(self.Get(), ListForm::Own, privileges)) FailGive(path_, err);
    }

    FolderItem GiveItemToAdministrators(const std::string& name) override {
        FolderItem item;
        item.name = name;
        OwnerPrivileges privileges;
        OwnedHandle h;
        const DWORD err = OpenForOwner(Held(), W(name), privileges, h);
        if (IsMissing(err)) return item;
        if (err != 0) FailGive(Child(name), err);
        // A pipe or device is no file of anyone's product (and tells
        // nothing more of itself).
        if (GetFileType(h.Get()) != FILE_TYPE_DISK) {
            item.kind = ItemKind::Other;
            return item;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!Inspect(h.Get(), info)) FailGive(Child(name), GetLastError());
        item.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        item.links = info.nNumberOfLinks;
        ListForm form = ListForm::InheritedByFile;
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The link itself is left as it is: what it points to is not
            // ours, and a system that does not keep a link's own list apart
            // (Wine) would change the target instead.
            item.kind = ItemKind::Link;
            return item;
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            item.kind = ItemKind::Folder;
            form = ListForm::InheritedByFolder;
        } else {
            item.kind = ItemKind::File;
            // A file with another name elsewhere is also that other file.
            if (info.nNumberOfLinks > 1) return item;
        }
        if (const DWORD e = SetOwnerAndList(h.Get(), form, privileges)) FailGive(Child(name), e);
        return item;
    }

    bool RemoveIfEmpty() override {
        Held();
        if (!List().empty()) return false;
        // The held handle lets nobody delete the folder, this program
        // included: it is let go, and the folder opened once more with the
        // right to delete it (relative to its parent when it has one) and
        // checked to be the very folder that was held.
        h_.Reset();
        constexpr ACCESS_MASK kAccess = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
        OwnedHandle d;
        DWORD err = 0;
        if (parent_) {
            err = OpenAt(parent_.Get(), leaf_, kAccess, kFolderSharing, FILE_OPEN,
                         FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, d);
        } else {
            d.Reset(CreateFileW(Wide(path_).c_str(), kAccess, kFolderSharing, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | kAnonymous, nullptr));
            if (!d) err = GetLastError();
        }
        if (err == ERROR_SHARING_VIOLATION) throw FolderInUse(path_);
        if (err != 0) Fail("Cannot delete the folder", path_, err);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!Inspect(d.Get(), info) || !(IdentityOf(info) == identity_) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            throw Error("Cannot delete the folder '" + path_ + "': it was moved or replaced while the setup worked in it");
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetAttributes(d.Get(), FILE_ATTRIBUTE_DIRECTORY);
        const DWORD e = MarkForDeletion(d.Get());
        if (e == ERROR_DIR_NOT_EMPTY) {
            h_ = std::move(d);  // something new came in: held again
            return false;
        }
        if (e != 0) Fail("Cannot delete the folder", path_, e);
        return true;  // the folder goes when its last handle closes
    }

    void CheckInPlace() override {
        Held();
        bool same = false;
        try {
            OwnedHandle again = OpenFolderByPath(path_, FILE_READ_ATTRIBUTES, kShareAll);
            BY_HANDLE_FILE_INFORMATION info{};
            same = again && Inspect(again.Get(), info) && IdentityOf(info) == identity_;
        } catch (const Error&) {
            same = false;
        }
        if (!same) {
            throw Error("The folder '" + path_ + "' was moved or replaced (by a link or otherwise) while the setup worked in it");
        }
    }

private:
    HANDLE Held() const {
        if (!h_) throw Error("The folder '" + path_ + "' was already removed");
        return h_.Get();
    }
    // The UTF-16 name of a port name: a name from the last listing that
    // UTF-8 cannot hold maps back to its own characters.
    std::wstring W(const std::string& name) const {
        if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/") != std::string::npos) {
            throw Error("'" + name + "' is not a plain file name inside '" + path_ + "'");
        }
        const auto it = listed_.find(name);
        if (it != listed_.end()) return it->second;
        return Wide(name);
    }
    // The port name of a listed name. A name that UTF-8 cannot hold (a
    // surrogate without its partner) reads with U+FFFD in its place and is
    // remembered, so the name the core hands back reaches that very file.
    std::string PortName(const std::wstring& wide) {
        bool exact = true;
        std::string name = Narrow(wide, &exact);
        if (exact) return name;
        std::string unique = name;
        for (int n = 2; listed_.count(unique) != 0; ++n) unique = name + "~" + std::to_string(n);
        listed_[unique] = wide;
        return unique;
    }
    std::string Child(const std::string& name) const { return path_ + "\\" + name; }

    OwnedHandle h_;
    std::string path_;
    DWORD sharing_;  // what the folder and its subfolders share with others
    OwnedHandle parent_;  // the folder it was opened through
    std::wstring leaf_;
    Identity identity_;
    std::map<std::string, std::wstring> listed_;
};

}  // namespace

std::unique_ptr<OpenedFolder> Win32FileSystem::OpenFolder(const std::string& path) {
    OwnedHandle h = OpenFolderByPath(path, kFolderAccess, kFolderSharing);
    if (!h) return nullptr;
    return std::make_unique<Win32Folder>(std::move(h), path);
}

std::unique_ptr<OpenedFolder> Win32FileSystem::OpenShellFolder(const std::string& path) {
    // Sharing writing, which the shell's own handle may hold.
    constexpr DWORD kShellSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    OwnedHandle h = OpenFolderByPath(path, kFolderAccess, kShellSharing);
    if (!h) return nullptr;
    return std::make_unique<Win32Folder>(std::move(h), path, kShellSharing);
}

bool Win32FileSystem::FileExists(const std::string& path) { return IsFileAttr(Attributes(path)); }

bool Win32FileSystem::FolderExists(const std::string& path) { return IsFolderAttr(Attributes(path)); }

void Win32FileSystem::CreateFolder(const std::string& path) {
    if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) Fail("Cannot create the folder", path, GetLastError());
}

void Win32FileSystem::DeleteFile(const std::string& path, bool force) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) Fail(kFileNotFound, path, GetLastError());
    if (a & FILE_ATTRIBUTE_DIRECTORY) Fail(kFileNotFound, path, ERROR_FILE_NOT_FOUND);
    if (a & FILE_ATTRIBUTE_READONLY) {
        if (!force) Fail(kPermissionDenied, path, ERROR_ACCESS_DENIED);
        if (!SetFileAttributesW(Wide(path).c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
            Fail(kPermissionDenied, path, GetLastError());
        }
    }
    if (!DeleteFileW(Wide(path).c_str())) Fail("Cannot delete", path, GetLastError());
}

void Win32FileSystem::DeleteFolder(const std::string& path, bool force) {
    // Level by level through opened folders: a link met inside is removed as
    // a link; the folder itself, or one above it, must not be one.
    auto folder = OpenFolder(path);
    if (!folder) Fail(kPathNotFound, path, ERROR_PATH_NOT_FOUND);
    DeleteTree(std::move(folder), force);
}

void Win32FileSystem::MoveFile(const std::string& from, const std::string& to) {
    if (!IsFileAttr(Attributes(from))) Fail(kFileNotFound, from, ERROR_FILE_NOT_FOUND);
    if (Attributes(to) != INVALID_FILE_ATTRIBUTES) Fail(kFileAlreadyExists, to, ERROR_ALREADY_EXISTS);
    if (!MoveFileW(Wide(from).c_str(), Wide(to).c_str())) Fail("Cannot move", from, GetLastError());
}

std::vector<std::string> Win32FileSystem::FilesIn(const std::string& folder) {
    if (!IsFolderAttr(Attributes(folder))) Fail(kPathNotFound, folder, ERROR_PATH_NOT_FOUND);
    std::vector<std::string> out;
    FolderEntries entries(folder);
    if (entries.Failed()) {
        if (entries.Error() == ERROR_FILE_NOT_FOUND) return out;
        Fail("Cannot list", folder, entries.Error());
    }
    for (const WIN32_FIND_DATAW& entry : entries) {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        out.push_back(folder + "\\" + Narrow(entry.cFileName));
    }
    return out;
}

void Win32FileSystem::SetNormalAttributes(const std::string& path) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) Fail(kFileNotFound, path, GetLastError());
    // Folders keep their directory bit; FILE_ATTRIBUTE_NORMAL is for files only.
    const DWORD normal = (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesW(Wide(path).c_str(), normal)) Fail(kPermissionDenied, path, GetLastError());
}

std::uint64_t Win32FileSystem::AvailableSpace(const std::string& driveRoot) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(Wide(driveRoot).c_str(), &available, &total, &free)) {
        Fail(kDeviceUnavailable, driveRoot, GetLastError());
    }
    return available.QuadPart;
}

namespace {

// The device answer of NtQueryVolumeInformationFile (FileFsDeviceInformation).
struct DeviceInformation {
    ULONG deviceType;
    ULONG characteristics;
};

// True when the open file lies on another machine (a network share, a
// redirected drive).
bool OnAnotherMachine(HANDLE h) {
    constexpr ULONG kRemoteDevice = 0x10;  // FILE_REMOTE_DEVICE
    constexpr auto kDeviceInformation = static_cast<FS_INFORMATION_CLASS>(4);
    DeviceInformation device{};
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtQueryVolumeInformationFile(h, &io, &device, sizeof device, kDeviceInformation);
    return NT_SUCCESS(status) && (device.characteristics & kRemoteDevice) != 0;
}

}  // namespace

std::unique_ptr<InputFile> Win32FileSystem::OpenRead(const std::string& path) {
    // The name itself, never what a link there points to; read sharing only:
    // nobody changes the file while it is read, and the check of its digest
    // and the extraction read through this one handle.
    const std::wstring wide = Wide(path);
    OwnedHandle h(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT |
                                  kAnonymous,
                              nullptr));
    if (!h) {
        const DWORD e = GetLastError();
        Fail(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? kFileNotFound : "Cannot open", path, e);
    }
    // Only a regular file on a local disk: a link, a folder, a pipe or
    // device, or a file on another machine could hand the check other
    // bytes than the extraction.
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(h.Get(), FileAttributeTagInfo, &info, sizeof info)) {
        Fail("Cannot open", path, GetLastError());
    }
    if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) RefuseLink(path);
    if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) Fail("Cannot open", path, ERROR_ACCESS_DENIED);
    if (GetFileType(h.Get()) != FILE_TYPE_DISK) {
        throw Error("Cannot read '" + path + "': it is not a regular file (a pipe or device is at that name)");
    }
    if (OnAnotherMachine(h.Get())) {
        throw Error("Cannot read '" + path + "': it lies on another machine; copy the setup to a local disk first");
    }
    const std::wstring final = FinalPath(h.Get());
    if (final.empty()) Fail("Cannot open", path, GetLastError());
    if (!SamePath(final, Canonical(wide))) {
        throw LinkRefused("The file '" + path + "' is reached through a link to another place ('" + Narrow(final) +
                          "'); the setup does not work through links");
    }
    return std::make_unique<Win32InputFile>(std::move(h), path);
}

std::unique_ptr<OutputFile> Win32FileSystem::OpenAppend(const std::string& path) {
    // The name itself, never what a link there points to: a reparse point
    // is opened as such and then refused below.
    const ULONGLONG start = GetTickCount64();
    OwnedHandle h;
    for (;;) {
        h.Reset(CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | kAnonymous, nullptr));
        if (h) break;
        const DWORD err = GetLastError();
        // A file that another program holds for a moment without sharing
        // it (a scanner looking at it) is tried again for about a second.
        if (err == ERROR_SHARING_VIOLATION && GetTickCount64() - start < kSharingRetryMs) {
            Sleep(50);
            continue;
        }
        // Only a missing folder is answered with "nothing opened"; the
        // folder is looked at after the failure, not before every open.
        if (err == ERROR_PATH_NOT_FOUND && !IsFolderAttr(Attributes(ParentOf(path)))) return nullptr;
        Fail("Cannot open", path, err);
    }
    // The attributes alone: GetFileInformationByHandle would also ask for
    // the volume's serial number, for every chunk.
    FILE_ATTRIBUTE_TAG_INFO info{};
    const bool known = GetFileInformationByHandleEx(h.Get(), FileAttributeTagInfo, &info, sizeof info) != FALSE;
    const DWORD type = GetFileType(h.Get());
    if (!known || type != FILE_TYPE_DISK ||
        (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        h.Reset();
        if (known && (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) RefuseLink(path);
        throw Error("Cannot write '" + path + "': it is not a regular file");
    }
    return std::make_unique<Win32OutputFile>(std::move(h));
}

bool Win32FileSystem::RemoveLinkAt(const std::string& path) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return false;  // nothing there
        // Something is there that cannot even be looked at as a file (Wine
        // answers so for a pipe).
        throw Error("Cannot write '" + path + "': something that is no regular file is in the way (" +
                    SystemMessage(err) + ")");
    }
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link is removed as a link: RemoveDirectory for a folder link,
        // DeleteFile for a file link; neither touches the target.
        if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(Wide(path).c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        const BOOL ok = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(Wide(path).c_str()) : DeleteFileW(Wide(path).c_str());
        if (!ok) Fail("Cannot remove the link", path, GetLastError());
        return true;
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return false;
    // A name that is no file on the disk (a device) is refused; the look
    // opens the name itself without any access to its contents.
    DWORD type = FILE_TYPE_UNKNOWN;
    {
        const OwnedHandle h(CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | kAnonymous,
                                        nullptr));
        if (!h) return false;
        type = GetFileType(h.Get());
    }
    if (type != FILE_TYPE_DISK) {
        throw Error("Cannot write '" + path + "': a pipe or device of that name is in the way");
    }
    return false;
}

namespace {

// True when somebody else than the administrators (and, where the system
// keeps no owners, the owner) may rename or delete the folder, replace what
// it holds, or give it a new list or owner.
bool OthersMayChangeFolder(HANDLE h) {
    std::vector<BYTE> sd = SecurityOfHandle(h);
    if (sd.empty()) return true;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted) || owner == nullptr) return true;
    const bool ownersKept = SystemKeepsOwners();
    if (ownersKept && !IsAdministratorsSid(owner)) return true;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted) || !present || dacl == nullptr) return true;
    constexpr ACCESS_MASK kChange = DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return true;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (IsAdministratorsSid(sid) || (!ownersKept && EqualSid(sid, owner))) continue;
        if (allowed->Mask & kChange) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> Win32FileSystem::AncestorOthersMayChange(const std::string& path) {
    // The folders above, from the drive's root down, as the system spells
    // the path (long names, one separator).
    const std::wstring full = Canonical(Wide(path));
    std::vector<std::wstring> above;
    std::size_t from = full.rfind(L'\\');
    while (from != std::wstring::npos && from >= 2) {
        std::wstring at = full.substr(0, from);
        if (at.size() == 2 && at[1] == L':') at += L'\\';
        above.push_back(at);
        if (at.size() <= 3) break;
        from = full.rfind(L'\\', from - 1);
    }
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        const OwnedHandle h(CreateFileW(it->c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                        OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | kAnonymous, nullptr));
        if (!h) {
            if (IsMissing(GetLastError())) continue;
            return Narrow(*it);
        }
        if (OthersMayChangeFolder(h.Get())) return Narrow(*it);
    }
    return std::nullopt;
}

bool Win32FileSystem::DeleteEmptyFolder(const std::string& path) {
    auto folder = OpenFolder(path);
    if (!folder) Fail(kPathNotFound, path, ERROR_PATH_NOT_FOUND);
    return folder->RemoveIfEmpty();
}

namespace {

// Creates one folder with the security given as text in the creation
// itself. 0 or the system error.
DWORD CreateFolderWith(const std::string& path, const wchar_t* sddl) {
    LocalMemory sd;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, sd.Out<void>(), nullptr)) {
        return GetLastError();
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, sd.Get(), FALSE};
    return CreateDirectoryW(Wide(path).c_str(), &sa) ? 0 : GetLastError();
}

}  // namespace

void Win32FileSystem::CreateProtectedFolder(const std::string& path) {
    // The administrators' list, owned by the Administrators, nothing
    // inherited from above: the folder is never open to anyone else.
    const wchar_t* const sddl = ListText(ListForm::Own);
    DWORD err = CreateFolderWith(path, sddl);
    if (err == ERROR_INVALID_OWNER) {
        // A token that may not name the Administrators as owner by itself.
        OwnerPrivileges privileges;
        privileges.Enable();
        err = CreateFolderWith(path, sddl);
    }
    if (err == ERROR_INVALID_OWNER) FailGive(path, err);
    if (err != 0) Fail("Cannot create the folder", path, err);
}

void Win32FileSystem::CreatePrivateFolder(const std::string& path) {
    // Owned by the Administrators, SYSTEM and the Administrators full
    // control, nothing inherited from above: all in the creation itself, so
    // that the folder is never open to anyone else for a moment.
    for (const wchar_t* sddl : {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"}) {
        const DWORD err = CreateFolderWith(path, sddl);
        if (err == 0) return;
        // A token that may not make the Administrators the owner keeps its
        // own default owner (an elevated administrator's is that group).
        if (err != ERROR_INVALID_OWNER) Fail("Cannot create the folder", path, err);
    }
    Fail("Cannot create the folder", path, ERROR_INVALID_OWNER);
}

}  // namespace zd
