/*
 * Builds a temporary setup area and makes archives for it whose content depends only on member
 * names and sizes. Tests write an archive, perhaps with a directory record altered in memory
 * first, and extract it. Comparing snapshots taken before and after shows what changed on disk.
 */
#include "tests/package/package_test_support.h"

#include <cstring>

namespace zd::test {

PackageEnv::PackageEnv()
    : shell({}),
      ports{area.Fs(), shell, processes, system, ui, clock} {
    area.MakeFolder(area.Path("dist\\files"));
    area.MakeFolder(Dest());
    system.sourceFolder = area.Path("dist");
}

void PackageEnv::WriteArchive(const std::vector<ArchiveMember>& members) {
    zd::WriteArchive(area.Fs(), ArchivePath(), members);
}

std::map<std::string, std::string> PackageEnv::Snapshot() {
    std::map<std::string, std::string> out;
    std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& folder,
                                                                         const std::string& rel) {
        for (const auto& name : area.List(folder)) {
            // A trailing backslash marks a folder; it stays in the key, so nested keys join up as
            // "dist\files\".
            if (name.back() == '\\') {
                const std::string sub = name.substr(0, name.size() - 1);
                out[rel + name] = "<folder>";
                walk(folder + "\\" + sub, rel + name);
            } else {
                const std::string path = folder + "\\" + name;
                out[rel + name] = area.ReadFile(path) + (area.IsReadOnly(path) ? "+ro" : "");
            }
        }
    };
    walk(area.Folder(), "");
    return out;
}

std::string Content(const std::string& seed, std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t h = 2166136261u;
    // FNV-1a turns the seed into the start state of the xorshift below, so equal names give equal
    // bytes.
    for (const char c : seed) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        out[i] = static_cast<char>(h);
    }
    return out;
}

ArchiveMember Member(const std::string& name, std::size_t size, std::int32_t chunkSize) {
    ArchiveMember m;
    m.storedName = name;
    m.bytes = Content(name, size);
    m.chunkSize = chunkSize;
    return m;
}

void PatchRecord(std::string& archive, int k, const std::function<void(EntryRecord&)>& change) {
    const int n = static_cast<std::uint8_t>(archive.back()) - scramble::kCountAddend;
    // The records end just before the final count byte, and k counts from 0. With n = 3, k = 2
    // starts one record before that byte; k must stay below n.
    const std::size_t at = archive.size() - 1 - static_cast<std::size_t>(kRecordSize) * static_cast<std::size_t>(n - k);
    std::array<std::uint8_t, kRecordSize> rec{};
    std::memcpy(rec.data(), archive.data() + at, rec.size());
    UnscrambleBlock(rec, DirectoryKey(), DirectorySequence(k));
    EntryRecord r = DecodeRecord(rec);
    change(r);
    rec = EncodeRecord(r);
    // Same key and sequence as for unscrambling, since the sequence depends on the record's
    // position.
    ScrambleBlock(rec, DirectoryKey(), DirectorySequence(k));
    std::memcpy(archive.data() + at, rec.data(), rec.size());
}

}  // namespace zd::test
