/*
 * Gives the tools file access through zd::FileSystem: MakeHostFileSystem builds the Windows
 * implementation on Windows and a POSIX one elsewhere, and WithAlias wraps either so that one path
 * is served from another. The POSIX class turns backslashes into slashes before a path reaches a
 * system call. Most of its failures are thrown as zd::Error with the system's error text, but
 * existence checks, writes and opening for append in a missing folder report through the return
 * value. Opened files are objects that own their descriptor and close it when destroyed.
 */
#include "tools/tool_filesystem.h"

#include "platform/error.h"

#ifdef _WIN32
#include "platform/win32/win32_filesystem.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#endif

namespace zdpack {
namespace {

// Holds a reference to the wrapped file system, which must outlive this object. Listings come back
// with the inner names, so the alias itself does not show up in FilesIn.
class AliasFileSystem : public zd::FileSystem {
public:
    AliasFileSystem(zd::FileSystem& inner, std::string alias, std::string target)
        : inner_(inner), alias_(std::move(alias)), target_(std::move(target)) {}
    bool FileExists(const std::string& p) override { return inner_.FileExists(Map(p)); }
    bool FolderExists(const std::string& p) override { return inner_.FolderExists(Map(p)); }
    void CreateFolder(const std::string& p) override { inner_.CreateFolder(Map(p)); }
    void DeleteFile(const std::string& p, bool f) override { inner_.DeleteFile(Map(p), f); }
    void DeleteFolder(const std::string& p, bool f) override { inner_.DeleteFolder(Map(p), f); }
    void MoveFile(const std::string& a, const std::string& b) override { inner_.MoveFile(Map(a), Map(b)); }
    std::vector<std::string> FilesIn(const std::string& p) override { return inner_.FilesIn(Map(p)); }
    void SetNormalAttributes(const std::string& p) override { inner_.SetNormalAttributes(Map(p)); }
    std::uint64_t AvailableSpace(const std::string& p) override { return inner_.AvailableSpace(Map(p)); }
    std::unique_ptr<zd::InputFile> OpenRead(const std::string& p) override { return inner_.OpenRead(Map(p)); }
    std::unique_ptr<zd::OutputFile> OpenAppend(const std::string& p) override { return inner_.OpenAppend(Map(p)); }

private:
    // Compares the whole string exactly. With alias "a.txt", the spelling "./a.txt" passes through
    // unchanged, and so does a path below an aliased folder.
    std::string Map(const std::string& p) const { return p == alias_ ? target_ : p; }
    zd::FileSystem& inner_;
    std::string alias_, target_;
};

#ifndef _WIN32
namespace fs = std::filesystem;

std::string Host(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

// The error code is a parameter so that checks made without a failing call can supply one, such as
// EEXIST in MoveFile.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw zd::Error(what + " '" + path + "': " + std::strerror(err));
}

class HostInput : public zd::InputFile {
public:
    HostInput(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~HostInput() override { ::close(fd_); }
    std::int64_t Length() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) Fail("Cannot read the length of", path_, errno);
        return st.st_size;
    }
    // Offset -1 selects read(), which advances the file position; ReadAt uses pread(), which
    // leaves it alone, so the two can be mixed.
    std::size_t Read(void* buffer, std::size_t size) override { return Loop(buffer, size, -1); }
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
        return Loop(buffer, size, offset);
    }

private:
    // Repeats short reads until the buffer is full or the file ends. For 100 bytes at offset 500,
    // a first result of 60 makes the next pread ask for 40 bytes at 560. ReadAt needs an offset of
    // zero or more, since a negative one means sequential reading.
    std::size_t Loop(void* buffer, std::size_t size, std::int64_t offset) {
        std::size_t done = 0;
        while (done < size) {
            char* at = static_cast<char*>(buffer) + done;
            const ssize_t n = offset < 0 ? ::read(fd_, at, size - done)
                                         : ::pread(fd_, at, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail("Cannot read", path_, errno);
            // End of file is no error: the caller sees it as a count smaller than it asked for.
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    int fd_;
    std::string path_;
};

class HostOutput : public zd::OutputFile {
public:
    explicit HostOutput(int fd) : fd_(fd) {}
    ~HostOutput() override { Close(); }
    // On false, part of the data may already be in the file.
    bool Write(const void* data, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            // Zero counts as failure too, or the loop could spin without progress.
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        // Makes a second Close, such as the destructor's, do nothing; the old number may by then
        // belong to another open file.
        fd_ = -1;
    }

private:
    int fd_;
};

class HostFileSystem : public zd::FileSystem {
public:
    bool FileExists(const std::string& p) override {
        std::error_code ec;
        // The error_code overload turns a failed lookup into false instead of an exception.
        return fs::is_regular_file(Host(p), ec);
    }
    bool FolderExists(const std::string& p) override {
        std::error_code ec;
        return fs::is_directory(Host(p), ec);
    }
    void CreateFolder(const std::string& p) override {
        // Makes one level: a missing parent or an existing folder is an error.
        if (::mkdir(Host(p).c_str(), 0777) != 0) Fail("Cannot create the folder", p, errno);
    }
    void DeleteFile(const std::string& p, bool force) override {
        struct stat st {};
        if (::stat(Host(p).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Fail("File not found", p, ENOENT);
        // unlink() checks the folder's permissions, not the file's, so a read-only file has to be
        // refused here.
        if (!force && (st.st_mode & S_IWUSR) == 0) Fail("Permission denied", p, EACCES);
        if (::unlink(Host(p).c_str()) != 0) Fail("Cannot delete", p, errno);
    }
    void DeleteFolder(const std::string& p, bool) override {
        std::error_code ec;
        // remove_all does not treat a missing path as an error, so deleting an absent folder
        // succeeds.
        fs::remove_all(Host(p), ec);
        if (ec) throw zd::Error("Cannot delete the folder '" + p + "': " + ec.message());
    }
    void MoveFile(const std::string& a, const std::string& b) override {
        if (!FileExists(a)) Fail("File not found", a, ENOENT);
        std::error_code ec;
        // rename() would silently replace an existing file.
        if (fs::exists(Host(b), ec)) Fail("File already exists", b, EEXIST);
        if (::rename(Host(a).c_str(), Host(b).c_str()) != 0) Fail("Cannot move", a, errno);
    }
    std::vector<std::string> FilesIn(const std::string& folder) override {
        std::vector<std::string> out;
        std::error_code ec;
        fs::directory_iterator it(Host(folder), ec);
        if (ec) throw zd::Error("Path not found '" + folder + "': " + ec.message());
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) throw zd::Error("Cannot list '" + folder + "': " + ec.message());
            // Joined to the folder as the caller spelled it, so results can be passed straight
            // back to the other methods. Subfolders are skipped and the order is unspecified.
            if (it->is_regular_file(ec)) out.push_back(JoinPath(folder, it->path().filename().string()));
        }
        return out;
    }
    void SetNormalAttributes(const std::string& p) override {
        struct stat st {};
        if (::stat(Host(p).c_str(), &st) != 0) Fail("File not found", p, errno);
        // Adds the owner's write bit and keeps the rest: 0444 becomes 0644.
        if (::chmod(Host(p).c_str(), st.st_mode | S_IWUSR) != 0) Fail("Permission denied", p, errno);
    }
    std::uint64_t AvailableSpace(const std::string& p) override {
        struct statvfs v {};
        if (::statvfs(Host(p).c_str(), &v) != 0) Fail("Device unavailable", p, errno);
        // Widened before multiplying to avoid 32-bit overflow. 1000 available blocks of 4096 bytes
        // give 4096000.
        return static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize;
    }
    std::unique_ptr<zd::InputFile> OpenRead(const std::string& p) override {
        // Opening a folder for reading succeeds on POSIX and would fail only at the first read.
        if (FolderExists(p)) Fail("Cannot open", p, EISDIR);
        const int fd = ::open(Host(p).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) Fail(errno == ENOENT ? "File not found" : "Cannot open", p, errno);
        return std::make_unique<HostInput>(fd, p);
    }
    std::unique_ptr<zd::OutputFile> OpenAppend(const std::string& p) override {
        fs::path host = Host(p);
        fs::path parent = host.parent_path();
        // A bare name such as "log.txt" has no parent part and means the current folder.
        if (parent.empty()) parent = ".";
        std::error_code ec;
        // A missing folder gives null while a failed open throws, so callers must test the result.
        if (!fs::is_directory(parent, ec)) return nullptr;
        const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0) Fail("Cannot open", p, errno);
        return std::make_unique<HostOutput>(fd);
    }
};
#endif

}  // namespace

std::unique_ptr<zd::FileSystem> MakeHostFileSystem() {
#ifdef _WIN32
    return std::make_unique<zd::Win32FileSystem>();
#else
    return std::make_unique<HostFileSystem>();
#endif
}

std::unique_ptr<zd::FileSystem> WithAlias(zd::FileSystem& inner, std::string alias, std::string target) {
    return std::make_unique<AliasFileSystem>(inner, std::move(alias), std::move(target));
}

// Adds the separator unconditionally: an empty folder would yield a path at the root, so pass "."
// for the current one.
std::string JoinPath(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

}  // namespace zdpack
