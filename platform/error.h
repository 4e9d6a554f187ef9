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

// The words that open the description of a failure of one kind, as the
// user reads them in the setup's failure messages.
inline constexpr char kFileNotFound[] = "File not found";
inline constexpr char kPathNotFound[] = "Path not found";
inline constexpr char kPermissionDenied[] = "Permission denied";
inline constexpr char kFileAlreadyExists[] = "File already exists";
inline constexpr char kDeviceUnavailable[] = "Device unavailable";
inline constexpr char kInvalidCall[] = "Invalid procedure call or argument";

}  // namespace zd
