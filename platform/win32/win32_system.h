// The clock and system-information ports over the Win32 API.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ports.h"
#include "platform/win32/win32_scoped.h"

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
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool AnotherCopyRunning() const { return another_; }

private:
    OwnedHandle mutex_;  // held until this object ends
    bool another_ = false;
};

class Win32SystemInfo : public SystemInfo {
public:
    std::string SystemDirectory() override;
    std::optional<std::string> UserName() override;
    std::string SetupSourceFolder() override;
};

// How the adapter reads the two answers out of the system's buffers. The
// system call is a parameter so that every answer the system may give can
// be tried.
//
// The system directory is asked for in a buffer of 206 blanks and is the
// text in front of the NUL the call writes; a directory of 205 characters
// has its NUL in the buffer's last place. Without a NUL (none reported, or
// one too long for the buffer) the answer is empty.
constexpr std::uint32_t kSystemDirectoryBuffer = 206;
using SystemDirectoryCall = std::function<std::uint32_t(char* buffer, std::uint32_t size)>;
std::string ReadSystemDirectory(const SystemDirectoryCall& call);

// The user name is asked for in a buffer of 255 blanks. The length the
// call leaves is a signed count, NUL included: the name is that many
// characters less one (at most the buffer), and a count of zero or less
// means no name.
constexpr std::uint32_t kUserNameBuffer = 255;
using UserNameCall = std::function<bool(char* buffer, std::uint32_t* length)>;
std::optional<std::string> ReadUserName(const UserNameCall& call);

}  // namespace zd
