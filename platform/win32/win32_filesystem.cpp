#include "platform/win32/win32_filesystem.h"

#include <windows.h>
#include <aclapi.h>

// The port's member names, not the Win32 macros of the same names.
#undef DeleteFile
#undef MoveFile

#include "platform/error.h"
#include "platform/win32/win32_scoped.h"

namespace zd {
namespace {

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out;
    if (n != 0 && text != nullptr) out.assign(text, n);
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

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

bool IsLinkAttr(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

[[noreturn]] void RefuseLink(const std::string& path) {
    throw Error("'" + path + "' is a link to another place; the setup does not work through links");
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

bool IsRealFolder(const WIN32_FIND_DATAA& entry) {
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// True when read-only content lies anywhere below the folder.
bool HoldsReadOnly(const std::string& folder) {
    FolderEntries entries(folder);
    for (const WIN32_FIND_DATAA& entry : entries) {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return true;
        if (IsRealFolder(entry) && HoldsReadOnly(folder + "\\" + entry.cFileName)) return true;
    }
    return false;
}

// Deletes the folder and everything below it; a link met inside is removed
// as a link. The find handle of each level closes on the way out, also when
// a deletion further down throws.
void RemoveTree(const std::string& folder, const std::string& shownPath) {
    {
        FolderEntries entries(folder);
        for (const WIN32_FIND_DATAA& entry : entries) {
            const std::string child = folder + "\\" + entry.cFileName;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (IsRealFolder(entry)) {
                RemoveTree(child, shownPath);
            } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (!RemoveDirectoryA(child.c_str())) {
                    const DWORD e = GetLastError();
                    Fail("Cannot delete the folder", child, e);
                }
            } else if (!DeleteFileA(child.c_str())) {
                const DWORD e = GetLastError();
                Fail("Cannot delete", child, e);
            }
        }
    }
    const DWORD a = Attributes(folder);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!RemoveDirectoryA(folder.c_str())) Fail("Cannot delete the folder", folder == shownPath ? shownPath : folder, GetLastError());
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

}  // namespace

bool Win32FileSystem::FileExists(const std::string& path) { return IsFileAttr(Attributes(path)); }

bool Win32FileSystem::FolderExists(const std::string& path) { return IsFolderAttr(Attributes(path)); }

void Win32FileSystem::CreateFolder(const std::string& path) {
    if (!CreateDirectoryA(path.c_str(), nullptr)) Fail("Cannot create the folder", path, GetLastError());
}

void Win32FileSystem::DeleteFile(const std::string& path, bool force) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) Fail(kFileNotFound, path, GetLastError());
    if (a & FILE_ATTRIBUTE_DIRECTORY) Fail(kFileNotFound, path, ERROR_FILE_NOT_FOUND);
    if (a & FILE_ATTRIBUTE_READONLY) {
        if (!force) Fail(kPermissionDenied, path, ERROR_ACCESS_DENIED);
        if (!SetFileAttributesA(path.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
            Fail(kPermissionDenied, path, GetLastError());
        }
    }
    if (!DeleteFileA(path.c_str())) Fail("Cannot delete", path, GetLastError());
}

void Win32FileSystem::DeleteFolder(const std::string& path, bool force) {
    const DWORD a = Attributes(path);
    // Links met inside are removed as links (RemoveTree); the folder itself
    // must not be one.
    if (IsLinkAttr(a)) RefuseLink(path);
    if (!IsFolderAttr(a)) Fail(kPathNotFound, path, a == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_PATH_NOT_FOUND);
    if (!force && ((a & FILE_ATTRIBUTE_READONLY) || HoldsReadOnly(path))) Fail(kPermissionDenied, path, ERROR_ACCESS_DENIED);
    RemoveTree(path, path);
}

void Win32FileSystem::MoveFile(const std::string& from, const std::string& to) {
    if (!IsFileAttr(Attributes(from))) Fail(kFileNotFound, from, ERROR_FILE_NOT_FOUND);
    if (Attributes(to) != INVALID_FILE_ATTRIBUTES) Fail(kFileAlreadyExists, to, ERROR_ALREADY_EXISTS);
    if (!MoveFileA(from.c_str(), to.c_str())) Fail("Cannot move", from, GetLastError());
}

std::vector<std::string> Win32FileSystem::FilesIn(const std::string& folder) {
    if (!IsFolderAttr(Attributes(folder))) Fail(kPathNotFound, folder, ERROR_PATH_NOT_FOUND);
    std::vector<std::string> out;
    FolderEntries entries(folder);
    if (entries.Failed()) {
        if (entries.Error() == ERROR_FILE_NOT_FOUND) return out;
        Fail("Cannot list", folder, entries.Error());
    }
    for (const WIN32_FIND_DATAA& entry : entries) {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        out.push_back(folder + "\\" + entry.cFileName);
    }
    return out;
}

void Win32FileSystem::SetNormalAttributes(const std::string& path) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) Fail(kFileNotFound, path, GetLastError());
    // Folders keep their directory bit; FILE_ATTRIBUTE_NORMAL is for files only.
    const DWORD normal = (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesA(path.c_str(), normal)) Fail(kPermissionDenied, path, GetLastError());
}

std::uint64_t Win32FileSystem::AvailableSpace(const std::string& driveRoot) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExA(driveRoot.c_str(), &available, &total, &free)) {
        Fail(kDeviceUnavailable, driveRoot, GetLastError());
    }
    return available.QuadPart;
}

std::unique_ptr<InputFile> Win32FileSystem::OpenRead(const std::string& path) {
    if (IsFolderAttr(Attributes(path))) Fail("Cannot open", path, ERROR_ACCESS_DENIED);
    // Read sharing only: nobody changes the file while it is read.
    OwnedHandle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h) {
        const DWORD e = GetLastError();
        Fail(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? kFileNotFound : "Cannot open", path, e);
    }
    return std::make_unique<Win32InputFile>(std::move(h), path);
}

std::unique_ptr<OutputFile> Win32FileSystem::OpenAppend(const std::string& path) {
    // The name itself, never what a link there points to: a reparse point
    // is opened as such and then refused below.
    const ULONGLONG start = GetTickCount64();
    OwnedHandle h;
    for (;;) {
        h.Reset(CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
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

bool Win32FileSystem::IsLink(const std::string& path) { return IsLinkAttr(Attributes(path)); }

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
        if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        const BOOL ok = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryA(path.c_str()) : DeleteFileA(path.c_str());
        if (!ok) Fail("Cannot remove the link", path, GetLastError());
        return true;
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return false;
    // A name that is no file on the disk (a device) is refused; the look
    // opens the name itself without any access to its contents.
    DWORD type = FILE_TYPE_UNKNOWN;
    {
        const OwnedHandle h(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!h) return false;
        type = GetFileType(h.Get());
    }
    if (type != FILE_TYPE_DISK) {
        throw Error("Cannot write '" + path + "': a pipe or device of that name is in the way");
    }
    return false;
}

bool Win32FileSystem::DeleteEmptyFolder(const std::string& path) {
    const DWORD a = Attributes(path);
    if (IsLinkAttr(a)) RefuseLink(path);
    if (!IsFolderAttr(a)) Fail(kPathNotFound, path, a == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_PATH_NOT_FOUND);
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (RemoveDirectoryA(path.c_str())) return true;
    const DWORD err = GetLastError();
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), a);
    if (err == ERROR_DIR_NOT_EMPTY) return false;
    Fail("Cannot delete the folder", path, err);
}

namespace {

// A well-known account's security identifier, in a buffer of its own.
struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof bytes;
        ok = CreateWellKnownSid(type, nullptr, bytes, &size) != FALSE;
    }
    PSID Sid() { return bytes; }
    BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
    bool ok = false;
};

}  // namespace

void Win32FileSystem::RestrictToAdministrators(const std::string& folder) {
    const std::string failure = "Cannot set the access list of";
    // The folder itself, opened so that a link there is seen, not followed.
    OwnedHandle h(CreateFileA(folder.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) Fail(failure, folder, GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.Get(), &info)) Fail(failure, folder, GetLastError());
    if (IsLinkAttr(info.dwFileAttributes) || IsLinkAttr(Attributes(folder))) RefuseLink(folder);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) Fail(failure, folder, ERROR_DIRECTORY);

    WellKnownSid system(WinLocalSystemSid), admins(WinBuiltinAdministratorsSid), users(WinBuiltinUsersSid);
    if (!system.ok || !admins.ok || !users.ok) Fail(failure, folder, GetLastError());
    constexpr DWORD kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    constexpr DWORD kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    alignas(DWORD) BYTE aclBytes[1024];
    auto* acl = reinterpret_cast<PACL>(aclBytes);
    const bool built = InitializeAcl(acl, sizeof aclBytes, ACL_REVISION) &&
                       AddAccessAllowedAceEx(acl, ACL_REVISION, kInherit, FILE_ALL_ACCESS, system.Sid()) &&
                       AddAccessAllowedAceEx(acl, ACL_REVISION, kInherit, FILE_ALL_ACCESS, admins.Sid()) &&
                       AddAccessAllowedAceEx(acl, ACL_REVISION, kInherit, kReadAndExecute, users.Sid());
    if (!built) Fail(failure, folder, GetLastError());
    // Protected: nothing is inherited from the folder above. The system
    // hands the inheritable entries on to what the folder already holds.
    const DWORD r = SetSecurityInfo(h.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr);
    h.Reset();
    if (r != ERROR_SUCCESS) Fail(failure, folder, r);
}

}  // namespace zd
