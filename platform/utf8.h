// The one place where text changes form between the core's UTF-8 and the
// system's UTF-16 (the Win32 adapters go through platform/win32/win32_text.h,
// which calls these).
//
// Every std::string path and text of the core is UTF-8. Text that comes from
// outside (a file the program reads, a test, a tool's argument) may be
// anything: the conversions check it and never guess.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// The next code point of `text` at `at`, moving `at` past it; -1 for a byte
// that does not begin a well-formed UTF-8 sequence (overlong forms, encoded
// surrogates, code points above U+10FFFF, a cut sequence), and then `at`
// moves one byte on.
std::int32_t NextCodePoint(std::string_view text, std::size_t& at);
// Appends the UTF-8 form of a code point (a scalar value).
void AppendUtf8(std::string& out, std::uint32_t codePoint);

bool IsUtf8(std::string_view text);

// UTF-8 to UTF-16, appended to a string of any 16-bit unit (char16_t here,
// wchar_t in the Win32 adapters, so that no other string type is made for
// them); false, with `out` partly written, when the text is not UTF-8.
template <typename Unit>
bool AppendUtf16(std::string_view utf8, std::basic_string<Unit>& out) {
    static_assert(sizeof(Unit) == 2, "UTF-16 units");
    out.reserve(out.size() + utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const std::int32_t cp = NextCodePoint(utf8, at);
        if (cp < 0) return false;
        if (cp < 0x10000) {
            out.push_back(static_cast<Unit>(cp));
        } else {
            const auto v = static_cast<std::uint32_t>(cp) - 0x10000;
            out.push_back(static_cast<Unit>(0xD800 | (v >> 10)));
            out.push_back(static_cast<Unit>(0xDC00 | (v & 0x3FF)));
        }
    }
    return true;
}

// UTF-16 to UTF-8. A surrogate without its partner (Windows allows them in
// file names) becomes U+FFFD, and `exact`, when given, says false.
template <typename Unit>
std::string Utf16ToUtf8As(std::basic_string_view<Unit> utf16, bool* exact = nullptr) {
    static_assert(sizeof(Unit) == 2, "UTF-16 units");
    std::string out;
    out.reserve(utf16.size());
    bool whole = true;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const auto u = static_cast<std::uint32_t>(static_cast<std::uint16_t>(utf16[i]));
        const auto next = i + 1 < utf16.size() ? static_cast<std::uint32_t>(static_cast<std::uint16_t>(utf16[i + 1])) : 0;
        if (u >= 0xD800 && u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
            whole = false;
        } else {
            AppendUtf8(out, u);
        }
    }
    if (exact) *exact = whole;
    return out;
}

// UTF-8 to UTF-16; nothing when the text is not UTF-8.
inline std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    if (!AppendUtf16(utf8, out)) return std::nullopt;
    return out;
}
inline std::string Utf16ToUtf8(std::u16string_view utf16, bool* exact = nullptr) {
    return Utf16ToUtf8As<char16_t>(utf16, exact);
}

// Text for a message: the UTF-8 as it is, each byte that is not UTF-8 as
// \xHH, so that a message about bad text can show it.
std::string ShownBytes(std::string_view text);

}  // namespace zd
