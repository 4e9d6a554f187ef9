// libFuzzer entry: arbitrary archives and set codes through the extraction.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zd::fuzz::RunExtractionInput(data, size);
    return 0;
}
