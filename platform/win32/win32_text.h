// The core's UTF-8 at the system's UTF-16 calls: every wide Win32 call of
// the adapters and the windows takes its text through Wide and gives its
// answers back through Narrow (platform/utf8.h does the work).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zd {

// UTF-8 to the system's UTF-16. Text that is not UTF-8 throws zd::Error
// that shows it (bad bytes as \xHH); nothing is guessed or replaced.
std::wstring Wide(std::string_view utf8);
// The system's UTF-16 to UTF-8. A surrogate without its partner becomes
// U+FFFD and `exact`, when given, says false.
std::string Narrow(std::wstring_view wide, bool* exact = nullptr);

// Asks a call that fills a buffer of UTF-16 characters and answers the count
// it wrote without the NUL when the answer fits, and otherwise the size it
// needs or the buffer's size (GetModuleFileNameW, GetSystemWindowsDirectoryW,
// GetFinalPathNameByHandleW), or 0 on failure; grows the buffer until the
// answer fits, however long. False on failure.
template <typename Call>
bool FillWide(std::wstring& out, Call call, DWORD first = MAX_PATH + 1) {
    out.assign(first, L'\0');
    for (int round = 0; round < 12; ++round) {
        const DWORD size = static_cast<DWORD>(out.size());
        const DWORD n = call(out.data(), size);
        if (n == 0) return false;
        if (n < size) {
            out.resize(n);
            return true;
        }
        out.assign(n > size ? static_cast<std::size_t>(n) + 1 : out.size() * 2, L'\0');
    }
    return false;
}

}  // namespace zd
