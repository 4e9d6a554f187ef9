// The package archive: one extraction operation that writes the members of a
// file set into a destination folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ports.h"

namespace zd {

// Extracts file set `setCode` from <setup source folder>\files\diDA.GZ into
// `destination` (no trailing separator). Yields to the event loop through
// ports.ui while it works. Throws zd::Error on failure.
void ExtractFileSet(Ports& ports, std::int16_t setCode, const std::string& destination);

}  // namespace zd
