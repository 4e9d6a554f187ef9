// Windows-1252, the code page of the package archive's stored names (the
// archive's format defines its names as bytes of this code page, whatever
// the machine's ANSI code page is), and UTF-8, the core's text.
//
// The table is the system's own for code page 1252: the five codes the
// code page leaves unassigned (81, 8D, 8F, 90, 9D) stand for the C1 control
// characters of the same number, both ways, so every byte has a character
// and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zd {

// UTF-8 to Windows-1252; nothing when a character has no Windows-1252 form
// or the text is not UTF-8.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);
// Windows-1252 to UTF-8, every byte one character.
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace zd
