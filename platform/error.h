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

}  // namespace zd
