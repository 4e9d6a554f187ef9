#include "platform/posix/posix_filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/error.h"
#include "platform/posix/windows_1252.h"

namespace fs = std::filesystem;

namespace zd {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw Error(what + " '" + path + "': " + std::strerror(err));
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::error_code& ec) {
    throw Error(what + " '" + path + "': " + ec.message());
}

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsLinkAt(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

[[noreturn]] void RefuseLink(const std::string& path) {
    throw Error("'" + path + "' is a link to another place; the setup does not work through links");
}

bool IsReadOnly(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return false;
    return (st.st_mode & S_IWUSR) == 0;
}

// Without force, read-only content anywhere below makes the deletion fail
// before anything is removed.
bool HoldsReadOnly(const fs::path& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (IsReadOnly(it->path())) return true;
    }
    return false;
}

class PosixInputFile : public InputFile {
public:
    PosixInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixInputFile() override { ::close(fd_); }
    std::int64_t Length() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) Fail("Cannot read the length of", path_, errno);
        return st.st_size;
    }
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
    void Skip(std::int64_t count) override {
        if (count > 0 && ::lseek(fd_, static_cast<off_t>(count), SEEK_CUR) < 0) Fail("Cannot read", path_, errno);
    }

private:
    int fd_;
    std::string path_;
};

class PosixOutputFile : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : fd_(fd) {}
    ~PosixOutputFile() override { Close(); }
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
    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    std::string reason_;
};

}  // namespace

PosixFileSystem::PosixFileSystem(fs::path root) : root_(std::move(root)) {}

PosixFileSystem::PosixFileSystem(HostPaths) : hostPaths_(true) {}

bool PosixFileSystem::Names(const std::string& windowsPath) const { return hostPaths_ || HasDrive(windowsPath); }

fs::path PosixFileSystem::HostPath(const std::string& windowsPath) const {
    if (!Names(windowsPath)) {
        throw Error(std::string(kPathNotFound) + ": '" + windowsPath + "'");
    }
    // Built as one string (the extraction converts a path for every chunk):
    // the parts between separators, empty ones dropped, joined by '/'.
    std::string out;
    std::string rest;
    if (hostPaths_) {
        rest = AnsiToUtf8(windowsPath);
        if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) out = "/";
    } else {
        char drive = windowsPath[0];
        if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
        out = (root_ / std::string(1, drive)).string();
        rest = windowsPath.substr(2);
    }
    out.reserve(out.size() + rest.size() + 1);
    std::size_t start = 0;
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
    if (!hostPaths_) return hostName;
    if (auto ansi = Utf8ToAnsi(hostName)) return *ansi;
    throw Error("The name of a file in '" + folder + "' has characters outside the ANSI code page");
}

// A path that names nothing on this host names nothing that exists.
bool PosixFileSystem::FileExists(const std::string& path) {
    if (!Names(path)) return false;
    std::error_code ec;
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
    const fs::path p = HostPath(path);
    std::error_code ec;
    // remove_all removes a link met inside as a link; the folder itself
    // must not be one.
    if (IsLinkAt(p)) RefuseLink(path);
    if (!fs::is_directory(p, ec)) Fail(kPathNotFound, path, ENOENT);
    if (!force && HoldsReadOnly(p)) Fail(kPermissionDenied, path, EACCES);
    fs::remove_all(p, ec);
    if (ec) Fail("Cannot delete the folder", path, ec);
}

void PosixFileSystem::MoveFile(const std::string& from, const std::string& to) {
    const fs::path src = HostPath(from);
    const fs::path dst = HostPath(to);
    std::error_code ec;
    if (!fs::is_regular_file(src, ec)) Fail(kFileNotFound, from, ENOENT);
    if (fs::exists(dst, ec)) Fail(kFileAlreadyExists, to, EEXIST);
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
    if (::chmod(p.c_str(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) != 0) Fail(kPermissionDenied, path, errno);
}

std::uint64_t PosixFileSystem::AvailableSpace(const std::string& driveRoot) {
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
        if (err == ELOOP && IsLinkAt(p)) RefuseLink(path);
        Fail("Cannot open", path, err);
    }
    struct stat st {};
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

bool PosixFileSystem::IsLink(const std::string& path) {
    if (!HasDrive(path)) return false;
    return IsLinkAt(HostPath(path));
}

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

bool PosixFileSystem::DeleteEmptyFolder(const std::string& path) {
    const fs::path p = HostPath(path);
    if (IsLinkAt(p)) RefuseLink(path);
    if (::rmdir(p.c_str()) == 0) return true;
    const int err = errno;
    if (err == ENOTEMPTY || err == EEXIST) return false;
    Fail("Cannot delete the folder", path, err);
}

void PosixFileSystem::RestrictToAdministrators(const std::string& folder) {
    const fs::path p = HostPath(folder);
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (IsLinkAt(p)) RefuseLink(folder);
        Fail("Cannot set the access list of", folder, err);
    }
    const int rc = ::fchmod(fd, 0755);
    const int err = errno;
    ::close(fd);
    if (rc != 0) Fail("Cannot set the access list of", folder, err);
}

}  // namespace zd
