// One fuzzing input for the extraction: the first byte chooses the set code
// and the state of the destination, the rest is the package archive.
//   bits 0-1: 0 -> 5327, 1 -> 7492, 2 -> 3815, 3 -> an unknown code (0)
//   bit 2:    the destination folder does not exist
//   bit 3:    the destination holds old files (one read-only, one final name)
//   bit 4:    every member (the package tool's extract --all) instead of a set
// The archive is checked first as the package tool's verify does; when the
// check finds nothing, extracting a known set into an existing folder must
// succeed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zd::fuzz {

// Runs the check and the extraction on the input in a scratch folder. Aborts
// (a finding) when anything but a zd::Error escapes, when a file appears
// outside the destination folder, or when the check passed an archive whose
// extraction failed.
void RunExtractionInput(const std::uint8_t* data, std::size_t size);

}  // namespace zd::fuzz
