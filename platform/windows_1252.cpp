/*
 * Converts text between UTF-8 and single bytes through one 32-entry table, indexed in one
 * direction and searched by value in the other. Outside 0x80..0x9F, byte and code point are the
 * same number.
 */
#include "platform/windows_1252.h"

#include <cstdint>

#include "platform/utf8.h"

namespace zd {
namespace {

// Code points of 0x80..0x9F in Windows-1252; the unassigned codes stand for
// themselves.
constexpr std::uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::optional<std::string> Utf8ToAnsi(std::string_view s) {
    std::string out;
    for (std::size_t at = 0; at < s.size();) {
        const std::int32_t cp = NextCodePoint(s, at);
        // One bad sequence discards the whole result, so a caller never gets a partly converted
        // name.
        if (cp < 0) return std::nullopt;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        // U+20AC matches at k = 0 and becomes byte 0x80; U+0080 is not in the table, so it is
        // refused.
        bool found = false;
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] == cp) {
                out += static_cast<char>(0x80 + k);
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return out;
}

std::string AnsiToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        // Where char is signed, bytes from 0x80 up would be negative and miss the range test
        // below.
        const auto c = static_cast<unsigned char>(ch);
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
    }
    return out;
}

}  // namespace zd
