/*
 * Builds archives from member lists and checks three things: what the writer refuses, which bytes
 * and chunk sizes it produces, and that the extraction gives the members back. Refusals are
 * recognised by a fragment of the error text. The chunk size tests work at the exact sizes where
 * the keystream product stops fitting 32 bits. The last test extracts the three sets from an
 * archive made of a handwritten file list, then holds the shared demo-like members to the same
 * list, so a change to a set has to be made in that list too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "package/archive_writer.h"
#include "package/extract.h"
#include "package/file_sets.h"
#include "platform/error.h"
#include "tests/package/package_test_support.h"

namespace zd::test {
namespace {

// Passes only if an Error is thrown whose description holds the fragment. The fragment matters: a
// member list refused for some other reason would otherwise count as a success.
void ExpectRefused(const std::vector<ArchiveMember>& members, const std::string& needle) {
    try {
        (void)BuildArchiveBytes(members);
        ADD_FAILURE() << "accepted; expected a refusal mentioning " << needle;
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.Description()).find(needle), std::string::npos) << e.Description();
    }
}

TEST(ArchiveWriter, RefusesWhatTheFormatCannotHold) {
    ExpectRefused({}, "at least one");
    // One character more than the 20 that the record's name field holds.
    ExpectRefused({Member("a23456789012345678901", 1, 1)}, "21 characters");
    // The message counts members from 1. A lone \x81 byte is not valid UTF-8, so the name cannot
    // be turned into the record's code page.
    ExpectRefused({Member("ok.bin", 1, 1), Member("bad\x81.bin", 1, 1)}, "member 2");
    ExpectRefused({Member("bad\x81.bin", 1, 1)}, "ANSI");
    ExpectRefused({Member("..\\x", 1, 1)}, "plain file name");
    ExpectRefused({Member("x.bin", 1, -1)}, "outside 1 to 32767");
    // The record keeps the chunk size in a signed 16-bit field, so 32767 is the largest value it
    // can hold.
    ExpectRefused({Member("x.bin", 1, 32768)}, "outside 1 to 32767");
    ExpectRefused({Member("x.bin", 11 * 32765, 32765)}, "keystream");
    // Names that differ only in letter case count as the same name.
    ExpectRefused({Member("x.bin", 1, 1), Member("X.BIN", 1, 1)}, "repeats");
    std::vector<ArchiveMember> many;
    // Runs one past the limit on purpose: the list holds kMaxEntries + 1 members, and dropping the
    // last one below leaves exactly the number allowed.
    for (int i = 0; i <= kMaxEntries; ++i) many.push_back(Member("m" + std::to_string(i), 1, 1));
    ExpectRefused(many, "Too many");
    many.pop_back();
    EXPECT_NO_THROW((void)BuildArchiveBytes(many));
}

TEST(ArchiveWriter, SameInputsGiveTheSameBytes) {
    EXPECT_EQ(BuildArchiveBytes(DemoLikeMembers()), BuildArchiveBytes(DemoLikeMembers()));
    TempArea area;
    WriteDemoLikeArchive(area.Fs(), area.Path("a.gz"));
    WriteDemoLikeArchive(area.Fs(), area.Path("a.gz"));  // replaces, does not append
    EXPECT_EQ(area.ReadFile(area.Path("a.gz")), BuildArchiveBytes(DemoLikeMembers()));
}

// A member can carry its bytes or a function that delivers them piece by piece. 100,000 bytes in
// chunks of 4096 make 24 full chunks and a last one of 1696, so a short final read is covered too.
TEST(ArchiveWriter, StreamedMembersMatchInMemoryMembers) {
    auto plain = Member("big.bin", 100000, 4096);
    ArchiveMember streamed;
    streamed.storedName = plain.storedName;
    streamed.chunkSize = plain.chunkSize;
    // Must be set by hand, since a streamed member has no bytes to take the size from.
    streamed.size = static_cast<std::int64_t>(plain.bytes.size());
    // Captures the plain member by reference, which therefore has to live until the archive is
    // built.
    streamed.source = [&](std::int64_t off, std::uint8_t* out, std::size_t n) {
        std::memcpy(out, plain.bytes.data() + off, n);
    };
    EXPECT_EQ(BuildArchiveBytes({streamed}), BuildArchiveBytes({plain}));
}

// The default chunk size: the largest whose keystream product fits for the
// member's chunk count (N = 3: 32767 has key 1, 32766 key 0, 32765 key 2).
TEST(ArchiveWriter, DefaultChunkSizeIsTheLargestLegal) {
    struct Case {
        std::int64_t size;
        std::int32_t chunk;
    };
    // The limits follow from the product at a chunk's last byte. With 32767 (key 1) it is 32767 *
    // (32768 + chunks), which fits up to 32,770 chunks, or 1,073,774,590 bytes. With 32766 (key 0)
    // it is 32766 * chunks, which fits up to 65,540 chunks, or 2,147,483,640 bytes.
    for (const auto& c : std::vector<Case>{{0, 1},
                                           {1, 1},
                                           {5000, 5000},
                                           {32766, 32766},
                                           {32767, 32767},
                                           {32768, 32767},
                                           {1073774590, 32767},
                                           {1073774591, 32766},
                                           {2147483640, 32766},
                                           {2147483647, 0}}) {
        EXPECT_EQ(LargestChunkSize(c.size), c.chunk) << c.size;
        if (c.chunk > 1) {
            const std::int64_t count = ChunkCountOf(c.size, c.chunk);
            EXPECT_TRUE(KeystreamFits(ReduceKey(c.chunk), c.chunk, count)) << c.size;
        }
    }
    // Past 2,147,483,640 bytes only a smaller chunk size with key 0 whose
    // chunks add up to at most 2^31 - 1 bytes is left.
    const std::int32_t odd = LargestChunkSize(2147483641);
    EXPECT_GT(odd, 0);
    EXPECT_LT(odd, 32766);
    EXPECT_EQ(ReduceKey(odd), 0);
    EXPECT_TRUE(KeystreamFits(0, odd, ChunkCountOf(2147483641, odd)));
    // 32765 (key 2) would be legal only up to 327,650 bytes.
    EXPECT_TRUE(KeystreamFits(ReduceKey(32765), 32765, 10));
    // At the last byte, chunk 10 gives 2 * 32765^2 + 12 * 32765 = 2,147,483,630, just within
    // 2,147,483,647; chunk 11 adds another 32765 and passes it.
    EXPECT_FALSE(KeystreamFits(ReduceKey(32765), 32765, 11));

    ArchiveMember big;
    big.storedName = "huge.bin";
    big.size = 2147483647;
    // Delivers nothing, so the test needs no buffer of 2 GB; the size alone has to cause the
    // refusal.
    big.source = [](std::int64_t, std::uint8_t*, std::size_t) {};
    ExpectRefused({big}, "too large for any chunk size");
}

// The sizes sit on both sides of a chunk boundary. 3 * 32767 + 5 ends in a chunk of 5 bytes, and
// the names are the seven files of set 3815, so one extraction covers them all.
TEST(ArchiveWriter, DefaultChunkSizesRoundTripThroughTheExtraction) {
    PackageEnv env;
    std::vector<ArchiveMember> members;
    for (const auto& [name, size] : std::vector<std::pair<std::string, std::size_t>>{
             {"00B.qvm", 0}, {"00E.qvm", 1}, {"00F.qvm", 32766}, {"00G.qvm", 32767}, {"00H.qvm", 32768},
             {"00I.qvm", 3 * 32767 + 5}, {"00J.qvm", 200000}}) {
        ArchiveMember m = Member(name, size, 1);
        m.chunkSize = kLargestChunkSize;
        members.push_back(m);
    }
    env.WriteArchive(members);
    const auto dir = ReadArchiveDirectory(env.area.Fs(), env.ArchivePath());
    ASSERT_EQ(dir.entries.size(), members.size());
    EXPECT_EQ(dir.entries[1].chunkSize, 1);
    EXPECT_EQ(dir.entries[2].chunkSize, 32766);
    EXPECT_EQ(dir.entries[4].chunkSize, 32767);
    EXPECT_EQ(dir.announcedData, dir.dataAreaLength);
    env.Extract(3815);
    for (const auto& m : members) {
        // An empty member has no file to compare.
        if (m.bytes.empty()) continue;
        EXPECT_EQ(env.area.ReadFile(env.DestFile(m.storedName)), m.bytes) << m.storedName;
    }
}

// The files each set puts into its folder, written out by hand rather than
// taken from the set tables, so that a wrong row (a member name that selects
// nothing, a wrong final name, a row in the wrong set) fails here.
struct SetOnDisk {
    std::int16_t code;
    std::vector<std::string> files;
};

const std::vector<SetOnDisk>& SetsOnDisk() {
    static const std::vector<SetOnDisk> sets = {
        {5327,
         {"Alarm.WAV", "qvecse.SIG", "qvepse.SIG", "About_Zedozivu.txt", "MSFLXGRD.OCX", "qvMEV.exe", "qvjmos.SIG",
          "MDSWM32.OCX", "Launchfile.bat", "qvuknx.SIG", "qvDeletionAgent.exe", "qvWF.SIG", "qvuscx.SIG", "SYSINFO.OCX",
          "Documentation.pdf", "ZedozivuUpdater.exe", "qvskne.SIG"}},
        {7492,
         {"Zedozivu +.exe", "qvidnr.SIG", "SYSINFO.OCX", "InfoBox.exe", "qvvmos.SIG", "RICHTX32.OCX",
          "qvSafeWebNav.exe", "qvsknx.SIG", "qvvwie.SIG", "qvOSGuardScan.exe", "ZedozivuOSGuard.exe",
          "Zedozivu Suite.exe", "zedozivushell.exe", "ZedozivuSrvc.exe"}},
        {3815, {"00B.qvm", "00E.qvm", "00F.qvm", "00G.qvm", "00H.qvm", "00I.qvm", "00J.qvm"}},
    };
    return sets;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Every member of the archive, once: the files of the three sets.
std::vector<std::string> ArchiveMemberNames() {
    std::vector<std::string> names;
    for (const SetOnDisk& set : SetsOnDisk()) {
        for (const std::string& file : set.files) {
            // SYSINFO.OCX is in two sets, so the 38 listed files come to 37 members. A second copy
            // would be refused by the writer as a repeated name.
            if (std::find(names.begin(), names.end(), file) == names.end()) names.push_back(file);
        }
    }
    return names;
}

TEST(DemoLikeMembers, EveryRowOfTheThreeSetsSelectsAMember) {
    PackageEnv env;
    std::vector<ArchiveMember> members;
    for (const std::string& name : ArchiveMemberNames()) {
        // Sizes run 100, 137, 174 and so on, so no two members are equal and a row that picks the
        // wrong one shows up in the contents.
        members.push_back(Member(name, 100 + 37 * members.size(), 64));
    }
    env.WriteArchive(members);
    for (const SetOnDisk& set : SetsOnDisk()) {
        SCOPED_TRACE(set.code);
        // A folder for each set keeps its listing free of the other sets' files.
        const std::string folder = env.area.Path("set" + std::to_string(set.code));
        env.area.MakeFolder(folder);
        ExtractFileSet(env.ports, set.code, folder);
        // Compares the whole listing, so a file left under an interim name fails as well as a
        // missing one.
        EXPECT_EQ(env.area.List(folder), Sorted(set.files));
        for (const ArchiveMember& m : members) {
            if (std::find(set.files.begin(), set.files.end(), m.storedName) == set.files.end()) continue;
            EXPECT_EQ(env.area.ReadFile(folder + "\\" + m.storedName), m.bytes) << m.storedName;
        }
    }
    // The demo-like archive that other tests extract holds the same members.
    std::vector<std::string> demoLike;
    for (const ArchiveMember& m : DemoLikeMembers()) demoLike.push_back(m.storedName);
    EXPECT_EQ(Sorted(demoLike), Sorted(ArchiveMemberNames()));
}

}  // namespace
}  // namespace zd::test
