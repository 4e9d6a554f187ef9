// Names between the host's text and the archive's ANSI code page
// (Windows-1252). Natively host names are UTF-8; on Windows the narrow API
// already speaks the ANSI code page and the conversions are identity.
#pragma once

#include <optional>
#include <string>

namespace zdpack {

// UTF-8 to Windows-1252; nothing when a character has no Windows-1252 form.
std::optional<std::string> Utf8ToAnsi(const std::string& utf8);
// Windows-1252 to UTF-8 (for printing); unassigned codes become U+FFFD.
std::string AnsiToUtf8(const std::string& ansi);

// Host text (UTF-8 natively, ANSI on Windows) to ANSI and back.
std::optional<std::string> HostToAnsi(const std::string& host);
std::string AnsiToHost(const std::string& ansi);

}  // namespace zdpack
