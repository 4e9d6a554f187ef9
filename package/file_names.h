// Plain file names: what the extraction accepts as a stored, temporary or
// final name, so that nothing it writes, deletes or moves can land outside
// its destination folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zd {

// Nothing when `name` is a plain file name; otherwise why it is not. Refused:
// the empty name, path separators, drive or stream colons, wildcard and
// other characters Windows forbids in names, control characters, "." and
// "..", a trailing dot or blank, and reserved device names (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, also with an extension).
std::optional<std::string> WhyNotPlainFileName(std::string_view name);

// True when every byte is a character of the ANSI code page (Windows-1252):
// no control characters and none of its five unassigned codes.
bool IsAnsiText(std::string_view text);

}  // namespace zd
