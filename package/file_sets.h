// The file sets: which archive members one extraction writes into one
// folder, and the renames that follow. Constant tables in table order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zd {

// The set codes the callers use.
inline constexpr std::int16_t kSetProductFiles = 5327;   // product folder, install and repair first
inline constexpr std::int16_t kSetProductPrograms = 7492;  // product folder, completion and repair
inline constexpr std::int16_t kSetX86Files = 3815;       // x86 folder, after 7492
inline constexpr std::int16_t kAllSetCodes[] = {kSetProductFiles, kSetProductPrograms, kSetX86Files};

struct FileSetRow {
    std::string_view memberName;  // selects every entry whose stored name contains it, any letter case
    std::string_view tempName;    // empty: written under the stored name
    std::string_view finalName;   // empty: no rename; else the temporary file is moved here
};

// The rows of a set in table order, or nullptr when the code names no set.
const std::span<const FileSetRow>* FileSetRows(std::int16_t setCode);

}  // namespace zd
