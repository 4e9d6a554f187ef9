// Failures travel as zd::Error, which carries a description for the user.
#pragma once

#include <exception>
#include <string>

namespace zd {

// Derived from std::exception alone: std::runtime_error would bring the
// runtime's whole standard exception classes and their reference-counted
// string into the shipped program (docs/performance.md).
class Error : public std::exception {
public:
    explicit Error(const std::string& description) : description_(description) {}
    const char* what() const noexcept override { return description_.c_str(); }
    const char* Description() const noexcept { return what(); }

private:
    std::string description_;
};

// A folder another program holds with the right to write in it or to
// delete or rename it (its opening met a sharing violation): the setup does
// not work in it. The description is the adapter's; the jobs say it in
// their own words (texts::FolderInUseText).
class FolderInUse : public Error {
public:
    explicit FolderInUse(const std::string& path)
        : Error("The folder '" + path + "' is held by another program"), path_(path) {}
    const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
};

// A link (a symbolic link, a junction, a volume mount point or any other
// reparse point) met where the setup opens a folder, at its name or on the
// way to it: refused, never followed.
class LinkRefused : public Error {
public:
    using Error::Error;
};

// The words that open the description of a failure of one kind, as the
// user reads them in the setup's failure messages.
inline constexpr char kFileNotFound[] = "File not found";
inline constexpr char kPathNotFound[] = "Path not found";
inline constexpr char kPermissionDenied[] = "Permission denied";
inline constexpr char kFileAlreadyExists[] = "File already exists";
inline constexpr char kDeviceUnavailable[] = "Device unavailable";
inline constexpr char kInvalidCall[] = "Invalid procedure call or argument";

}  // namespace zd
