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
    const HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
    const DWORD err = GetLastError();
    if (!mutex) {
        // Any other failure leaves the test undecided, and the program runs.
        another_ = err == ERROR_ACCESS_DENIED;
        return;
    }
    if (err == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        another_ = true;
        return;
    }
    mutex_ = mutex;
}

SingleInstance::~SingleInstance() {
    if (mutex_) CloseHandle(static_cast<HANDLE>(mutex_));
}

std::uint32_t Win32SystemInfo::GetSystemDirectoryRaw(char* buffer, std::uint32_t size) {
    return GetSystemDirectoryA(buffer, size);
}

bool Win32SystemInfo::GetUserNameRaw(char* buffer, std::uint32_t* length) {
    DWORD len = *length;
    const BOOL ok = GetUserNameA(buffer, &len);
    *length = len;
    return ok != FALSE;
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
