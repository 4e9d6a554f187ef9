// The clock and system-information ports over the Win32 API.
#pragma once

#include "platform/ports.h"

namespace zd {

class Win32Clock : public Clock {
public:
    int SecondOfMinute() override;
    std::int64_t MonotonicMs() override;
    void Sleep(std::uint32_t ms) override;
};

class Win32SystemInfo : public SystemInfo {
public:
    std::uint32_t GetSystemDirectoryRaw(char* buffer, std::uint32_t size) override;
    bool GetUserNameRaw(char* buffer, std::uint32_t* length) override;
    std::string SetupSourceFolder() override;
};

}  // namespace zd
