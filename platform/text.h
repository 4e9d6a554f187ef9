// Text helpers shared by the core. Texts are UTF-8 (platform/utf8.h); these
// helpers touch only ASCII bytes, which UTF-8 never uses inside a longer
// character.
#pragma once

#include <string>
#include <string_view>

namespace zd {

// Removes leading and trailing blanks (spaces only, as the user's typing and
// the archive's padding produce them).
std::string TrimBlanks(std::string_view text);

// Lower-cases ASCII letters and leaves every other byte alone.
std::string LowerAscii(std::string_view text);

// A double-quote character around text: "text".
std::string Quoted(std::string_view text);

}  // namespace zd
