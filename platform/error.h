// Failures travel as zd::Error, which carries a description for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace zd {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& description) : std::runtime_error(description) {}
    const char* Description() const noexcept { return what(); }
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
