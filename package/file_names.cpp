#include "package/file_names.h"

#include <cstdint>

#include "platform/text.h"
#include "platform/utf8.h"

namespace zd {
namespace {

// The codes Windows-1252 leaves unassigned, as the archive's names bring
// them in (platform/windows_1252.h): the C1 controls of the same number.
bool IsUnassigned(std::int32_t cp) { return cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D; }

bool IsControl(std::int32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// The upper-case letter the file system compares a letter as, for the
// letters of Windows-1252 (the archive's names); other characters stay.
std::int32_t UpperForKey(std::int32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 0x20;
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;  // à-þ to À-Þ (not ÷)
    switch (cp) {
        case 0x0161: return 0x0160;  // š Š
        case 0x0153: return 0x0152;  // œ Œ
        case 0x017E: return 0x017D;  // ž Ž
        case 0x00FF: return 0x0178;  // ÿ Ÿ
        default: return cp;
    }
}

}  // namespace

std::optional<std::string> WhyNotPlainFileName(std::string_view name) {
    if (name.empty()) return "the name is empty";
    for (std::size_t at = 0; at < name.size();) {
        const std::int32_t cp = NextCodePoint(name, at);
        if (cp < 0) return "the name is not UTF-8 text";
        if (IsUnassigned(cp)) return "the name holds a code the ANSI code page leaves unassigned";
        if (IsControl(cp)) return "the name holds a control character";
        if (cp == '\\' || cp == '/') return "the name holds a path separator";
        if (cp == ':') return "the name holds a drive or stream colon";
        if (cp == '<' || cp == '>' || cp == '"' || cp == '|' || cp == '?' || cp == '*') {
            return std::string("the name holds the character '") + static_cast<char>(cp) + "'";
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
    if (base.size() == 5 && (base.starts_with("com") || base.starts_with("lpt"))) {
        const std::string_view digit = std::string_view(base).substr(3);
        if (digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3") return "the name is a reserved device name";
    }
    return std::nullopt;
}

std::string FileNameKey(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t from = at;
        const std::int32_t cp = NextCodePoint(name, at);
        if (cp < 0) {
            out += name[from];  // a byte that is not UTF-8 stays itself
        } else {
            AppendUtf8(out, static_cast<std::uint32_t>(UpperForKey(cp)));
        }
    }
    return out;
}

std::string ShownName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t from = at;
        const std::int32_t cp = NextCodePoint(name, at);
        // A byte that is not UTF-8 and a control character (C1 included,
        // and with it the unassigned codes) show as the number they carry.
        const int shown = cp < 0 ? static_cast<unsigned char>(name[from]) : IsControl(cp) ? cp : -1;
        if (shown >= 0) {
            out += "\\x";
            out += kHex[shown >> 4];
            out += kHex[shown & 15];
        } else if (cp == '\\') {
            out += "\\\\";
        } else {
            out.append(name.substr(from, at - from));
        }
    }
    out += '"';
    return out;
}

}  // namespace zd
