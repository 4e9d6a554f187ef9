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

// The single-instance test: one copy of the setup on the whole machine,
// whoever started it in whichever session.
class SingleInstance {
public:
    // The mutex's name in the global namespace.
    static constexpr char kMutexName[] = "Global\\ZedozivuSuiteSetup.SingleInstance";

    // Claims the named mutex. Another copy is running when the mutex
    // already exists, and also when it exists but cannot be opened (a copy
    // in another session, under another account, owns it).
    explicit SingleInstance(const char* name = kMutexName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool AnotherCopyRunning() const { return another_; }

private:
    void* mutex_ = nullptr;  // held until this object ends
    bool another_ = false;
};

class Win32SystemInfo : public SystemInfo {
public:
    std::uint32_t GetSystemDirectoryRaw(char* buffer, std::uint32_t size) override;
    bool GetUserNameRaw(char* buffer, std::uint32_t* length) override;
    std::string SetupSourceFolder() override;
};

}  // namespace zd
