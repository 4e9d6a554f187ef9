/*
 * Decodes, encodes and checks UTF-8. NextCodePoint holds the rules of validity, and both the check
 * and the printable form walk a text through it, so they agree on what is malformed. Each call
 * moves the position forward, which is what ends their loops.
 */
#include "platform/utf8.h"

namespace zd {

// The caller must keep `at` below s.size(). On failure it returns -1 and moves on one byte only,
// so a valid character right after a bad byte is still found.
std::int32_t NextCodePoint(std::string_view s, std::size_t& at) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) {
        ++at;
        return c;
    }
    int extra = 0;
    std::uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
    } else {
        ++at;  // a continuation byte, an overlong lead (C0, C1) or F5..FF
        return -1;
    }
    // Compares the bytes left, lead included, so a truncated sequence is never read past its end.
    if (s.size() - at <= static_cast<std::size_t>(extra)) {
        ++at;
        return -1;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto d = static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
        if ((d & 0xC0) != 0x80) {
            ++at;
            return -1;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr std::uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    // Catches what the lead byte alone cannot: E0 80 80 is overlong, ED A0 80 gives the surrogate
    // 0xD800, and F4 90 80 80 gives 0x110000.
    if (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++at;
        return -1;
    }
    at += static_cast<std::size_t>(extra) + 1;
    return static_cast<std::int32_t>(cp);
}

// Does not check the value; surrogates are encoded like any other. 0x1F600 becomes F0 9F 98 80.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (NextCodePoint(text, at) < 0) return false;
    }
    return true;
}

std::string ShownBytes(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        if (NextCodePoint(text, at) >= 0) {
            out.append(text.substr(from, at - from));
        } else {
            // Only the byte at `from` is shown, matching the single step taken on failure: FF
            // comes out as \xFF.
            const auto c = static_cast<unsigned char>(text[from]);
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace zd
