// Text between the ports' ANSI code page (Windows-1252) and UTF-8, the
// text of file names and terminals on POSIX hosts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zd {

// UTF-8 to Windows-1252; nothing when a character has no Windows-1252 form
// or the text is not UTF-8.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);
// Windows-1252 to UTF-8; the five codes the code page leaves unassigned
// become U+FFFD.
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace zd
