// One fuzzing input for the extraction: the first byte chooses the set code
// and the state of the destination, the rest is the package archive.
//   bits 0-1: 0 -> 5327, 1 -> 7492, 2 -> 3815, 3 -> an unknown code (0)
//   bit 2:    the destination folder does not exist
//   bit 3:    the destination holds old files (one read-only, one final name)
#pragma once

#include <cstddef>
#include <cstdint>

namespace zd::fuzz {

// Runs ExtractFileSet on the input in a scratch folder. Aborts (a finding)
// when anything but a zd::Error escapes or when a file appears outside the
// destination folder.
void RunExtractionInput(const std::uint8_t* data, std::size_t size);

}  // namespace zd::fuzz
