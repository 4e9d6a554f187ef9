// Plain file names: what the extraction accepts as a stored, temporary or
// final name, so that nothing it writes, deletes or moves can land outside
// its destination folder. Names are UTF-8, as every text of the core; the
// archive's stored names come in from Windows-1252 (archive_format.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zd {

// Nothing when `name` is a plain file name; otherwise why it is not. Refused:
// the empty name, path separators, drive or stream colons, wildcard and
// other characters Windows forbids in names, control characters (C1 too),
// the five codes Windows-1252 leaves unassigned (U+0081, U+008D, U+008F,
// U+0090, U+009D), text that is not UTF-8, "." and "..", a leading or
// trailing blank, a trailing dot, and reserved device names (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, also with an extension).
std::optional<std::string> WhyNotPlainFileName(std::string_view name);

// The form in which Windows compares file names: two names that give the
// same key name one file. The letters of Windows-1252, the archive's code
// page, are upper-cased as the file system does ("é" and "É", "ÿ" and "Ÿ"
// are one name); other characters stay as they are.
std::string FileNameKey(std::string_view name);

// A stored name as messages show it: in double quotes, each control
// character (C1 and the unassigned codes included) and each byte that is
// not UTF-8 as \xHH and a backslash as \\, so that a
// hostile name can neither break the message's line nor reach a terminal
// as an escape sequence.
std::string ShownName(std::string_view name);

}  // namespace zd
