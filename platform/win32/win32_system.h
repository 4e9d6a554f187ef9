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

// What the single-instance test found.
enum class LockState {
    Claimed,               // this copy holds the lock
    AnotherCopy,           // another copy of the setup holds it
    HeldByAnotherProgram,  // the lock exists but may not be opened: not a copy of the setup
    Undecided,             // the lock could not be made for another reason; the program runs
};

// The single-instance test: one copy of the setup on the whole machine,
// whoever started it in whichever session.
//
// The lock is a mutex in a private namespace whose boundary holds the
// Administrators: only an elevated administrator can make that namespace,
// so a standard user cannot create the lock first or deny access to it.
// Where the system offers no private namespaces (Wine), the mutex has a
// name in the global namespace instead.
class SingleInstance {
public:
    // The mutex's name in the global namespace, and in the private one.
    static constexpr wchar_t kMutexName[] = L"Global\\ZedozivuSuiteSetup.SingleInstance";
    static constexpr wchar_t kNamespaceAlias[] = L"ZedozivuSuiteSetup";
    static constexpr wchar_t kMutexLeaf[] = L"SingleInstance";

    // The program's lock: in the private namespace where it can be made,
    // else under kMutexName.
    SingleInstance();
    // Exactly the named mutex (tests).
    explicit SingleInstance(const wchar_t* name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    LockState State() const { return state_; }
    bool AnotherCopyRunning() const { return state_ == LockState::AnotherCopy; }
    // True when the lock lives in the private namespace.
    bool InPrivateNamespace() const { return namespace_ != nullptr; }

private:
    void Claim(HANDLE mutex, DWORD error);
    // Opens or creates the private namespace; false (nothing held) where
    // the system has none or will not make it.
    bool EnterPrivateNamespace();

    OwnedHandle mutex_;  // held until this object ends
    HANDLE namespace_ = nullptr;
    LockState state_ = LockState::Undecided;
};

// A known folder of the shell (SHGetKnownFolderPathW, any length) as
// UTF-8; nothing when the shell gives none.
std::optional<std::string> KnownFolderPath(const GUID& folder, DWORD flags = 0);

class Win32SystemInfo : public SystemInfo {
public:
    // pinnedBuild: the program was built with the digests of its
    // distribution's files (app/pins.h.in); test programs are not.
    explicit Win32SystemInfo(bool pinnedBuild = false) : pinnedBuild_(pinnedBuild) {}
    std::string SystemDirectory() override;
    std::optional<std::string> UserName() override;
    std::string SetupSourceFolder() override;
    std::string WindowsDirectory() override;
    std::string NativeSystemFolderSeen() override;
    std::optional<std::string> LocalAppDataFolder() override;
    std::string ProgramFilesFolder() override;
    DistributionPins PinnedDigests() override;

private:
    bool pinnedBuild_;
};

// How the adapter reads the two answers out of the system's buffers. The
// system call is a parameter so that every answer the system may give can
// be tried.
//
// Both are asked for in UTF-16 and answered in UTF-8; the counts are the
// system's, in UTF-16 units.
//
// The system directory is asked for in a buffer of 206 blanks and is the
// text in front of the NUL the call writes; a directory of 205 characters
// has its NUL in the buffer's last place. Without a NUL (none reported, or
// one too long for the buffer) the answer is empty.
constexpr std::uint32_t kSystemDirectoryBuffer = 206;
using SystemDirectoryCall = std::function<std::uint32_t(wchar_t* buffer, std::uint32_t size)>;
std::string ReadSystemDirectory(const SystemDirectoryCall& call);

// The user name is asked for in a buffer of 255 blanks. The length the
// call leaves is a signed count, NUL included: the name is that many
// characters less one (at most the buffer), and a count of zero or less
// means no name.
constexpr std::uint32_t kUserNameBuffer = 255;
using UserNameCall = std::function<bool(wchar_t* buffer, std::uint32_t* length)>;
std::optional<std::string> ReadUserName(const UserNameCall& call);

}  // namespace zd
