/*
 * Decides whether a distribution file may be used, by comparing its SHA-256 with a digest carried
 * in the program. A caller first gets the digest from one of the two Required...Pin functions,
 * then passes it to CheckPinnedFile with the opened file. An empty digest means no check is
 * wanted, so the caller has to skip CheckPinnedFile, which would throw on it.
 */
#include "package/pins.h"

#include <vector>

#include "package/sha256.h"
#include "platform/error.h"

namespace zd {

std::string NotTheReleasedFileText(const std::string& path) {
    return "The file '" + path +
           "' is not the one this setup was released with (its SHA-256 checksum differs), so it was not used and "
           "nothing was changed. Get the setup again from its publisher.";
}

std::string PinUnreadableText(const std::string& path) {
    return "This setup was released with checksums of its files, but the one for '" + path +
           "' cannot be read, so the file was not used and nothing was changed. Get the setup again from its "
           "publisher.";
}

namespace {

// Catches only an empty digest; malformed text is returned as it is and fails later in
// CheckPinnedFile.
std::string Required(bool pinnedBuild, const std::string& pin, const std::string& path) {
    if (pinnedBuild && pin.empty()) throw Error(PinUnreadableText(path));
    return pin;
}

}  // namespace

std::string RequiredArchivePin(SystemInfo& system, const std::string& path) {
    const DistributionPins pins = system.PinnedDigests();
    return Required(pins.pinnedBuild, pins.archive, path);
}

std::string RequiredPrerequisitePin(SystemInfo& system, const std::string& path) {
    const DistributionPins pins = system.PinnedDigests();
    return Required(pins.pinnedBuild, pins.prerequisite, path);
}

void CheckPinnedFile(InputFile& in, const std::string& pinnedHex, const std::string& shownPath,
                     UserInterface* yieldTo) {
    // Decoded before any reading, so a malformed digest fails at once.
    const auto pinned = DigestFromHex(pinnedHex);
    if (!pinned) throw Error("The checksum this setup carries for '" + shownPath + "' is damaged.");
    Sha256 hash;
    std::vector<std::uint8_t> block(1 << 16);
    std::int64_t at = 0;
    for (;;) {
        const std::size_t got = in.ReadAt(at, block.data(), block.size());
        hash.Update(block.data(), got);
        at += static_cast<std::int64_t>(got);
        if (yieldTo) yieldTo->LetWindowsUpdate();
        // A short block marks the end: 70000 bytes come as 65536 and 4464, while exactly 65536
        // bytes need a second read that returns 0.
        if (got < block.size()) break;
    }
    if (hash.Finish() != *pinned) throw Error(NotTheReleasedFileText(shownPath));
}

}  // namespace zd
