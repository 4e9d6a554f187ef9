#include "package/file_names.h"

#include "platform/text.h"

namespace zd {
namespace {

bool IsUnassigned(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

}  // namespace

std::optional<std::string> WhyNotPlainFileName(std::string_view name) {
    if (name.empty()) return "the name is empty";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return "the name holds a control character";
        if (IsUnassigned(c)) return "the name holds a code the ANSI code page leaves unassigned";
        if (c == '\\' || c == '/') return "the name holds a path separator";
        if (c == ':') return "the name holds a drive or stream colon";
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') {
            return std::string("the name holds the character '") + ch + "'";
        }
    }
    if (name == "." || name == "..") return "the name is a folder reference";
    if (name.back() == '.' || name.back() == ' ') return "the name ends in a dot or a blank";
    if (name.front() == ' ') return "the name begins with a blank";
    // Device names count with any extension and with blanks before it.
    std::string base = LowerAscii(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const auto d : kDevices) {
        if (base == d) return "the name is a reserved device name";
    }
    if (base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9') {
        return "the name is a reserved device name";
    }
    // Superscript digits count too on current Windows.
    if (base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
        (base[3] == '\xB9' || base[3] == '\xB2' || base[3] == '\xB3')) {
        return "the name is a reserved device name";
    }
    return std::nullopt;
}

bool IsAnsiText(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || IsUnassigned(c)) return false;
    }
    return true;
}

std::string FileNameKey(std::string_view name) {
    std::string out(name);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'a' && c <= 'z') {
            ch = static_cast<char>(c - 0x20);
        } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
            ch = static_cast<char>(c - 0x20);  // à-þ to À-Þ (not ÷)
        } else if (c == 0x9A || c == 0x9C || c == 0x9E) {
            ch = static_cast<char>(c - 0x10);  // š œ ž to Š Œ Ž
        } else if (c == 0xFF) {
            ch = static_cast<char>(0x9F);  // ÿ to Ÿ
        }
    }
    return out;
}

std::string ShownName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || IsUnassigned(c)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

}  // namespace zd
