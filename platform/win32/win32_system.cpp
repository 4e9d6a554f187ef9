#include "platform/win32/win32_system.h"

#include <windows.h>

#include <vector>

namespace zd {

int Win32Clock::SecondOfMinute() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t.wSecond;
}

std::int64_t Win32Clock::MonotonicMs() { return static_cast<std::int64_t>(GetTickCount64()); }

void Win32Clock::Sleep(std::uint32_t ms) { ::Sleep(ms); }

SingleInstance::SingleInstance(const char* name) {
    OwnedHandle mutex(CreateMutexA(nullptr, TRUE, name));
    const DWORD err = GetLastError();
    if (!mutex) {
        // Any other failure leaves the test undecided, and the program runs.
        another_ = err == ERROR_ACCESS_DENIED;
        return;
    }
    if (err == ERROR_ALREADY_EXISTS) {
        another_ = true;  // the mutex closes again at once
        return;
    }
    mutex_ = std::move(mutex);
}

std::string ReadSystemDirectory(const SystemDirectoryCall& call) {
    std::string buffer(kSystemDirectoryBuffer, ' ');
    call(buffer.data(), kSystemDirectoryBuffer);
    const auto nul = buffer.find('\0');
    return nul == std::string::npos ? std::string() : buffer.substr(0, nul);
}

std::optional<std::string> ReadUserName(const UserNameCall& call) {
    std::string buffer(kUserNameBuffer, ' ');
    std::uint32_t length = kUserNameBuffer;
    call(buffer.data(), &length);
    const std::int32_t count = static_cast<std::int32_t>(length);
    if (count <= 0) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(count - 1);
    return buffer.substr(0, n < buffer.size() ? n : buffer.size());
}

std::string Win32SystemInfo::SystemDirectory() {
    return ReadSystemDirectory([](char* buffer, std::uint32_t size) { return GetSystemDirectoryA(buffer, size); });
}

std::optional<std::string> Win32SystemInfo::UserName() {
    return ReadUserName([](char* buffer, std::uint32_t* length) {
        DWORD len = *length;
        const BOOL ok = GetUserNameA(buffer, &len);
        *length = len;
        return ok != FALSE;
    });
}

std::string Win32SystemInfo::SetupSourceFolder() {
    std::vector<char> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            std::string path(buf.data(), n);
            const auto slash = path.find_last_of("\\/");
            return slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace zd
