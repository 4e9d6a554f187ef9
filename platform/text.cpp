/*
 * Builds changed copies of short texts, leaving the caller's text as it was.
 */
#include "platform/text.h"

namespace zd {

std::string TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // Empty or all-blank text ends here; below, both searches are sure to find a character.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

}  // namespace zd
