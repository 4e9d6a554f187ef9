/*
 * Carries out file operations on Windows-style paths by mapping each drive to a folder below a
 * root, so C:\Dir\x becomes root/C/Dir/x, or by taking host paths as they stand. Operations on a
 * path go through HostPath first and then make the POSIX call. Work inside a folder goes through
 * PosixFolder instead: OpenFolderAt walks down to it level by level, and the folder then resolves
 * child names against its own descriptor, so renaming the path does not redirect later steps.
 * Failures are thrown as Error, or LinkRefused for a link, while some missing things are answered
 * with null, false or a Missing item.
 */
#include "platform/posix/posix_filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/error.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace zd {
namespace {

// The error number comes in as an argument because callers often have to close descriptors or look
// at the item again before they report, and those calls may overwrite errno.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw Error(what + " '" + path + "': " + std::strerror(err));
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::error_code& ec) {
    throw Error(what + " '" + path + "': " + ec.message());
}

// Looks at the first two characters only: "C:", "c:\x" and "C:x" pass, "\\host\x" and "1:\x" do
// not. Plain ranges are compared, so the locale has no say in what counts as a letter.
bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// lstat describes the name itself and not its target, so a dangling link is still recognised. A
// name that cannot be looked at counts as no link.
bool IsLinkAt(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

[[noreturn]] void RefuseLink(const std::string& path) {
    throw LinkRefused("'" + path + "' is a link to another place; the setup does not work through links");
}

// The owner's write bit alone stands for the Windows read-only attribute: 0444 is read-only, 0644
// is not. An item that cannot be looked at gives false, which leaves the error to the operation
// that follows.
bool IsReadOnly(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return false;
    return (st.st_mode & S_IWUSR) == 0;
}

// Owns the descriptor until destruction. Read and Skip share the descriptor's file position, while
// ReadAt leaves it alone, so positioned reads can be mixed into a sequential pass without
// disturbing it.
class PosixInputFile : public InputFile {
public:
    PosixInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixInputFile() override { ::close(fd_); }
    std::int64_t Length() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) Fail("Cannot read the length of", path_, errno);
        return st.st_size;
    }
    // One read call may deliver less than asked, so the loop goes on until the buffer is full or
    // the file ends. A result smaller than size therefore means the end was reached: asking for
    // 100 bytes with 60 left reads 60, then 0, and returns 60.
    std::size_t Read(void* buffer, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, size - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("Cannot read", path_, errno);
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    // Same contract as Read, but each round computes its own position. After 40 bytes from offset
    // 1000, the next round reads at 1040 into buffer + 40.
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, size - done,
                                      static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("Cannot read", path_, errno);
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    // Zero and negative counts do nothing. Seeking past the end of a regular file succeeds, so a
    // skip that is too long shows up later as a Read that returns fewer bytes.
    void Skip(std::int64_t count) override {
        if (count > 0 && ::lseek(fd_, static_cast<off_t>(count), SEEK_CUR) < 0) Fail("Cannot read", path_, errno);
    }

private:
    int fd_;
    std::string path_;
};

// Reports a failed write by its return value instead of throwing. The reason is turned into text
// at the moment of failure, because errno may have changed by the time FailureReason is asked.
class PosixOutputFile : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : fd_(fd) {}
    ~PosixOutputFile() override { Close(); }
    // False can come after part of the data has reached the file. The number of bytes written is
    // not reported, so the caller cannot simply repeat the same call.
    bool Write(const void* data, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, size - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                reason_ = std::strerror(errno);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::string FailureReason() const override { return reason_; }
    // The descriptor is set to -1 so that the destructor, or a second Close, does nothing. The
    // number may by then belong to another open file, which would otherwise be closed instead.
    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    std::string reason_;
};

// A plain name inside a folder: not empty, no separator, not "." or "..".
void CheckPlainName(const std::string& name, const std::string& folder) {
    // The backslash is refused although POSIX allows it in a file name, since paths here are split
    // at both separators. Without this check a name such as "..\x" could lead out of the folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/") != std::string::npos) {
        throw Error("'" + name + "' is not a plain file name inside '" + folder + "'");
    }
}

// Keeps the descriptor twice: out_ owns, writes and closes it, while fd_ is a plain copy for the
// identity check. Close has to clear the copy too, or CheckInPlace would look at a closed number.
class PosixHeldFile : public HeldFile {
public:
    PosixHeldFile(int fd, int folderFd, std::string hostName, std::string path)
        : out_(fd), fd_(fd), folderFd_(folderFd), hostName_(std::move(hostName)), path_(std::move(path)) {}
    bool Write(const void* data, std::size_t size) override { return out_.Write(data, size); }
    std::string FailureReason() const override { return out_.FailureReason(); }
    void Close() override { out_.Close(); fd_ = -1; }
    // Has to run while the file is still open, since the open descriptor is what ties the check to
    // the file really written. After Close it throws.
    void CheckInPlace() override {
        struct stat mine {}, named {};
        if (fd_ < 0 || ::fstat(fd_, &mine) != 0) throw Error("Cannot check '" + path_ + "': it is closed");
        // Device and inode together identify a file; the inode number alone is unique only within
        // one file system. A new file or a link put under the same name has another inode, because
        // the link is looked at itself and not followed.
        if (::fstatat(folderFd_, hostName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != mine.st_dev ||
            named.st_ino != mine.st_ino) {
            throw Error("Cannot write '" + path_ + "': its name was taken away or replaced while it was written");
        }
        // The name has just been found to be this file, so one link accounts for it. A count of 2
        // means a second name reaches the same contents.
        if (mine.st_nlink != 1) {
            throw Error("Cannot write '" + path_ + "': another name (a hard link) was made for it while it was written");
        }
    }

private:
    PosixOutputFile out_;
    int fd_;
    int folderFd_;  // not owned: the folder outlives the files it makes
    std::string hostName_;
    std::string path_;
};

// The administrators' list on a POSIX host: only the owner writes; the
// others read, and enter or run what the owner may.
mode_t AdministratorsMode(mode_t mode) {
    const mode_t owner = mode & S_IRWXU;
    // Copies the owner's read and run bits down to the group and the others, leaving write behind.
    // For 0666 the owner part is 0600 and readRun is 0400, which gives 0600 | 0040 | 0004 = 0644;
    // 0700 becomes 0755. Bits outside the owner's three, such as set-user-id, are dropped.
    const mode_t readRun = owner & (S_IRUSR | S_IXUSR);
    return owner | (readRun >> 3) | (readRun >> 6);
}

constexpr const char* kCannotGive = "Cannot make the Administrators the owner of";

// Both halves must hold. A folder of the current user with mode 0755 passes; with 0775 it fails
// because the group may write, and with another user as owner it fails whatever the mode.
bool AdministratorsOnly(const struct stat& st) {
    return (st.st_uid == 0 || st.st_uid == ::geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Expects a status taken without following links. A status that followed one describes the target,
// and Link would not be reported.
ItemKind KindOf(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return ItemKind::Link;
    if (S_ISREG(st.st_mode)) return ItemKind::File;
    if (S_ISDIR(st.st_mode)) return ItemKind::Folder;
    return ItemKind::Other;
}

}  // namespace

// A folder held by its descriptor; every name is resolved relative to it
// with openat and friends, never following a link. It also holds its parent
// and its own name there, for removing itself.
class PosixFolder : public OpenedFolder {
public:
    // Takes over both descriptors, and the destructor closes them. The device and inode are noted
    // now so that RemoveIfEmpty and CheckInPlace can later tell this folder from another one under
    // the same name.
    PosixFolder(const PosixFileSystem& owner, int fd, int parentFd, std::string leaf, std::string path)
        : owner_(owner), fd_(fd), parentFd_(parentFd), leaf_(std::move(leaf)), path_(std::move(path)) {
        struct stat st {};
        if (::fstat(fd_, &st) == 0) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
    }
    ~PosixFolder() override {
        if (fd_ >= 0) ::close(fd_);
        if (parentFd_ >= 0) ::close(parentFd_);
    }

    const std::string& Path() const override { return path_; }

    FolderItem Look(const std::string& name) override {
        struct stat st {};
        return ItemAt(name, st, "Cannot look at");
    }

    std::vector<FolderItem> List() override {
        // Opening "." again gives a descriptor with its own reading position, so each List starts
        // at the beginning. A dup would share the position with fd_. The stream takes this
        // descriptor over, and closedir closes it.
        const int dup = ::openat(Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dup < 0) Fail("Cannot list", path_, errno);
        DIR* dir = ::fdopendir(dup);
        if (!dir) {
            // When fdopendir fails the descriptor still belongs to this method and must be closed
            // here, with the error number saved first.
            const int err = errno;
            ::close(dup);
            Fail("Cannot list", path_, err);
        }
        std::vector<std::string> names;
        while (const dirent* d = ::readdir(dir)) {
            const std::string n = d->d_name;
            if (n == "." || n == "..") continue;
            names.push_back(n);
        }
        ::closedir(dir);
        std::vector<FolderItem> out;
        for (const std::string& n : names) {
            struct stat st {};
            if (::fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
            FolderItem e;
            // A name that is not UTF-8 throws in PortName, so the whole listing fails instead of
            // leaving an item out unnoticed.
            e.name = owner_.PortNameOf(n, path_);
            e.kind = KindOf(st);
            e.readOnly = (st.st_mode & S_IWUSR) == 0;
            e.links = static_cast<std::uint32_t>(st.st_nlink);
            out.push_back(std::move(e));
        }
        return out;
    }

    // Three outcomes: a folder; null when the name is missing or holds something that is no
    // folder; an exception for a link or for another failure, such as missing permission.
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& name) override {
        const std::string host = Host(name);
        const int fd = ::openat(Fd(), host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            struct stat st {};
            // The error number alone does not settle the case, since opening a link with these
            // flags may report ENOTDIR just as a plain file does. The name is therefore looked at
            // again before null is returned.
            const bool seen = ::fstatat(fd_, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (seen && S_ISLNK(st.st_mode)) RefuseLink(Child(name));
            if (err == ENOENT || err == ENOTDIR || (seen && !S_ISDIR(st.st_mode))) return nullptr;
            Fail("Cannot open the folder", Child(name), err);
        }
        // The child gets its own copy of this folder's descriptor, so the two objects can be
        // destroyed in either order and the child can still remove itself through its parent.
        const int parent = ::dup(fd_);
        return std::make_unique<PosixFolder>(owner_, fd, parent, host, Child(name));
    }

    void CreateFolder(const std::string& name) override {
        if (::mkdirat(Fd(), Host(name).c_str(), 0777) != 0) Fail("Cannot create the folder", Child(name), errno);
    }

    std::unique_ptr<HeldFile> CreateNewFile(const std::string& name) override {
        const std::string host = Host(name);
        // O_EXCL: a new file only; a link of that name, dangling or not,
        // fails the creation instead of being followed.
        const int fd = ::openat(Fd(), host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC |
                                                        O_NONBLOCK, 0666);
        if (fd < 0) {
            const int err = errno;
            if (err == EEXIST) {
                throw Error("Cannot write '" + Child(name) + "': something of that name appeared after the old file was removed");
            }
            Fail("Cannot create", Child(name), err);
        }
        auto file = std::make_unique<PosixHeldFile>(fd, fd_, host, Child(name));
        // Checked at once, so that a name already taken away or linked elsewhere is noticed before
        // any data is written. If this throws, the file object closes the descriptor on the way
        // out.
        file->CheckInPlace();
        return file;
    }

    void SetNormalAttributes(const std::string& name) override {
        const std::string host = Host(name);
        struct stat st {};
        if (::fstatat(Fd(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail(kFileNotFound, Child(name), errno);
        if (S_ISLNK(st.st_mode)) return;  // a link has no attributes of its own here
        // Adds the owner's write bit and keeps the other permissions: 0444 becomes 0644 and 0555
        // becomes 0755.
        if (::fchmodat(fd_, host.c_str(), st.st_mode | S_IWUSR, 0) != 0) Fail(kPermissionDenied, Child(name), errno);
    }

    void DeleteFile(const std::string& name, bool force) override {
        const std::string host = Host(name);
        struct stat st {};
        if (::fstatat(Fd(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail(kFileNotFound, Child(name), errno);
        if (S_ISLNK(st.st_mode)) RefuseLink(Child(name));
        if (S_ISDIR(st.st_mode)) Fail(kFileNotFound, Child(name), EISDIR);
        // unlink asks for write permission on the folder, not on the file, so POSIX would delete a
        // read-only file without complaint. The Windows rule has to be applied here, unless force
        // is set.
        if (!force && (st.st_mode & S_IWUSR) == 0) Fail(kPermissionDenied, Child(name), EACCES);
        if (::unlinkat(fd_, host.c_str(), 0) != 0) Fail("Cannot delete", Child(name), errno);
    }

    void RemoveLink(const std::string& name) override {
        const std::string host = Host(name);
        struct stat st {};
        if (::fstatat(Fd(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail(kFileNotFound, Child(name), errno);
        if (!S_ISLNK(st.st_mode)) throw Error("Cannot remove the link '" + Child(name) + "': it is no link");
        if (::unlinkat(fd_, host.c_str(), 0) != 0) Fail("Cannot remove the link", Child(name), errno);
    }

    void Rename(const std::string& from, const std::string& to) override {
        const std::string src = Host(from), dst = Host(to);
        struct stat st {};
        if (::fstatat(Fd(), src.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            Fail(kFileNotFound, Child(from), ENOENT);
        }
        // renameat replaces an existing file without an error, so a target that exists has to be
        // refused beforehand to get the Windows behaviour.
        if (::fstatat(fd_, dst.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) Fail(kFileAlreadyExists, Child(to), EEXIST);
        if (::renameat(fd_, src.c_str(), fd_, dst.c_str()) != 0) Fail("Cannot move", Child(from), errno);
    }

    // A POSIX host has no Administrators group: the owner (or root) stands
    // for them, and, as on a system that keeps no owners, the mode for the
    // list: nobody but the owner may write.
    bool OwnedByAdministrators() override {
        struct stat st {};
        if (::fstat(Fd(), &st) != 0) return false;
        return AdministratorsOnly(st);
    }

    bool ItemOwnedByAdministrators(const std::string& name) override {
        struct stat st {};
        if (::fstatat(Fd(), Host(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        return AdministratorsOnly(st);
    }

    // Changes the mode and leaves the owner as it is, so OwnedByAdministrators can still answer
    // false afterwards if somebody else owns the folder.
    void GiveToAdministrators() override {
        struct stat st {};
        if (::fstat(Fd(), &st) != 0 || ::fchmod(fd_, AdministratorsMode(st.st_mode)) != 0) {
            Fail(kCannotGive, path_, errno);
        }
    }

    FolderItem GiveItemToAdministrators(const std::string& name) override {
        struct stat st {};
        const FolderItem e = ItemAt(name, st, kCannotGive);
        // A file with a second hard link shares its mode with that other name, so changing it here
        // would change it there too; such a file is left as it is. Folders are exempt because
        // their link count is commonly above 1. The returned item lets the caller see from kind
        // and links what was skipped.
        const bool given = e.kind == ItemKind::Folder || (e.kind == ItemKind::File && st.st_nlink == 1);
        // AT_SYMLINK_NOFOLLOW: a link that took the name meanwhile fails
        // instead of being followed.
        if (given && ::fchmodat(fd_, Host(name).c_str(), AdministratorsMode(st.st_mode), AT_SYMLINK_NOFOLLOW) != 0) {
            Fail(kCannotGive, Child(name), errno);
        }
        return e;
    }

    bool RemoveIfEmpty() override {
        // Called for its exception alone: a folder already removed must not be looked up by name
        // again.
        Fd();
        if (parentFd_ < 0) throw Error("Cannot delete the folder '" + path_ + "': it has no parent");
        // The name in the parent must still be this very folder.
        struct stat st {};
        if (::fstatat(parentFd_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != dev_ ||
            st.st_ino != ino_) {
            throw Error("Cannot delete the folder '" + path_ + "': it was moved or replaced while the setup worked in it");
        }
        // On success the descriptor is closed and set to -1, so later calls on this object throw
        // from Fd instead of working in a folder that has no name any more.
        if (::unlinkat(parentFd_, leaf_.c_str(), AT_REMOVEDIR) == 0) {
            ::close(fd_);
            fd_ = -1;
            return true;
        }
        const int err = errno;
        // POSIX allows either number for a folder that still has entries, so both mean "not
        // empty", which is an answer and not a failure.
        if (err == ENOTEMPTY || err == EEXIST) return false;
        Fail("Cannot delete the folder", path_, err);
    }

    void CheckInPlace() override {
        Fd();
        struct stat st {};
        bool same = false;
        try {
            // Walks the path again from the top and compares what it reaches with the folder held.
            // A missing level, a link on the way and a different folder all end in the same
            // answer, because null and Error both count as not the same.
            auto again = owner_.OpenFolderAt(path_);
            same = again && ::fstat(again->fd_, &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
        } catch (const Error&) {
            same = false;
        }
        if (!same) {
            throw Error("The folder '" + path_ + "' was moved or replaced (by a link or otherwise) while the setup worked in it");
        }
    }

private:
    // The working methods take the descriptor through here first and may use fd_ directly after
    // that. Once RemoveIfEmpty has succeeded this throws.
    int Fd() const {
        if (fd_ < 0) throw Error("The folder '" + path_ + "' was already removed");
        return fd_;
    }
    // Child names pass through here before they reach a system call, which keeps each of them to a
    // single level inside this folder.
    std::string Host(const std::string& name) const {
        CheckPlainName(name, path_);
        return owner_.HostNameOf(name);
    }
    std::string Child(const std::string& name) const { return path_ + "\\" + name; }
    // What the name itself holds (Missing when nothing), and its status in
    // `st`; `failure` begins the message when it cannot be looked at.
    FolderItem ItemAt(const std::string& name, struct stat& st, const char* failure) {
        FolderItem e;
        e.name = name;
        if (::fstatat(Fd(), Host(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return e;
            Fail(failure, Child(name), errno);
        }
        e.kind = KindOf(st);
        e.readOnly = (st.st_mode & S_IWUSR) == 0;
        e.links = static_cast<std::uint32_t>(st.st_nlink);
        return e;
    }

    // A reference, so the file system object must outlive the folders it opens.
    const PosixFileSystem& owner_;
    int fd_;
    // Stays -1 when the walk in OpenFolderAt took no step below its starting folder; RemoveIfEmpty
    // then refuses.
    int parentFd_;
    std::string leaf_;
    std::string path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// The counterpart of PortNameOf: child names go to the host through this one, and List brings host
// names back through the other.
std::string PosixFileSystem::HostNameOf(const std::string& name) const { return name; }

std::string PosixFileSystem::PortNameOf(const std::string& hostName, const std::string& folder) const {
    return PortName(hostName, folder);
}

std::unique_ptr<OpenedFolder> PosixFileSystem::OpenFolder(const std::string& path) { return OpenFolderAt(path); }

std::unique_ptr<PosixFolder> PosixFileSystem::OpenFolderAt(const std::string& path) const {
    if (!Names(path)) return nullptr;
    // Every level below the mapping's root is opened relative to the one
    // above without following a link, so a link anywhere on the way is
    // seen. Host paths take the folders above the last one as they are.
    const fs::path host = HostPath(path);
    std::vector<std::string> parts;
    fs::path start;
    // Splits the path into a starting folder and the levels to walk. With root /r, C:\A\B starts
    // at /r and walks C, A, B. As a host path, /x/y/z starts at /x/y and walks only z, and a bare
    // name starts at the current folder.
    if (hostPaths_) {
        start = host.parent_path().empty() ? fs::path(".") : host.parent_path();
        parts.push_back(host.filename().string());
    } else {
        start = root_;
        const fs::path rel = host.lexically_relative(root_);
        for (const auto& part : rel) parts.push_back(part.string());
    }
    int fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return nullptr;
        Fail("Cannot open the folder", path, errno);
    }
    // During the walk fd is the folder reached so far and parent the one above it, or -1 at the
    // start. Each step closes the old parent and moves both down one level, so C, A, B ends with
    // fd at B, parent at A and leaf "B".
    int parent = -1;
    std::string leaf;
    for (const std::string& part : parts) {
        if (part.empty() || part == ".") continue;
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // No object owns the descriptors yet, so both have to be closed before any way out.
            // The error number and the look at the name come first, because closing may change
            // errno and the look needs fd.
            const int err = errno;
            struct stat st {};
            const bool link = ::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            ::close(fd);
            if (parent >= 0) ::close(parent);
            if (link) {
                throw LinkRefused("The folder '" + path + "' is reached through a link to another place ('" + part +
                            "'); the setup does not work through links");
            }
            if (err == ENOENT || err == ENOTDIR) return nullptr;
            Fail("Cannot open the folder", path, err);
        }
        if (parent >= 0) ::close(parent);
        parent = fd;
        fd = next;
        leaf = part;
    }
    return std::make_unique<PosixFolder>(*this, fd, parent, leaf, path);
}

PosixFileSystem::PosixFileSystem(fs::path root) : root_(std::move(root)) {}

// In this mode root_ stays empty and is not used, and Names accepts every path, with or without a
// drive.
PosixFileSystem::PosixFileSystem(HostPaths) : hostPaths_(true) {}

bool PosixFileSystem::Names(const std::string& windowsPath) const { return hostPaths_ || HasDrive(windowsPath); }

fs::path PosixFileSystem::HostPath(const std::string& windowsPath) const {
    if (!Names(windowsPath)) {
        throw Error(std::string(kPathNotFound) + ": '" + windowsPath + "'");
    }
    // As the Win32 adapter: a path that is not UTF-8 names nothing.
    if (!IsUtf8(windowsPath)) throw Error("The text '" + ShownBytes(windowsPath) + "' is not UTF-8 text.");
    // Built as one string (the extraction converts a path for every chunk):
    // the parts between separators, empty ones dropped, joined by '/'.
    std::string out;
    std::string rest;
    if (hostPaths_) {
        rest = windowsPath;
        if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) out = "/";
    } else {
        char drive = windowsPath[0];
        // Folds the drive letter so that c: and C: reach the same folder. The rest of the path
        // keeps its case.
        if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
        out = (root_ / std::string(1, drive)).string();
        rest = windowsPath.substr(2);
    }
    // The extra character is for a path like "C:Dir", where a '/' is added that has no separator
    // of its own in the rest.
    out.reserve(out.size() + rest.size() + 1);
    std::size_t start = 0;
    // Runs one step past the end so that the last part is closed like the others. With root /r,
    // "c:\Dir\\Sub/" starts as "/r/C"; the parts Dir and Sub are appended, the empty ones are
    // dropped, and the result is "/r/C/Dir/Sub".
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') continue;
        if (i > start) {
            if (!out.empty() && out.back() != '/') out += '/';
            out.append(rest, start, i - start);
        }
        start = i + 1;
    }
    return fs::path(std::move(out));
}

std::string PosixFileSystem::PortName(const std::string& hostName, const std::string& folder) const {
    if (IsUtf8(hostName)) return hostName;
    throw Error("The name of a file in '" + folder + "' is not UTF-8 text: '" + ShownBytes(hostName) + "'");
}

// A path that names nothing on this host names nothing that exists.
bool PosixFileSystem::FileExists(const std::string& path) {
    if (!Names(path)) return false;
    std::error_code ec;
    // With the error code passed in, an item that cannot be looked at counts as not there instead
    // of throwing. Links are followed, so a link to a file counts as a file.
    return fs::is_regular_file(HostPath(path), ec);
}

bool PosixFileSystem::FolderExists(const std::string& path) {
    if (!Names(path)) return false;
    std::error_code ec;
    return fs::is_directory(HostPath(path), ec);
}

void PosixFileSystem::CreateFolder(const std::string& path) {
    const fs::path p = HostPath(path);
    if (::mkdir(p.c_str(), 0777) != 0) Fail("Cannot create the folder", path, errno);
}

void PosixFileSystem::DeleteFile(const std::string& path, bool force) {
    const fs::path p = HostPath(path);
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) Fail(kFileNotFound, path, ENOENT);
    if (!force && IsReadOnly(p)) Fail(kPermissionDenied, path, EACCES);
    if (::unlink(p.c_str()) != 0) Fail("Cannot delete", path, errno);
}

void PosixFileSystem::DeleteFolder(const std::string& path, bool force) {
    // Level by level through opened folders: a link met inside is removed as
    // a link; the folder itself, or one above it, must not be one.
    auto folder = OpenFolder(path);
    if (!folder) Fail(kPathNotFound, path, ENOENT);
    DeleteTree(std::move(folder), force);
}

void PosixFileSystem::MoveFile(const std::string& from, const std::string& to) {
    const fs::path src = HostPath(from);
    const fs::path dst = HostPath(to);
    std::error_code ec;
    if (!fs::is_regular_file(src, ec)) Fail(kFileNotFound, from, ENOENT);
    if (fs::exists(dst, ec)) Fail(kFileAlreadyExists, to, EEXIST);
    // Works only within one file system; across two of them rename fails, and that is reported
    // without trying a copy. Two drives below the same root usually share one, so a move from C:
    // to D: can succeed.
    if (::rename(src.c_str(), dst.c_str()) != 0) Fail("Cannot move", from, errno);
}

std::vector<std::string> PosixFileSystem::FilesIn(const std::string& folder) {
    const fs::path p = HostPath(folder);
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(p, ec);
    if (ec) Fail(kPathNotFound, folder, ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) Fail("Cannot list", folder, ec);
        // Results are the given folder plus a backslash and the name, in whatever order the host
        // lists them. The name is checked for UTF-8 after the file test, so a subfolder with an
        // unreadable name does not stop the listing.
        if (it->is_regular_file(ec)) out.push_back(folder + "\\" + PortName(it->path().filename().string(), folder));
    }
    return out;
}

void PosixFileSystem::SetNormalAttributes(const std::string& path) {
    const fs::path p = HostPath(path);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) Fail(kFileNotFound, path, errno);
    if (::chmod(p.c_str(), st.st_mode | S_IWUSR) != 0) Fail(kPermissionDenied, path, errno);
}

void PosixFileSystem::SetReadOnly(const std::string& path) {
    const fs::path p = HostPath(path);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) Fail(kFileNotFound, path, errno);
    // Takes the write bit from everybody: 0664 becomes 0444. SetNormalAttributes is not an exact
    // reverse, since it gives the bit back to the owner alone and yields 0644.
    if (::chmod(p.c_str(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) != 0) Fail(kPermissionDenied, path, errno);
}

std::uint64_t PosixFileSystem::AvailableSpace(const std::string& driveRoot) {
    // Cuts "C:\" down to "C:", which maps to the drive's folder. The figure is for the file system
    // holding that folder, so several drives can report the same space.
    const fs::path p = HostPath(driveRoot.substr(0, 2));
    std::error_code ec;
    if (!fs::is_directory(p, ec)) throw Error(std::string(kDeviceUnavailable) + ": '" + driveRoot + "'");
    const auto info = fs::space(p, ec);
    if (ec) Fail(kDeviceUnavailable, driveRoot, ec);
    return info.available;
}

std::unique_ptr<InputFile> PosixFileSystem::OpenRead(const std::string& path) {
    const fs::path p = HostPath(path);
    std::error_code ec;
    // POSIX lets a folder be opened for reading and fails only at the first read, so it is refused
    // here, where the message still fits.
    if (fs::is_directory(p, ec)) Fail("Cannot open", path, EISDIR);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(errno == ENOENT ? kFileNotFound : "Cannot open", path, errno);
    return std::make_unique<PosixInputFile>(fd, path);
}

std::unique_ptr<OutputFile> PosixFileSystem::OpenAppend(const std::string& path) {
    const fs::path p = HostPath(path);
    // The name itself, not what a link there points to (a dangling link
    // included); without blocking on a pipe.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int err = errno;
        // Only a missing folder is answered with "nothing opened"; the
        // folder is looked at after the failure, not before every open.
        std::error_code ec;
        if (err == ENOENT && !fs::is_directory(p.parent_path(), ec)) return nullptr;
        // ELOOP can also come from too many links in the folders above, so the last name is looked
        // at before it is blamed.
        if (err == ELOOP && IsLinkAt(p)) RefuseLink(path);
        Fail("Cannot open", path, err);
    }
    struct stat st {};
    // Asks the descriptor and not the path, so the answer is about the very thing that was opened.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        Fail("Cannot open", path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error("Cannot write '" + path + "': it is not a regular file");
    }
    // O_NONBLOCK stays: it only kept the open from waiting, and a write to
    // a regular file does not block with or without it.
    return std::make_unique<PosixOutputFile>(fd);
}

// True means a link was there and has been removed. False means that nothing, a regular file or a
// folder is there, and it was left alone.
bool PosixFileSystem::RemoveLinkAt(const std::string& path) {
    const fs::path p = HostPath(path);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return false;  // nothing there
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(p.c_str()) != 0) Fail("Cannot remove the link", path, errno);
        return true;
    }
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return false;
    throw Error("Cannot write '" + path + "': a pipe, socket or device of that name is in the way");
}

std::optional<std::string> PosixFileSystem::AncestorOthersMayChange(const std::string& path) {
    if (!Names(path)) return std::nullopt;
    // The Windows path's folders above it, from the drive down; each is
    // the administrators' alone when its owner or root owns it and nobody
    // else may write it (the mode stands for the list).
    std::vector<std::string> above;
    std::string at = path;
    // Collects the folders from the innermost outwards: C:\A\B\f.txt gives C:\A\B, C:\A and C:.
    // The item itself is not among them, and doubled separators are trimmed so that no level
    // appears twice.
    for (;;) {
        const auto cut = at.find_last_of("\\/");
        if (cut == std::string::npos || cut < 2) break;
        at = at.substr(0, cut);
        while (at.size() > 2 && (at.back() == '\\' || at.back() == '/')) at.pop_back();
        above.push_back(at);
        if (at.size() <= 2) break;
    }
    // Goes through them in reverse, so the folder reported is the one nearest the drive. Levels
    // that cannot be looked at, such as folders not created yet, are passed over.
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        struct stat st {};
        if (::lstat(HostPath(*it).c_str(), &st) != 0) continue;
        // A bare "C:" is returned as "C:\", the usual way to write the drive's root folder.
        if (!AdministratorsOnly(st)) return it->size() == 2 ? *it + "\\" : *it;
    }
    return std::nullopt;
}

bool PosixFileSystem::DeleteEmptyFolder(const std::string& path) {
    auto folder = OpenFolder(path);
    if (!folder) Fail(kPathNotFound, path, ENOENT);
    // False means the folder still has something in it; a folder that is missing has already
    // thrown above.
    return folder->RemoveIfEmpty();
}

void PosixFileSystem::CreateProtectedFolder(const std::string& path) {
    // The owner (the administrators' stand-in on a POSIX host) writes, the
    // others read, from the creation on.
    const fs::path p = HostPath(path);
    // The umask can take bits away but not add any, so group and others get no write permission
    // whatever it is set to. An existing item of that name is an error, so a folder with some
    // other mode is not taken over.
    if (::mkdir(p.c_str(), 0755) != 0) Fail("Cannot create the folder", path, errno);
}

void PosixFileSystem::CreatePrivateFolder(const std::string& path) {
    // The owner (the administrator's stand-in on a POSIX host) only, in the
    // creation itself.
    const fs::path p = HostPath(path);
    if (::mkdir(p.c_str(), 0700) != 0) Fail("Cannot create the folder", path, errno);
}

}  // namespace zd
