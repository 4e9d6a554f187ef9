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

// UTF-8 to UTF-16; nothing when the text is not UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);
// UTF-16 to UTF-8. A surrogate without its partner (Windows allows them in
// file names) becomes U+FFFD, and `exact`, when given, says false.
std::string Utf16ToUtf8(std::u16string_view utf16, bool* exact = nullptr);

// Text for a message: the UTF-8 as it is, each byte that is not UTF-8 as
// \xHH, so that a message about bad text can show it.
std::string ShownBytes(std::string_view text);

}  // namespace zd
