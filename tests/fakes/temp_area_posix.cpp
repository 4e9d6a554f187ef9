/*
 * Builds a throwaway directory on the POSIX host in which the adapter's Windows paths live, with
 * drive C: as an ordinary subdirectory. Helpers take Windows paths, let Host() translate them
 * through the adapter under test, and then call the C++ library or the system directly, so that
 * what they arrange or observe doesn't depend on the adapter's own file operations. SetReadOnly is
 * the exception and uses the adapter. The constructor has to fill fs_ before any helper runs,
 * because the translation goes through it.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/error.h"
#include "platform/posix/posix_filesystem.h"
#include "tests/fakes/temp_area.h"

namespace fs = std::filesystem;

namespace zd::test {

TempArea::TempArea() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string, and tmpl holds the
    // real name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "zdtest-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw Error("mkdtemp failed");
    host_ = tmpl;
    // With host_ as /tmp/zdtest-Ab12Cd, C:\area is the directory /tmp/zdtest-Ab12Cd/C/area.
    fs::create_directories(fs::path(host_) / "C" / "area");
    fs_ = std::make_unique<PosixFileSystem>(host_);
    folder_ = "C:\\area";
}

TempArea::~TempArea() {
    // Errors are collected here because an exception must not leave a destructor.
    std::error_code ec;
    // Give write bits back so that removal works for read-only content.
    for (auto it = fs::recursive_directory_iterator(host_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        ::chmod(it->path().c_str(), 0777);
    }
    fs::remove_all(host_, ec);
}

// The cast holds because the constructor puts nothing but a PosixFileSystem into fs_.
static fs::path Host(FileSystem& f, const std::string& p) { return static_cast<PosixFileSystem&>(f).HostPath(p); }

void TempArea::WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(Host(*fs_, path), std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw Error("cannot write " + path);
}

std::string TempArea::ReadFile(const std::string& path) {
    std::ifstream in(Host(*fs_, path), std::ios::binary);
    if (!in) throw Error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void TempArea::MakeFolder(const std::string& path) { fs::create_directories(Host(*fs_, path)); }

void TempArea::SetReadOnly(const std::string& path) { static_cast<PosixFileSystem&>(*fs_).SetReadOnly(path); }

bool TempArea::IsReadOnly(const std::string& path) {
    struct stat st {};
    // A name that can't be looked up counts as writable; stat follows links, so a link answers for
    // its target.
    if (::stat(Host(*fs_, path).c_str(), &st) != 0) return false;
    return (st.st_mode & S_IWUSR) == 0;
}

bool TempArea::MakeLink(const std::string& link, const std::string& target) {
    // The link stores the target's translated host path, since a Windows path would mean nothing
    // to the host.
    return ::symlink(Host(*fs_, target).c_str(), Host(*fs_, link).c_str()) == 0;
}

bool TempArea::MakePipe(const std::string& path) { return ::mkfifo(Host(*fs_, path).c_str(), 0666) == 0; }

bool TempArea::IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(Host(*fs_, path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::shared_ptr<void> TempArea::HoldAsAnotherProgram(const std::string&) { return nullptr; }

void TempArea::RemoveLink(const std::string& link) { ::unlink(Host(*fs_, link).c_str()); }

bool TempArea::MoveAround(const std::string& from, const std::string& to) {
    return ::rename(Host(*fs_, from).c_str(), Host(*fs_, to).c_str()) == 0;
}

bool TempArea::MakeHardLink(const std::string& link, const std::string& target) {
    return ::link(Host(*fs_, target).c_str(), Host(*fs_, link).c_str()) == 0;
}

std::vector<std::string> TempArea::List(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Host(*fs_, folder))) {
        // is_directory follows links, so a link to a folder gets the backslash too.
        out.push_back(e.path().filename().string() + (e.is_directory() ? "\\" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void TempArea::OpenToEveryone(const std::string& path) {
    struct stat st {};
    // chmod would follow a link and change its target, so links are refused first.
    if (::lstat(Host(*fs_, path).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) throw Error("cannot open " + path);
    ::chmod(Host(*fs_, path).c_str(), S_ISDIR(st.st_mode) ? 0777 : 0666);
}

bool TempArea::OthersMayWrite(const std::string& path) {
    struct stat st {};
    if (::lstat(Host(*fs_, path).c_str(), &st) != 0) throw Error("cannot look at " + path);
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string TempArea::SecurityOf(const std::string& path) {
    struct stat st {};
    if (::lstat(Host(*fs_, path).c_str(), &st) != 0) throw Error("cannot look at " + path);
    std::ostringstream s;
    // The mask drops the file type bits, and std::oct comes after the owner so that the number
    // stays decimal: "owner 1000 mode 644".
    s << "owner " << st.st_uid << " mode " << std::oct << (st.st_mode & 07777);
    return s.str();
}

}  // namespace zd::test
