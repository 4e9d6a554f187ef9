/*
 * Runs the package extractor against archives built in memory and compares the destination folder,
 * byte by byte, with what was stored. Most tests make a PackageEnv, write an archive into it, put
 * old files, links or pipes at the target names, extract one file set, and then read back files,
 * listings or snapshots. Where a failure or an event has to happen in the middle of an extraction,
 * a forwarding file system is wrapped round the real one and passed in through Ports, so the
 * extractor runs unchanged. These wrappers hand out folders and files that refer back to counters
 * or logs in the wrapper, so it has to outlive them. The chunk loop is also checked against a
 * plain second implementation whose event log must be identical.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include <cstring>

#include "package/extract.h"
#include "package/file_sets.h"
#include "platform/error.h"
#include "platform/forwarding_filesystem.h"
#include "platform/text.h"
#include "tests/package/package_test_support.h"

namespace zd::test {
namespace {

// ---------------------------------------------------------------------------
// File sets

TEST(FileSets, TablesHoldTheirRowsInOrder) {
    // ASSERT rather than EXPECT, because the next lines dereference the three results: a null
    // table has to end the test here instead of crashing it.
    ASSERT_NE(FileSetRows(5327), nullptr);
    ASSERT_NE(FileSetRows(7492), nullptr);
    ASSERT_NE(FileSetRows(3815), nullptr);
    const auto a = *FileSetRows(5327);
    const auto b = *FileSetRows(7492);
    const auto c = *FileSetRows(3815);
    EXPECT_EQ(a.size(), 17u);
    EXPECT_EQ(b.size(), 14u);
    EXPECT_EQ(c.size(), 7u);
    EXPECT_EQ(a[0].memberName, "Alarm.WAV");
    EXPECT_EQ(a[5].tempName, "qvMEV.089");
    EXPECT_EQ(a[16].memberName, "qvskne.SIG");
    EXPECT_EQ(b[0].tempName, "Zedozivu +.836");
    EXPECT_EQ(b[13].finalName, "ZedozivuSrvc.exe");
    EXPECT_EQ(c[6].memberName, "00J.qvm");
    for (const auto code : kAllSetCodes) {
        for (const auto& row : *FileSetRows(code)) {
            // A row either has both a temporary and a final name, and so takes part in the rename
            // pass, or has neither and is written under its stored name. A row with just one of
            // the two would break that rule.
            EXPECT_EQ(row.finalName.empty(), row.tempName.empty()) << row.memberName;
            EXPECT_LE(row.tempName.size(), 20u) << row.memberName;
        }
    }
    // A code without a table gives null and not an empty table; the sign counts as well, so -5327
    // does not find the rows of 5327.
    EXPECT_EQ(FileSetRows(0), nullptr);
    EXPECT_EQ(FileSetRows(-5327), nullptr);
}

// ---------------------------------------------------------------------------
// Round trips over many layouts (set 3815 keeps stored names)

struct Layout {
    // Becomes the suffix of the test's name, so it has to be unique within the suite and may hold
    // only letters, digits and underscores.
    const char* label;
    std::vector<std::pair<std::size_t, std::int32_t>> members;  // size, chunk size
};

class RoundTrip : public ::testing::TestWithParam<Layout> {};

TEST_P(RoundTrip, ExtractsWhatTheWriterStored) {
    // Names that set 3815 selects, handed out by position. A layout can therefore have at most
    // seven members; an eighth would index past the end of the array.
    static const char* kNames[] = {"00B.qvm", "00E.qvm", "00F.qvm", "00G.qvm", "00H.qvm", "00I.qvm", "00J.qvm"};
    PackageEnv env;
    std::vector<ArchiveMember> members;
    for (std::size_t i = 0; i < GetParam().members.size(); ++i) {
        members.push_back(Member(kNames[i], GetParam().members[i].first, GetParam().members[i].second));
    }
    env.WriteArchive(members);
    env.Extract(3815);
    std::vector<std::string> expected;
    for (const auto& m : members) {
        if (m.bytes.empty()) continue;  // no chunk, no file
        expected.push_back(m.storedName);
        EXPECT_EQ(env.area.ReadFile(env.DestFile(m.storedName)), m.bytes) << m.storedName;
    }
    // The listing is compared element by element, so the expected names are put in sorted order
    // first. Comparing the whole listing also catches files that should not be there, such as one
    // for a member of size zero.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(env.area.List(env.Dest()), expected);
}

// The layouts vary how many rounds each member lasts. In the first, sizes 250, 40 and 130 in
// chunks of 100 give 3, 1 and 2 chunks, so the second round skips the middle member. UnevenRounds
// goes further: 1, 500 and 1 chunks, so from the second round on just one member has data.
// ChunkSize32767 uses the largest positive 16-bit value; 32767 * 2 + 5 bytes leave a third chunk
// with 5 bytes of content.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RoundTrip,
    ::testing::Values(
        Layout{"A3_B1_C2", {{250, 100}, {40, 100}, {130, 100}}},
        Layout{"SizeZeroBetween", {{10, 7}, {0, 100}, {9, 3}}},
        Layout{"ExactMultiples", {{300, 100}, {4096, 1024}, {7, 7}}},
        Layout{"ChunkSizeOne", {{33, 1}, {1, 1}, {5, 2}}},
        Layout{"ChunkSize32767", {{32767 * 3, 32767}, {32767 * 2 + 5, 32767}, {1, 32767}}},
        Layout{"SevenMixed", {{1000, 999}, {1, 13}, {26, 26}, {27, 26}, {5000, 4096}, {0, 1}, {70000, 8192}}},
        Layout{"UnevenRounds", {{1, 1}, {5000, 10}, {3, 1}}}),
    [](const auto& info) { return std::string(info.param.label); });

// The stored form itself: A (3 chunks), B (1) and C (2) lie as A1 B1 C1 A2 C2 A3.
TEST(ArchiveLayout, ChunksLieInRoundOrder) {
    const std::int32_t c = 10;
    std::vector<ArchiveMember> members = {Member("A.bin", 25, c), Member("B.bin", 10, c), Member("C.bin", 11, c)};
    const std::string archive = BuildArchiveBytes(members);
    // Last chunks are stored at full length: 25, 10 and 11 bytes take 30, 10 and 20 bytes, which
    // makes six chunks of 10. The directory records follow the data, and one count byte ends the
    // archive.
    ASSERT_EQ(archive.size(), 6u * c + 3u * kRecordSize + 1u);
    // Pairs of member index and round, in the order the chunks lie in the archive. B has no second
    // chunk, so {0, 2} is followed directly by {2, 2}.
    const std::pair<int, int> order[] = {{0, 1}, {1, 1}, {2, 1}, {0, 2}, {2, 2}, {0, 3}};
    for (int slot = 0; slot < 6; ++slot) {
        const auto [member, round] = order[slot];
        std::vector<std::uint8_t> chunk(archive.begin() + slot * c, archive.begin() + (slot + 1) * c);
        // Unscrambling needs the chunk's round as well as the key derived from the chunk size, so
        // a chunk found in the wrong slot would not turn into the expected text.
        UnscrambleBlock(chunk, ReduceKey(c), round);
        const std::string& bytes = members[static_cast<std::size_t>(member)].bytes;
        // Slot 4 is member C in round 2: its content starts at (2 - 1) * 10 = 10, and min(10, 11 -
        // 10) leaves 1 byte to compare. The other nine bytes of that chunk are filler and are not
        // looked at.
        const std::size_t from = static_cast<std::size_t>((round - 1) * c);
        const std::size_t len = std::min<std::size_t>(c, bytes.size() - from);
        EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(len)), bytes.substr(from, len))
            << "slot " << slot;
    }
    // The count is stored with an addend, not as it is. The cast to unsigned matters because a
    // plain char may be signed and would then compare as a negative number.
    EXPECT_EQ(static_cast<std::uint8_t>(archive.back()), 3 + scramble::kCountAddend);
}

// ---------------------------------------------------------------------------
// Selection, renames and old files

TEST(Extract, MemberNameSelectsBySubstringInAnyCase) {
    PackageEnv env;
    // Selection asks whether the stored name contains the row's member name, not the other way
    // round. That is why the longer old_SYSINFO.OCX.bak is taken while SYSINFO.OC, one letter
    // short, is left out.
    env.WriteArchive({Member("sysinfo.ocx", 50, 16), Member("old_SYSINFO.OCX.bak", 60, 16), Member("Zedozivu +.exe", 70, 16),
                      Member("SYSINFO.OC", 10, 16)});
    // The members with final names other than the main program are missing,
    // so the rename pass fails, but only after all chunks were written.
    EXPECT_THROW(env.Extract(7492), Error);
    // Both entries that contain the member name are written under their stored
    // names; the one that only nearly matches is not.
    EXPECT_EQ(env.area.ReadFile(env.DestFile("sysinfo.ocx")), Content("sysinfo.ocx", 50));
    EXPECT_EQ(env.area.ReadFile(env.DestFile("old_SYSINFO.OCX.bak")), Content("old_SYSINFO.OCX.bak", 60));
    EXPECT_FALSE(env.area.Fs().FileExists(env.DestFile("SYSINFO.OC")));
    EXPECT_EQ(env.area.ReadFile(env.DestFile("Zedozivu +.exe")), Content("Zedozivu +.exe", 70));
}

// Builds one member for each row of set 7492, in row order, each with 300 bytes in chunks of 128,
// which makes 3 chunks (128, 128 and 44 bytes of content). Callers depend on that order: they look
// at entry 0 as the first row, and remove entry 3 to leave one particular row without its member.
std::vector<ArchiveMember> Set7492Members() {
    std::vector<ArchiveMember> out;
    for (const auto& row : *FileSetRows(7492)) out.push_back(Member(std::string(row.memberName), 300, 128));
    return out;
}

TEST(Extract, WritesUnderTheTemporaryNameThenMovesOverAnExistingFinalFile) {
    PackageEnv env;
    env.WriteArchive(Set7492Members());
    // Both names of the first row are already taken. The stale temporary has to go before the
    // first chunk is written, and the old program must survive until the rename replaces it; the
    // read-only attribute on the temporary must neither stop the deletion nor pass on to the new
    // file.
    env.area.WriteFile(env.DestFile("Zedozivu +.exe"), "old program");
    env.area.WriteFile(env.DestFile("Zedozivu +.836"), "stale temporary");
    env.area.SetReadOnly(env.DestFile("Zedozivu +.836"));
    const PackageSelection selection = ExtractPackage(env.ports, env.ArchivePath(), 7492, env.Dest());
    EXPECT_EQ(env.area.ReadFile(env.DestFile("Zedozivu +.exe")), Content("Zedozivu +.exe", 300));
    EXPECT_FALSE(env.area.Fs().FileExists(env.DestFile("Zedozivu +.836")));
    EXPECT_FALSE(env.area.IsReadOnly(env.DestFile("Zedozivu +.exe")));
    std::vector<std::string> names;
    for (const auto& row : *FileSetRows(7492)) names.push_back(std::string(row.memberName));
    std::sort(names.begin(), names.end());
    // After the rename pass the folder holds exactly the member names, which shows that no
    // temporary name is left over from any row.
    EXPECT_EQ(env.area.List(env.Dest()), names);
    // The returned directory keeps the temporary name.
    EXPECT_EQ(selection.directory[0].name, "Zedozivu +.836");
    EXPECT_TRUE(selection.states[0].selected);
    EXPECT_EQ(selection.states[0].chunkCount, 3);
    // The old file recorded for the row is the one at the temporary name, since that is the name
    // the chunks are written to. The file at the final name is not listed here; it is replaced by
    // the move.
    EXPECT_EQ(selection.oldFiles[0], std::vector<std::string>{"Zedozivu +.836"});
}

TEST(Extract, ClearsAndDeletesAReadOnlyOldFileBeforeWriting) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 1000, 300)});
    // The old file is longer than the new one (5000 against 1000 bytes) and filled with another
    // character, so writing over it in place or appending to it would show in the comparison
    // below.
    env.area.WriteFile(env.DestFile("00B.qvm"), std::string(5000, 'x'));
    env.area.SetReadOnly(env.DestFile("00B.qvm"));
    env.Extract(3815);
    EXPECT_EQ(env.area.ReadFile(env.DestFile("00B.qvm")), Content("00B.qvm", 1000));
}

TEST(Extract, SizeZeroMemberDeletesTheOldFileAndWritesNone) {
    PackageEnv env;
    // A size of zero means zero chunks, so the chunk loop has nothing to write for 00B.qvm, yet
    // the directory pass still deletes its old file. The second member shows that the extraction
    // carries on past the empty one. ExtractEveryMember differs here: it creates an empty file for
    // such a member.
    env.WriteArchive({Member("00B.qvm", 0, 300), Member("00E.qvm", 10, 300)});
    env.area.WriteFile(env.DestFile("00B.qvm"), "old");
    env.Extract(3815);
    EXPECT_FALSE(env.area.Fs().FileExists(env.DestFile("00B.qvm")));
    EXPECT_EQ(env.area.List(env.Dest()), std::vector<std::string>{"00E.qvm"});
}

TEST(Extract, SharedMemberIsReplacedNotAppendedByTheSecondSet) {
    PackageEnv env;
    WriteDemoLikeArchive(env.area.Fs(), env.ArchivePath());
    env.Extract(5327);
    const std::string first = env.area.ReadFile(env.DestFile("SYSINFO.OCX"));
    // SYSINFO.OCX belongs to both sets, so the second extraction finds the file the first one
    // made. Chunks are appended, so without deleting that file first its content would end up
    // there twice.
    env.Extract(7492);
    EXPECT_EQ(env.area.ReadFile(env.DestFile("SYSINFO.OCX")), first);
    for (const auto& m : DemoLikeMembers()) {
        // The .qvm members belong to neither of the two sets extracted here, so they must stay in
        // the archive.
        if (m.storedName.ends_with(".qvm")) {
            EXPECT_FALSE(env.area.Fs().FileExists(env.DestFile(m.storedName)));
        } else {
            EXPECT_EQ(env.area.ReadFile(env.DestFile(m.storedName)), m.bytes) << m.storedName;
        }
    }
    // The two sets have 17 and 14 rows and share one member, which gives 30 files.
    EXPECT_EQ(env.area.List(env.Dest()).size(), 17u + 14u - 1u);
}

TEST(Extract, MissingDestinationWritesNothingAndReportsNothing) {
    PackageEnv env;
    WriteDemoLikeArchive(env.area.Fs(), env.ArchivePath());
    const auto before = env.Snapshot();
    // A destination folder that does not exist is no error: the chunks are dropped and the folder
    // is not created. Callers therefore cannot tell from the absence of an error that files were
    // written.
    EXPECT_NO_THROW(ExtractFileSet(env.ports, 3815, env.area.Path("x86")));
    EXPECT_EQ(env.Snapshot(), before);
}

TEST(Extract, YieldsAtLeastOncePerUnscrambledByte) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 1000, 300), Member("other.bin", 5000, 1000)});
    env.Extract(3815);
    // 1000 bytes in chunks of 300 are 4 chunks, and each is unscrambled at its full 300 bytes,
    // which gives at least 1200 yields. The 200 on top leave room for the loop's own yields: going
    // by ChunkByChunkLoop, 5 rounds, 10 visits to a member, 2 for each of 9 chunks and 1 for each
    // of 4 selected ones, 37 together. Unscrambling other.bin as well would add 5000.
    EXPECT_GE(env.ui.yields, 4 * 300);  // the selected member's four chunks, filler included
    EXPECT_LT(env.ui.yields, 4 * 300 + 200);  // and the unselected chunks are not unscrambled
}

// ---------------------------------------------------------------------------
// Links and other things that are no plain file

struct LinkCase {
    const char* name;
    // True when the link points at a file that does not exist. Writing through such a link would
    // create that file, so the test then checks that it is still missing; otherwise it checks that
    // the existing file kept its content.
    bool dangling;
};

class LinkAtTargetName : public ::testing::TestWithParam<LinkCase> {};

// A link at a member's target name, dangling or not, is removed as a link:
// the member's bytes land in a new file of that name, never where the link
// points.
TEST_P(LinkAtTargetName, IsRemovedNotWrittenThrough) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 1000, 300)});
    const std::string outside = env.MakeOutside();
    const std::string pointedTo = outside + (GetParam().dangling ? "\\created.txt" : "\\victim.txt");
    if (!GetParam().dangling) env.area.WriteFile(pointedTo, "untouched");
    if (!env.area.MakeSeenLink(env.DestFile("00B.qvm"), pointedTo)) {
        GTEST_SKIP() << "a link to a file cannot be made or is not seen as a link here (Wine shows one as a plain file)";
    }
    env.Extract(3815);
    EXPECT_FALSE(env.area.IsLink(env.DestFile("00B.qvm")));
    EXPECT_EQ(env.area.ReadFile(env.DestFile("00B.qvm")), Content("00B.qvm", 1000));
    if (GetParam().dangling) {
        EXPECT_FALSE(env.area.Fs().FileExists(pointedTo));
    } else {
        EXPECT_EQ(env.area.ReadFile(pointedTo), "untouched");
    }
}

INSTANTIATE_TEST_SUITE_P(Links, LinkAtTargetName,
                         testing::Values(LinkCase{"ToAFile", false}, LinkCase{"Dangling", true}),
                         [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(Extract, FolderLinkAtTargetNameIsRemovedAsALink) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 1000, 300)});
    const std::string outside = env.MakeOutside();
    env.area.WriteFile(outside + "\\keep.txt", "keep");
    // The link is made inside the destination folder, so the folder has to exist first.
    env.area.MakeFolder(env.Dest());
    if (!env.area.MakeSeenLink(env.DestFile("00B.qvm"), outside)) {
        GTEST_SKIP() << "no folder link can be made here";
    }
    try {
        env.Extract(3815);
        EXPECT_EQ(env.area.ReadFile(env.DestFile("00B.qvm")), Content("00B.qvm", 1000));
    } catch (const Error& e) {
        // Wine's RemoveDirectory does not remove a link to a folder that
        // holds something: then the name stays refused.
        EXPECT_TRUE(env.area.IsLink(env.DestFile("00B.qvm"))) << e.Description();
    }
    // Checked after both outcomes, whether the link was removed or the name was refused: the
    // folder behind the link must keep its one file and gain none.
    EXPECT_EQ(env.area.List(outside), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(env.area.ReadFile(outside + "\\keep.txt"), "keep");
}

// A pipe at a target name is refused; opening it would block for ever.
TEST(Extract, PipeAtTargetNameIsRefusedWithoutBlocking) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 1000, 300)});
    env.area.MakeFolder(env.Dest());
    if (!env.area.MakePipe(env.DestFile("00B.qvm"))) GTEST_SKIP() << "no pipe can be made here";
    try {
        env.Extract(3815);
        ADD_FAILURE() << "a pipe was written to";
    } catch (const Error& e) {
        // The error has to carry the full path of the refused name, so that a user can find what
        // stands in the way.
        EXPECT_NE(std::string(e.Description()).find(env.DestFile("00B.qvm")), std::string::npos) << e.Description();
    }
    env.area.RemoveLink(env.DestFile("00B.qvm"));
}

// Every name is looked at before the directory pass deletes anything: a pipe
// at a later member's name leaves the old file of an earlier one in place.
TEST(Extract, PipeAtOneMemberNameDeletesNothing) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 1000, 300), Member("00E.qvm", 500, 300)});
    env.area.MakeFolder(env.Dest());
    // 00B.qvm comes first in the archive, so a pass that checked and deleted entry by entry would
    // already have removed it when it reached the pipe at 00E.qvm.
    env.area.WriteFile(env.DestFile("00B.qvm"), "old B");
    if (!env.area.MakePipe(env.DestFile("00E.qvm"))) GTEST_SKIP() << "no pipe can be made here";
    EXPECT_THROW(env.Extract(3815), Error);
    EXPECT_EQ(env.area.ReadFile(env.DestFile("00B.qvm")), "old B");
    env.area.RemoveLink(env.DestFile("00E.qvm"));
}

// An old file with another name elsewhere (a hard link into a place a
// standard user controls) is refused before anything is deleted.
TEST(Extract, OldFileWithAHardLinkIsRefusedBeforeAnythingIsDeleted) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 1000, 300), Member("00E.qvm", 500, 300)});
    const std::string outside = env.MakeOutside();
    env.area.WriteFile(outside + "\\canary", "canary");
    env.area.MakeFolder(env.Dest());
    env.area.WriteFile(env.DestFile("00B.qvm"), "old B");
    // Two hard links are two names of the same data, so writing into 00E.qvm in place would change
    // the canary too. The link sits at the second member's name, and the untouched 00B.qvm below
    // shows that the check ran before the first deletion.
    if (!env.area.MakeHardLink(env.DestFile("00E.qvm"), outside + "\\canary")) GTEST_SKIP() << "no hard link here";
    try {
        env.Extract(3815);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.Description()).find(env.DestFile("00E.qvm")), std::string::npos) << e.Description();
    }
    EXPECT_EQ(env.area.ReadFile(env.DestFile("00B.qvm")), "old B");
    EXPECT_EQ(env.area.ReadFile(outside + "\\canary"), "canary");
}

// Between the first chunk and the next, the target's name is made a hard
// link to another file: the rest still goes into the file the extraction
// created, never into the other one, and the extraction fails naming it.
class HardLinkAfterFirstChunk : public ForwardingFileSystem {
public:
    // The action is handed in by the test and kept here, not in the files, so it runs once for the
    // whole file system however many targets are created.
    HardLinkAfterFirstChunk(FileSystem& inner, std::function<void()> act) : ForwardingFileSystem(inner), act_(std::move(act)) {}
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& p) override {
        auto f = inner_.OpenFolder(p);
        if (!f) return f;
        return std::make_unique<Folder>(std::move(f), *this);
    }

private:
    class File : public HeldFile {
    public:
        File(std::unique_ptr<HeldFile> f, HardLinkAfterFirstChunk& owner) : f_(std::move(f)), owner_(owner) {}
        bool Write(const void* d, std::size_t n) override {
            const bool ok = f_->Write(d, n);
            // The action runs after the real write, so the first chunk is already in the created
            // file when its name is swapped. std::exchange empties act_ before the call, so later
            // writes find nothing to run.
            if (owner_.act_) std::exchange(owner_.act_, nullptr)();
            return ok;
        }
        void Close() override { f_->Close(); }
        void CheckInPlace() override { f_->CheckInPlace(); }

    private:
        std::unique_ptr<HeldFile> f_;
        HardLinkAfterFirstChunk& owner_;
    };
    class Folder : public ForwardingFolder {
    public:
        Folder(std::unique_ptr<OpenedFolder> f, HardLinkAfterFirstChunk& owner) : ForwardingFolder(std::move(f)), owner_(owner) {}
        std::unique_ptr<HeldFile> CreateNewFile(const std::string& n) override {
            return std::make_unique<File>(inner_->CreateNewFile(n), owner_);
        }

    private:
        HardLinkAfterFirstChunk& owner_;
    };
    std::function<void()> act_;
};

TEST(Extract, HardLinkMadeAtTheTargetAfterItsFirstChunkIsRefused) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 1000, 300)});
    const std::string outside = env.MakeOutside();
    env.area.WriteFile(outside + "\\canary", "canary");
    env.area.MakeFolder(env.Dest());
    bool linked = false;
    HardLinkAfterFirstChunk fs(env.area.Fs(), [&] {
        // The name has to be freed first, because a hard link cannot be made at a name that
        // exists. The member has 4 chunks (1000 bytes in 300s), so three writes are still to come
        // after the swap.
        env.area.RemoveLink(env.DestFile("00B.qvm"));
        linked = env.area.MakeHardLink(env.DestFile("00B.qvm"), outside + "\\canary");
    });
    Ports ports{fs, env.shell, env.processes, env.system, env.ui, env.clock};
    std::string error;
    try {
        ExtractFileSet(ports, 3815, env.Dest());
    } catch (const Error& e) {
        error = e.Description();
    }
    // The link is made during the extraction, so whether it worked is known only now. Without a
    // link there is nothing to refuse, and the checks below would mean nothing. If the extraction
    // did not throw, error is still empty and the search for the path fails the test.
    if (!linked) GTEST_SKIP() << "the name could not be replaced by a hard link here";
    EXPECT_NE(error.find(env.DestFile("00B.qvm")), std::string::npos) << error;
    EXPECT_EQ(env.area.ReadFile(outside + "\\canary"), "canary");
}

// A destination folder that is itself a link is refused before anything is
// written, and the error names it.
TEST(Extract, DestinationThatIsALinkIsRefused) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 1000, 300)});
    const std::string outside = env.MakeOutside();
    // The folder behind the link holds a file with the member's own name, so deleting old files or
    // writing chunks through the link would both change it.
    env.area.WriteFile(outside + "\\00B.qvm", "someone else's");
    // The link needs the destination's name for itself, so an existing folder is removed first.
    if (env.area.Fs().FolderExists(env.Dest())) env.area.Fs().DeleteFolder(env.Dest(), true);
    if (!env.area.MakeSeenLink(env.Dest(), outside)) {
        GTEST_SKIP() << "no folder link can be made here";
    }
    try {
        env.Extract(3815);
        ADD_FAILURE() << "wrote through a link";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.Description()).find("'" + env.Dest() + "'"), std::string::npos) << e.Description();
        EXPECT_NE(std::string(e.Description()).find("link"), std::string::npos) << e.Description();
    }
    EXPECT_EQ(env.area.ReadFile(outside + "\\00B.qvm"), "someone else's");
    EXPECT_EQ(env.area.List(outside), std::vector<std::string>{"00B.qvm"});
    env.area.RemoveLink(env.Dest());
}

// A file system whose created files fail the first `failures` writes, with
// `reason` as the system's word for the failure.
class FailingWrites : public ForwardingFileSystem {
public:
    // The count applies to the file system as a whole, not to each file: with 2, the first two
    // write attempts fail, whichever target they go to. Folders and files hold references to the
    // count and the reason, so they must not outlive this object.
    FailingWrites(FileSystem& inner, int failures, std::string reason = {})
        : ForwardingFileSystem(inner), failures_(failures), reason_(std::move(reason)) {}
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& p) override {
        auto f = inner_.OpenFolder(p);
        if (!f) return f;
        return std::make_unique<Folder>(std::move(f), failures_, reason_);
    }

private:
    class File : public HeldFile {
    public:
        File(std::unique_ptr<HeldFile> f, int& failures, const std::string& reason)
            : f_(std::move(f)), failures_(failures), reason_(reason) {}
        // A failing write passes nothing on to the real file, so no part of the chunk is stored
        // and a retry can write it whole.
        bool Write(const void* d, std::size_t n) override {
            if (failures_ > 0) {
                --failures_;
                return false;
            }
            return f_->Write(d, n);
        }
        std::string FailureReason() const override { return reason_; }
        void Close() override { f_->Close(); }
        void CheckInPlace() override { f_->CheckInPlace(); }

    private:
        std::unique_ptr<HeldFile> f_;
        int& failures_;
        const std::string& reason_;
    };
    class Folder : public ForwardingFolder {
    public:
        Folder(std::unique_ptr<OpenedFolder> f, int& failures, const std::string& reason)
            : ForwardingFolder(std::move(f)), failures_(failures), reason_(reason) {}
        std::unique_ptr<HeldFile> CreateNewFile(const std::string& n) override {
            return std::make_unique<File>(inner_->CreateNewFile(n), failures_, reason_);
        }

    private:
        int& failures_;
        const std::string& reason_;
    };
    int failures_;
    std::string reason_;
};

TEST(AppendChunk, RetriesAFailedWriteOnceAfter500Ms) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 700, 300)});
    FailingWrites fs(env.area.Fs(), 1);
    Ports ports{fs, env.shell, env.processes, env.system, env.ui, env.clock};
    ExtractFileSet(ports, 3815, env.Dest());
    // A single sleep shows that one write was tried again and that the other two chunks went
    // through at once. The comparison after it shows that the retried chunk is neither missing nor
    // doubled, and that its bytes were still right at the second attempt.
    EXPECT_EQ(env.clock.sleeps, std::vector<std::uint32_t>{500});
    EXPECT_EQ(env.area.ReadFile(env.DestFile("00B.qvm")), Content("00B.qvm", 700));
}

TEST(AppendChunk, ASecondFailedWriteEndsTheExtraction) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 700, 300)});
    FailingWrites fs(env.area.Fs(), 2);
    Ports ports{fs, env.shell, env.processes, env.system, env.ui, env.clock};
    try {
        ExtractFileSet(ports, 3815, env.Dest());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.Description()).find("00B.qvm"), std::string::npos) << e.Description();
    }
    // Still a single pause: the write is tried twice at most, and the second failure throws
    // without waiting again.
    EXPECT_EQ(env.clock.sleeps, std::vector<std::uint32_t>{500});
}

TEST(AppendChunk, TheFailureNamesTheSystemsReason) {
    // A full disk: the user reads why the file could not be written.
    for (const std::string reason : {"There is not enough space on the disk", ""}) {
        PackageEnv env;
        env.WriteArchive({Member("00B.qvm", 700, 300)});
        FailingWrites fs(env.area.Fs(), 2, reason);
        Ports ports{fs, env.shell, env.processes, env.system, env.ui, env.clock};
        try {
            ExtractFileSet(ports, 3815, env.Dest());
            FAIL() << "no error";
        } catch (const Error& e) {
            // An empty reason must not leave the message ending in a bare colon, so a fixed text
            // takes its place.
            const std::string expected = reason.empty() ? "the write failed twice" : reason;
            EXPECT_EQ("Cannot write '" + env.DestFile("00B.qvm") + "': " + expected, e.Description());
        }
    }
}

TEST(OutputFile, AFailedWriteSaysWhy) {
    PackageEnv env;
    auto out = env.area.Fs().OpenAppend(env.DestFile("x.bin"));
    ASSERT_TRUE(out);
    // Closing the file first is a simple way to make the next write fail with the real file class,
    // which then has to give a reason that is not empty.
    out->Close();
    EXPECT_FALSE(out->Write("ab", 2));
    EXPECT_FALSE(out->FailureReason().empty());
}

TEST(AppendChunk, DropsTheChunkWhenTheFolderIsMissingAndShortensTheLast) {
    PackageEnv env;
    std::vector<std::uint8_t> chunk(10);
    const std::string plain = "0123456789";
    std::memcpy(chunk.data(), plain.data(), 10);
    // Scrambled for round 4, so the calls below have to pass the same key and round to get the
    // digits back.
    ScrambleBlock(chunk, ReduceKey(10), 4);
    // The first call gets its own copy, so the second one starts from the scrambled bytes whatever
    // the first does to its buffer.
    auto copy = chunk;
    // A null file stands for a missing destination folder: the chunk is dropped without an error,
    // and the folder named in the path is not created.
    EXPECT_NO_THROW(AppendChunk(env.ports, nullptr, env.area.Path("nowhere\\x.bin"), copy, ReduceKey(10), 4, false));
    EXPECT_FALSE(env.area.Fs().FolderExists(env.area.Path("nowhere")));
    {
        auto folder = env.area.Fs().OpenFolder(env.Dest());
        ASSERT_TRUE(folder);
        auto out = folder->CreateNewFile("x.bin");
        ASSERT_TRUE(out->Write("ab", 2));
        // The true marks the member's last chunk and the 3 says how many of its bytes are content.
        // Ten bytes are unscrambled, but just "012" is appended after the "ab" already in the
        // file; the other seven count as filler.
        AppendChunk(env.ports, out.get(), env.DestFile("x.bin"), chunk, ReduceKey(10), 4, true, 3);
    }
    EXPECT_EQ(env.area.ReadFile(env.DestFile("x.bin")), "ab012");
}

// ---------------------------------------------------------------------------
// The chunk loop: what it reads, the order of its yields and writes, and
// what it meets while it reads ahead.

// One log of yields (consecutive ones merged: "yield N"), writes, sleeps,
// created and closed targets.
struct LoopLog {
    EventLog events;
    void Yield(std::uint32_t n) {
        // Adds to the last entry if that is a yield as well: "yield 3" followed by Yield(2)
        // becomes "yield 5" (the prefix is six characters long). Two loops then compare equal if
        // they yield equally often between two other events, no matter whether they do it one at a
        // time or in one call with a count.
        if (!events.empty() && events.back().rfind("yield ", 0) == 0) {
            n += static_cast<std::uint32_t>(std::stoul(events.back().substr(6)));
            events.pop_back();
        }
        events.push_back("yield " + std::to_string(n));
    }
};

class LoopUi : public UserInterface {
public:
    explicit LoopUi(LoopLog& log) : log_(log) {}
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon, MessageButtons) override {
        return MessageAnswer::Ok;
    }
    void SetBusyPointer(bool) override {}
    void LetWindowsUpdate() override { log_.Yield(1); }
    void LetWindowsUpdateMany(std::uint32_t n) override { log_.Yield(n); }

private:
    LoopLog& log_;
};

// A target that logs its writes and closing; the write numbered
// `failingWrite` (counted over all targets, from 1) fails once.
class LoggedFile : public HeldFile {
public:
    // The write counter is a reference shared by the targets of one run, which is what makes the
    // number of the failing write count across files. The inner file may be null; then writes are
    // logged and reported as done without storing anything.
    LoggedFile(std::unique_ptr<HeldFile> inner, std::string name, LoopLog& log, int& writes, int failingWrite)
        : inner_(std::move(inner)), name_(std::move(name)), log_(log), writes_(writes), failing_(failingWrite) {}
    bool Write(const void* d, std::size_t n) override {
        // The counter goes up for failed attempts too, so the retry has the next number and gets
        // through. That is why a write fails once and not for good.
        if (++writes_ == failing_) {
            log_.events.push_back("failed write " + name_);
            return false;
        }
        log_.events.push_back("write " + name_ + " " + std::to_string(n));
        return inner_ ? inner_->Write(d, n) : true;
    }
    void Close() override {
        log_.events.push_back("closed " + name_);
        if (inner_) inner_->Close();
    }
    void CheckInPlace() override {
        if (inner_) inner_->CheckInPlace();
    }

private:
    std::unique_ptr<HeldFile> inner_;
    std::string name_;
    LoopLog& log_;
    int& writes_;
    int failing_;
};

class LoggedTargets : public ForwardingFileSystem {
public:
    LoggedTargets(FileSystem& inner, LoopLog& log, int failingWrite)
        : ForwardingFileSystem(inner), log_(log), failing_(failingWrite) {}
    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& p) override {
        auto f = inner_.OpenFolder(p);
        if (!f) return f;
        return std::make_unique<Folder>(std::move(f), *this);
    }

private:
    class Folder : public ForwardingFolder {
    public:
        Folder(std::unique_ptr<OpenedFolder> f, LoggedTargets& owner) : ForwardingFolder(std::move(f)), owner_(owner) {}
        std::unique_ptr<HeldFile> CreateNewFile(const std::string& n) override {
            auto file = std::make_unique<LoggedFile>(inner_->CreateNewFile(n), n, owner_.log_, owner_.writes_, owner_.failing_);
            // Logged after the real file was created, so a creation that throws leaves no entry.
            // The test uses the last of these entries to find where the chunk loop starts.
            owner_.log_.events.push_back("created " + n);
            return file;
        }

    private:
        LoggedTargets& owner_;
    };
    LoopLog& log_;
    int failing_;
    int writes_ = 0;
};

// The chunk loop of file set `code` chunk by chunk, straight from the
// archive's bytes: every chunk in round order, each selected one
// unscrambled and appended where it is met.
EventLog ChunkByChunkLoop(PackageEnv& env, std::int16_t code, int failingWrite) {
    LoopLog log;
    LoopUi ui(log);
    // The clock writes its sleeps into the same log, so the pause before a retry has its place
    // among the yields and writes.
    FakeClock clock(0, &log.events);
    Ports ports{env.area.Fs(), env.shell, env.processes, env.system, ui, clock};
    const std::string archive = env.area.ReadFile(env.ArchivePath());
    const auto stored = ReadArchiveDirectory(env.area.Fs(), env.ArchivePath());
    const auto s = SelectEntries(stored.entries, *FileSetRows(code));
    // Keyed by target name, so the chunks of a member go to one file object across the rounds. The
    // objects have no real file behind them: this run yields events, not output.
    std::map<std::string, std::unique_ptr<LoggedFile>> files;
    int writes = 0;
    std::int32_t rounds = 0;
    for (const auto& st : s.states) rounds = std::max(rounds, st.chunkCount);
    std::size_t offset = 0;
    for (std::int32_t r = 1; r <= rounds; ++r) {
        ui.LetWindowsUpdate();
        for (std::size_t j = 0; j < s.directory.size(); ++j) {
            ui.LetWindowsUpdate();
            // A member whose chunks have run out still costs the one yield above, but takes no
            // bytes from the archive.
            if (r > s.states[j].chunkCount) continue;
            const auto& e = s.directory[j];
            ui.LetWindowsUpdate();
            std::vector<std::uint8_t> chunk(archive.begin() + static_cast<std::ptrdiff_t>(offset),
                                            archive.begin() + static_cast<std::ptrdiff_t>(offset) + e.chunkSize);
            // Moves on for unselected chunks as well, because they take up room in the data area;
            // doing this after the selected test would put the chunks that follow at wrong
            // offsets.
            offset += static_cast<std::size_t>(e.chunkSize);
            ui.LetWindowsUpdate();
            if (!s.states[j].selected) continue;
            ui.LetWindowsUpdate();
            auto& file = files[e.name];
            if (!file) file = std::make_unique<LoggedFile>(nullptr, e.name, log, writes, failingWrite);
            const bool last = r == s.states[j].chunkCount;
            // The last argument is the content left from this chunk on, and it matters when the
            // chunk is the last one. For 1500000 bytes in chunks of 32767, chunk 46 is the last
            // and holds 1500000 - 45 * 32767 = 25485 bytes, which fits 16 bits. In earlier rounds
            // the difference may not fit, but then last is false.
            AppendChunk(ports, file.get(), env.DestFile(e.name), chunk, ReduceKey(e.chunkSize), r, last,
                        static_cast<std::int16_t>(e.size - (r - 1) * e.chunkSize));
        }
    }
    return log.events;
}

TEST(ChunkLoop, YieldsAndWritesAsChunkByChunk) {
    // Members over several batches of the read-ahead, in chunk sizes that
    // interleave, with an unselected member between them; one write fails
    // once and is tried again after 500 ms.
    PackageEnv env;
    const std::vector<ArchiveMember> members = {Member("00B.qvm", 1500000, 32767), Member("other.bin", 900000, 30000),
                                                Member("00E.qvm", 300001, 1000), Member("00F.qvm", 7, 7),
                                                Member("00G.qvm", 2500000, 32767)};
    env.WriteArchive(members);
    // Round 1 has four writes, one for each selected member; from round 2 on 00F.qvm is finished
    // and there are three. Writes 38 to 40 therefore belong to round 13, and the failing one is
    // that of 00G.qvm.
    const int failingWrite = 40;
    const EventLog expected = ChunkByChunkLoop(env, 3815, failingWrite);

    LoopLog log;
    LoopUi ui(log);
    FakeClock clock(0, &log.events);
    LoggedTargets fs(env.area.Fs(), log, failingWrite);
    Ports ports{fs, env.shell, env.processes, env.system, ui, clock};
    ExtractPackage(ports, env.ArchivePath(), 3815, env.Dest());
    // The chunk loop lies between the last target created and the first closed.
    const auto firstClosed = std::find_if(log.events.begin(), log.events.end(),
                                          [](const std::string& e) { return e.rfind("closed ", 0) == 0; });
    const auto lastCreated = std::find_if(log.events.rbegin(), log.events.rend(), [](const std::string& e) {
                                 return e.rfind("created ", 0) == 0;
                             }).base();
    // The next line builds a log from this range, which is valid only if the creation really comes
    // before the closing. base() turns the reverse iterator into one just past the last "created"
    // entry.
    ASSERT_LT(lastCreated - log.events.begin(), firstClosed - log.events.begin());
    const EventLog loop(lastCreated, firstClosed);
    EXPECT_EQ(loop, expected);
    // Without this the comparison would also hold if neither run had met the failing write.
    EXPECT_NE(std::find(loop.begin(), loop.end(), "sleep: 500"), loop.end());
    for (const auto& m : members) {
        if (m.storedName == "other.bin") continue;
        EXPECT_EQ(env.area.ReadFile(env.DestFile(m.storedName)), m.bytes) << m.storedName;
    }
}

// A file system whose archive counts the bytes read from it and, from
// data-area offset `failFrom` on, fails each read (throwing, or as if the
// file ended there).
class WatchedArchive : public ForwardingFileSystem {
public:
    enum class Fault { None, Throws, EndsEarly };
    WatchedArchive(FileSystem& inner, std::int64_t failFrom = -1, Fault fault = Fault::None)
        : ForwardingFileSystem(inner), failFrom_(failFrom), fault_(fault) {}
    // Files opened for reading are wrapped, whatever their path; writing goes to the inner file
    // system unchanged.
    std::unique_ptr<InputFile> OpenRead(const std::string& p) override {
        return std::make_unique<File>(inner_.OpenRead(p), *this);
    }
    std::int64_t bytesRead = 0;

private:
    class File : public InputFile {
    public:
        // length_ is set from f_, not from the parameter, which has been moved from by then. This
        // relies on f_ being declared before length_, since members are initialised in the order
        // of their declaration.
        File(std::unique_ptr<InputFile> f, WatchedArchive& owner) : f_(std::move(f)), owner_(owner), length_(f_->Length()) {}
        std::int64_t Length() override { return length_; }
        // Plain reads are counted but do not fail; faults apply to ReadAt alone.
        std::size_t Read(void* b, std::size_t n) override {
            const std::size_t got = f_->Read(b, n);
            owner_.bytesRead += static_cast<std::int64_t>(got);
            return got;
        }
        std::size_t ReadAt(std::int64_t at, void* b, std::size_t n) override {
            // The directory at the end of the file always reads.
            const bool data = at < length_ - 200;
            // A read is hit if any part of it reaches past failFrom_, even if it starts before.
            // With EndsEarly it is cut down to the bytes in front: 500 bytes asked for at 1400
            // with a limit of 1600 become 200, and a read from 1600 on becomes 0.
            if (data && owner_.failFrom_ >= 0 && at + static_cast<std::int64_t>(n) > owner_.failFrom_) {
                if (owner_.fault_ == Fault::Throws) throw Error("Cannot read 'diDA.GZ': The device is not ready");
                n = static_cast<std::size_t>(std::max<std::int64_t>(owner_.failFrom_ - at, 0));
            }
            const std::size_t got = n == 0 ? 0 : f_->ReadAt(at, b, n);
            owner_.bytesRead += static_cast<std::int64_t>(got);
            return got;
        }

    private:
        std::unique_ptr<InputFile> f_;
        WatchedArchive& owner_;
        std::int64_t length_;
    };
    std::int64_t failFrom_;
    Fault fault_;
};

TEST(ChunkReads, OnlyTheSelectedChunksAreRead) {
    PackageEnv env;
    env.WriteArchive({Member("00B.qvm", 3000, 300), Member("other.bin", 2000000, 1000), Member("00E.qvm", 50, 20)});
    WatchedArchive fs(env.area.Fs());
    Ports ports{fs, env.shell, env.processes, env.system, env.ui, env.clock};
    ExtractPackage(ports, env.ArchivePath(), 3815, env.Dest());
    // Ten chunks of 300 and three of 20, the directory's records and its count byte.
    EXPECT_EQ(fs.bytesRead, 3000 + 3 * 20 + 3 * kRecordSize + 1);
    EXPECT_EQ(env.area.ReadFile(env.DestFile("00B.qvm")), Content("00B.qvm", 3000));
}

struct ReadFault {
    const char* label;
    WatchedArchive::Fault fault;
    // Text the error has to contain. For Throws it is the message WatchedArchive itself throws,
    // which must arrive with its reason intact; for EndsEarly it is the extractor's own wording.
    const char* report;
};

class ChunkReadFault : public ::testing::TestWithParam<ReadFault> {};

// A read that fails while the loop reads ahead is reported where the loop
// meets the chunk it could not read: every chunk before it is written, none
// after it.
TEST_P(ChunkReadFault, IsReportedAtTheChunkThatMetIt) {
    PackageEnv env;
    // Rounds of 00B.qvm (300) and other.bin (100): 00B's chunk 5 lies at 1600.
    env.WriteArchive({Member("00B.qvm", 3000, 300), Member("other.bin", 1000, 100)});
    // A round takes 300 + 100 = 400 bytes while both members last, so chunk 5 of 00B.qvm starts at
    // 4 * 400 = 1600 and the fault begins exactly there.
    WatchedArchive fs(env.area.Fs(), 1600, GetParam().fault);
    try {
        Ports ports{fs, env.shell, env.processes, env.system, env.ui, env.clock};
        ExtractPackage(ports, env.ArchivePath(), 3815, env.Dest());
        ADD_FAILURE() << "no report";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.Description()).find(GetParam().report), std::string::npos) << e.Description();
    }
    // Four chunks of 300 bytes were written and stay in place after the error. The comparison
    // needs Content to give the same leading bytes for 1200 as for 3000.
    EXPECT_EQ(env.area.ReadFile(env.DestFile("00B.qvm")), Content("00B.qvm", 1200));
}

INSTANTIATE_TEST_SUITE_P(Faults, ChunkReadFault,
                         ::testing::Values(ReadFault{"Throws", WatchedArchive::Fault::Throws, "The device is not ready"},
                                           ReadFault{"EndsEarly", WatchedArchive::Fault::EndsEarly,
                                                     "data area ends before the chunks"}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Errors: each leaves the destination (and everything else) as it was.

class Failing : public ::testing::Test {
protected:
    // Marks the other entry point in ExpectFailure and is not passed on as a set code.
    static constexpr std::int16_t kEveryMember = -1;  // the package tool's extract --all
    void SetUp() override {
        // Old files at the targets of two members that Good() stores, one of them read-only. A
        // deletion that ran before the archive was fully checked would show up as a difference
        // between the snapshots.
        env.area.WriteFile(env.DestFile("00B.qvm"), "old B");
        env.area.WriteFile(env.DestFile("00E.qvm"), "old E");
        env.area.SetReadOnly(env.DestFile("00E.qvm"));
    }
    std::string Good() {
        // Tests patch these entries by position: 0 is 00B.qvm with 9 chunks, 1 is 00E.qvm with 3,
        // and 2 is filler.bin with 4, which set 3815 does not select.
        return BuildArchiveBytes({Member("00B.qvm", 900, 100), Member("00E.qvm", 50, 20), Member("filler.bin", 4000, 1000)});
    }
    // Extracts `code`, expects an error whose description contains `needle`,
    // and that nothing changed anywhere.
    void ExpectFailure(const std::string& archive, const std::string& needle, std::int16_t code = 3815) {
        // The archive is written before the snapshot is taken, so that it is part of the state
        // that must not change.
        env.WriteArchiveBytes(archive);
        const auto before = env.Snapshot();
        try {
            if (code == kEveryMember) {
                ExtractEveryMember(env.ports, env.ArchivePath(), env.Dest());
            } else {
                env.Extract(code);
            }
            ADD_FAILURE() << "no error, expected one mentioning " << needle;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.Description()).find(needle), std::string::npos) << e.Description();
        }
        EXPECT_EQ(env.Snapshot(), before);
    }
    PackageEnv env;
};

TEST_F(Failing, UnknownSetCode) {
    ExpectFailure(Good(), "Subscript out of range", 0);
    ExpectFailure(Good(), "Subscript out of range", 1234);
    ExpectFailure(std::string(), "empty", 1234);  // the directory is read before the code is refused
}

TEST_F(Failing, MissingEmptyOrShortArchive) {
    ExpectFailure(std::string(), "empty");
    env.area.Fs().DeleteFile(env.ArchivePath(), true);
    const auto before = env.Snapshot();
    // Done by hand, because ExpectFailure would write the archive again. After the deletion the
    // archive is missing altogether, which has to fail as well and must not create anything.
    EXPECT_THROW(env.Extract(3815), Error);
    EXPECT_EQ(env.Snapshot(), before);
    // The count byte holds the number of entries plus the addend. The addend itself therefore
    // means no entries, and the value below it is no valid count either; both are refused. In the
    // last case the byte announces two entries, but the 30 bytes in front of it are too few for
    // two records.
    ExpectFailure(std::string(1, static_cast<char>(scramble::kCountAddend - 1)), "count byte");
    ExpectFailure(std::string(1, static_cast<char>(scramble::kCountAddend)), "count byte");
    ExpectFailure(std::string(30, '\0') + static_cast<char>(scramble::kCountAddend + 2), "too short");
}

TEST_F(Failing, HostileStoredNames) {
    // Each name still contains 00B.qvm, so the row of set 3815 selects it and the name check is
    // reached. They cover separators, a drive prefix, a stream, control and wildcard characters, a
    // final dot and device names. The literal with \x81 is split in two because a hex escape takes
    // in the hex digits that follow, here the 00B of the name.
    for (const std::string name :
         {"..\\00B.qvm", "../00B.qvm", "sub\\00B.qvm", "C:00B.qvm", "00B.qvm:stream", "00B.qvm\x01", "00B.qvm.",
          "CON.00B.qvm", "nul.00B.qvm", "LPT1.00B.qvm", "com9.00B.qvm", "00B.qvm?", "00B.qvm*", "\xC2\x81" "00B.qvm",
          "00B.qvm\xC2\x9D"}) {
        SCOPED_TRACE(name);
        std::string archive = Good();
        PatchRecord(archive, 0, [&](EntryRecord& r) { r.name = name; });
        ExpectFailure(archive, "not a plain file name");
    }
}

// extract --all: two entries that are one file name (after trimming blanks,
// as Windows compares names), names with unassigned codes, and a folder in
// the way are refused before anything changes.
TEST_F(Failing, EveryMemberRefusesWhatWouldMergeOrBreak) {
    struct Case {
        const char* name;     // given to entry 1 ("00E.qvm")
        const char* needle;
    };
    for (const auto& c : std::vector<Case>{{"00B.qvm", "one file name"},
                                           {"  00B.qvm", "one file name"},
                                           {"00b.QVM", "one file name"},
                                           {"\xC3\xA0.qvm", nullptr},
                                           {"00B\xC2\x81.qvm", "unassigned"}}) {
        SCOPED_TRACE(c.name);
        std::string archive = Good();
        PatchRecord(archive, 1, [&](EntryRecord& r) { r.name = c.name; });
        // A null needle marks the pair that differs in a letter outside ASCII. Entry 1 alone would
        // clash with nothing, so entry 0 gets the same name in upper case (C3 80 against C3 A0 in
        // UTF-8), and the comparison has to ignore case for such letters too.
        if (c.needle) {
            ExpectFailure(archive, c.needle, kEveryMember);
        } else {
            // "\xE0" and "\xC0" are one file name; "\xE0" alone is not.
            PatchRecord(archive, 0, [](EntryRecord& r) { r.name = "\xC3\x80.QVM"; });
            ExpectFailure(archive, "one file name", kEveryMember);
        }
    }
    // Two names with different unassigned codes would both become U+FFFD
    // in a lossy conversion; each is refused.
    std::string archive = Good();
    PatchRecord(archive, 0, [](EntryRecord& r) { r.name = "x\xC2\x8D.qvm"; });
    PatchRecord(archive, 1, [](EntryRecord& r) { r.name = "x\xC2\x8F.qvm"; });
    ExpectFailure(archive, "unassigned", kEveryMember);

    // The folder stays in the destination, so this case comes last. Extracting filler.bin takes
    // the every-member mode, as set 3815 has no row for it.
    env.area.MakeFolder(env.DestFile("filler.bin"));
    ExpectFailure(Good(), "in the way", kEveryMember);
}

TEST(Extract, EveryMemberWritesEachUnderItsStoredNameAndAnEmptyFileForSizeZero) {
    PackageEnv env;
    const std::vector<ArchiveMember> members = {Member("a.bin", 1000, 300), Member("empty.bin", 0, 10),
                                                Member("b \xC3\xA9.bin", 70000, 32767)};
    env.WriteArchive(members);
    env.area.WriteFile(env.DestFile("a.bin"), std::string(5000, 'x'));
    env.area.SetReadOnly(env.DestFile("a.bin"));
    env.area.WriteFile(env.DestFile("empty.bin"), "old");
    const PackageSelection selection = ExtractEveryMember(env.ports, env.ArchivePath(), env.Dest());
    for (const auto& m : members) EXPECT_EQ(env.area.ReadFile(env.DestFile(m.storedName)), m.bytes) << m.storedName;
    EXPECT_EQ(env.area.List(env.Dest()).size(), 3u);
    // 70000 bytes in chunks of 32767 are two full chunks and a third with 4466 bytes of content.
    EXPECT_EQ(selection.states[2].chunkCount, 3);
}

TEST_F(Failing, AnEntryThatIsAllBlanksWouldTargetTheFolderItself) {
    // A row whose member name is empty cannot exist, but an entry whose name
    // trims to nothing is refused once a row selects it by substring.
    std::string archive = Good();
    PatchRecord(archive, 0, [](EntryRecord& r) { r.name = "00B.qvm" + std::string(12, ' ') + "\x7f"; });
    ExpectFailure(archive, "not a plain file name");
}

TEST_F(Failing, TruncatedDataArea) {
    std::string archive = Good();
    // The data area ends where the three records and the count byte begin. The byte removed is the
    // last of 00B.qvm's ninth chunk, as the other members have run out by then. The records are
    // found from the end of the file, so they still read correctly and just the length check can
    // notice.
    const std::size_t dataEnd = archive.size() - 1 - 3 * kRecordSize;
    archive.erase(dataEnd - 1, 1);  // one byte short of the announced chunks
    ExpectFailure(archive, "data area ends");
}

TEST_F(Failing, ChunkSizeZeroOrNegativeSize) {
    std::string archive = Good();
    // Record 2 is filler.bin, which set 3815 does not extract. The archive is refused all the
    // same, so the sizes are checked for unselected entries too.
    PatchRecord(archive, 2, [](EntryRecord& r) { r.chunkSize = 0; });
    ExpectFailure(archive, "chunk size 0");
    archive = Good();
    PatchRecord(archive, 1, [](EntryRecord& r) { r.size = -1; });
    ExpectFailure(archive, "size -1");
}

TEST_F(Failing, KeystreamProductPast32Bits) {
    // 11 chunks of 32765 bytes (key 2): 2 * 32765^2 + 13 * 32765 > 2^31 - 1.
    // The data area is large enough; only the keystream is out of range.
    std::string archive = BuildArchiveBytes({Member("00B.qvm", 10, 100), Member("filler.bin", 11 * 32767, 32767)});
    // The sum above is 2147516395, which is 32748 more than a signed 32-bit value holds. The
    // archive was built with 11 * 32767 bytes for filler.bin plus a chunk of 100, more than the 11
    // * 32765 now claimed. Setting filler.bin's size to 0 drops its own claim on that data, so the
    // length check passes and the keystream check is the one that fails.
    PatchRecord(archive, 0, [](EntryRecord& r) {
        r.size = 11 * 32765;
        r.chunkSize = 32765;
    });
    PatchRecord(archive, 1, [](EntryRecord& r) { r.size = 0; });
    ExpectFailure(archive, "keystream");
}

TEST_F(Failing, TargetThatCannotBeOpenedAlthoughItsFolderExists) {
    // A folder under the member's own name means no file can be created there. It is made before
    // the snapshot, so it has to be still there afterwards.
    env.area.MakeFolder(env.DestFile("00G.qvm"));
    ExpectFailure(BuildArchiveBytes({Member("00G.qvm", 10, 100)}), "00G.qvm");
}

TEST(Extract, MemberMissingForARenameFailsAfterAllChunks) {
    PackageEnv env;
    auto members = Set7492Members();
    members.erase(members.begin() + 3);  // InfoBox.exe
    env.WriteArchive(members);
    // A missing member is noticed in the rename pass, not up front, and what was done by then is
    // not undone. Unlike the Failing tests, this one therefore expects a changed destination: the
    // first row has its final name, while qvSafeWebNav.038 still has its temporary one.
    EXPECT_THROW(env.Extract(7492), Error);
    // Rows before the missing one were renamed; the chunks of every member
    // were written.
    EXPECT_TRUE(env.area.Fs().FileExists(env.DestFile("Zedozivu +.exe")));
    EXPECT_TRUE(env.area.Fs().FileExists(env.DestFile("qvSafeWebNav.038")));
}

}  // namespace
}  // namespace zd::test
