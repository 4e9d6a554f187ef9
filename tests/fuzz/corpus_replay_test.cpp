// Replays the committed fuzzing corpus through the fuzzer's entry function,
// without libFuzzer, as a regression test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "package/archive_writer.h"
#include "tests/fuzz/fuzz_entry.h"

namespace {

// Directory order is unspecified, so the paths are sorted to replay the seeds in the same order on
// each run.
std::vector<std::filesystem::path> Seeds() {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(ZD_FUZZ_CORPUS_DIR)) {
        if (e.is_regular_file()) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// RunExtractionInput aborts the process on a finding, so nothing is asserted after the call:
// returning is the pass.
TEST(FuzzCorpus, EverySeedRunsCleanly) {
    const auto seeds = Seeds();
    // Without a minimum, an empty corpus folder would let the loop pass without running anything.
    ASSERT_GE(seeds.size(), 8u) << "corpus folder " << ZD_FUZZ_CORPUS_DIR;
    for (const auto& path : seeds) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(data.empty());
        zd::fuzz::RunExtractionInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    }
}

TEST(FuzzCorpus, EveryModeOfAWholeArchiveRunsCleanly) {
    const std::string archive = zd::BuildArchiveBytes(zd::DemoLikeMembers());
    // The entry function reads five mode bits, so 0 to 31 covers every combination. Mode 9 (8 +
    // 1), for instance, puts old files in the destination and picks the second set code.
    for (int mode = 0; mode < 32; ++mode) {
        const std::string input = std::string(1, static_cast<char>(mode)) + archive;
        zd::fuzz::RunExtractionInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
}

}  // namespace
