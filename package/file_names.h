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
// other characters Windows forbids in names, control characters, the five
// codes the ANSI code page leaves unassigned, "." and "..", a leading or
// trailing blank, a trailing dot, and reserved device names (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, also with an extension).
std::optional<std::string> WhyNotPlainFileName(std::string_view name);

// The form in which Windows compares file names: two names that give the
// same key name one file. Letters of the ANSI code page are upper-cased as
// the file system does ("é" and "É", "ÿ" and "Ÿ" are one name).
std::string FileNameKey(std::string_view name);

// A stored name as messages show it: in double quotes, each control
// character and unassigned code as \xHH and a backslash as \\, so that a
// hostile name can neither break the message's line nor reach a terminal
// as an escape sequence.
std::string ShownName(std::string_view name);

// True when every byte is a character of the ANSI code page (Windows-1252):
// no control characters and none of its five unassigned codes.
bool IsAnsiText(std::string_view text);

}  // namespace zd
