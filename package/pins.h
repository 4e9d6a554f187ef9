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

// Reads the whole file from its start through this very handle (ReadAt: the
// sequential position stays where it was) and compares its SHA-256 with the
// pinned one. Throws zd::Error, naming `shownPath`, when it differs or the
// pin is no digest. Yields to `yieldTo` per block when given.
void CheckPinnedFile(InputFile& in, const std::string& pinnedHex, const std::string& shownPath,
                     UserInterface* yieldTo = nullptr);

// <setup source folder>\files\diDA.GZ
std::string DistributionArchivePath(SystemInfo& system);

// Opens the package archive and, when the program carries its digest,
// checks it through that handle. The caller holds the file open for as long
// as it reads the archive: the adapter shares it for reading only, so that
// nobody changes or replaces it meanwhile.
std::unique_ptr<InputFile> OpenCheckedArchive(Ports& ports);

// Before a job changes anything: when the program carries the archive's
// digest, the archive is checked (without yielding: the job's window may
// still take clicks) and refused with NotTheReleasedFileText. A build
// without the digest does nothing here.
void CheckArchiveBeforeChanges(Ports& ports);

}  // namespace zd
