// The files of the distribution folder checked against the digests that the
// release wrote into the program (SystemInfo::PinnedDigests). A build
// without them checks nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/ports.h"

namespace zd {

// What the user reads when a pinned file is not the released one.
std::string NotTheReleasedFileText(const std::string& path);
// What the user reads when a build made with digests cannot read the one of
// a file.
std::string PinUnreadableText(const std::string& path);

// The digest that `path` (files\diDA.GZ or files\setup.exe) must have: empty
// for a build without digests, which checks nothing. A build made with them
// that cannot read this one throws zd::Error (PinUnreadableText): it refuses
// rather than checking nothing.
std::string RequiredArchivePin(SystemInfo& system, const std::string& path);
std::string RequiredPrerequisitePin(SystemInfo& system, const std::string& path);

// Reads the whole file from its start through this very handle (ReadAt: the
// sequential position stays where it was) and compares its SHA-256 with the
// pinned one. Throws zd::Error, naming `shownPath`, when it differs or the
// pin is no digest. Yields to `yieldTo` per block when given.
void CheckPinnedFile(InputFile& in, const std::string& pinnedHex, const std::string& shownPath,
                     UserInterface* yieldTo = nullptr);

}  // namespace zd
