// SHA-256 (FIPS 180-4), portable: the program checks the files of its
// distribution with it, and the tools and tests on any host use the same
// code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256() { Reset(); }
    void Reset();
    void Update(const void* data, std::size_t size);
    // The digest of everything given since the last Reset; the object is
    // reset afterwards.
    Sha256Digest Finish();

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes
};

Sha256Digest Sha256Of(std::string_view data);

// 64 lower-case hexadecimal digits.
std::string ToHex(const Sha256Digest& digest);
// The digest of 64 hexadecimal digits (either case); nothing for any other
// text.
std::optional<Sha256Digest> DigestFromHex(std::string_view hex);

}  // namespace zd
