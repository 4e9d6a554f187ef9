// The check the package tool runs before an archive ships: one table of
// small archives, each with exactly the findings an install would meet.
#include <gtest/gtest.h>

#include <functional>

#include "package/archive_check.h"
#include "package/archive_writer.h"
#include "package/extract.h"
#include "tests/package/package_test_support.h"

namespace zd::test {
namespace {

// Matches the stored name exactly, letter case included. A missing name records a failure but
// still returns 0, so the caller goes on with the first member and the case is already marked as
// failed.
std::size_t IndexOf(const std::vector<ArchiveMember>& members, const std::string& name) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].storedName == name) return i;
    }
    ADD_FAILURE() << "no member " << name;
    return 0;
}

// One row of the table. What the writer accepts is set up through the members; what it would
// refuse, such as a second entry of one file name, is patched into the finished bytes instead. An
// empty function skips its step.
struct CheckCase {
    // Becomes part of the generated test name, so it must be unique in the table and hold just
    // letters and digits.
    const char* label;
    // Changes the demo-like members, then the archive's bytes.
    std::function<void(std::vector<ArchiveMember>&)> members;
    // Gets the members as the first function left them, because their positions are the record
    // indexes that Patch needs.
    std::function<void(std::string&, const std::vector<ArchiveMember>&)> bytes;
    std::vector<std::string> findings;  // each matched by exactly one finding, in order
    // Lets an archive hold fewer members than the sets ask for. With three members left, the rows
    // that select nothing must give no finding.
    bool partial = false;
};

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

// Builds the archive in memory, changes it, writes it to a temporary folder and compares the
// findings one by one. The expected texts are fragments, so a finding may say more than its row
// quotes, but a surplus, missing or reordered finding fails.
TEST_P(CheckTable, FindsExactlyWhatAnInstallWouldMeet) {
    const CheckCase& c = GetParam();
    auto members = DemoLikeMembers();
    if (c.members) c.members(members);
    std::string bytes = BuildArchiveBytes(members);
    if (c.bytes) c.bytes(bytes, members);
    TempArea area;
    area.WriteFile(area.Path("a.gz"), bytes);
    const auto found = CheckArchive(area.Fs(), area.Path("a.gz"), {c.partial});
    std::string all;
    for (const auto& f : found) all += "\n  " + f;
    // Has to stop the test on a mismatch: the loop below indexes the expected findings by the
    // number found and would run past their end.
    ASSERT_EQ(found.size(), c.findings.size()) << all;
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_NE(found[i].find(c.findings[i]), std::string::npos) << "expected " << c.findings[i] << " in" << all;
        // A finding stays on one line even when an entry name holds a line feed, which must come
        // out as the text \x0A.
        EXPECT_EQ(found[i].find('\n'), std::string::npos) << found[i];
    }
}

// Changes one directory record and leaves the data area alone. The member's position serves as the
// record index, so the list must keep the order it had when the bytes were built.
void Patch(std::string& bytes, const std::vector<ArchiveMember>& members, const std::string& name,
           const std::function<void(EntryRecord&)>& change) {
    PatchRecord(bytes, static_cast<int>(IndexOf(members, name)), change);
}

// Findings count entries from 0 and rows from 1: the 37 demo-like members are entries 0 to 36, so
// a member pushed at the end is entry 37, while "Alarm.WAV", entry 0, belongs to row 1. A byte
// added or removed at the very front alters the length of the data area and leaves the records
// readable.
INSTANTIATE_TEST_SUITE_P(
    Archives, CheckTable,
    ::testing::Values(
        CheckCase{"Whole", {}, {}, {}},
        CheckCase{"RowSelectsNothing",
                  [](auto& m) { m.erase(m.begin() + static_cast<std::ptrdiff_t>(IndexOf(m, "Alarm.WAV"))); },
                  {},
                  {"set 5327 row 1 \"Alarm.WAV\" selects no entry"}},
        CheckCase{"PartialArchiveMayLackMembers",
                  [](auto& m) { m.resize(3); },
                  {},
                  {},
                  true},
        CheckCase{"X86MemberStoredUnderALongerName",
                  [](auto& m) { m[IndexOf(m, "00B.qvm")].storedName = "x86_00B.qvm"; }, {},
                  {"set 3815 row 1 \"00B.qvm\" selects entry 30 \"x86_00B.qvm\", which is written under that stored "
                   "name; the uninstall removes only \"00B.qvm\" from the x86 folder"}},
        CheckCase{"X86MemberStoredInOtherLetterCaseIsOneFileName",
                  [](auto& m) { m[IndexOf(m, "00B.qvm")].storedName = "00b.QVM"; }, {}, {}},
        CheckCase{"RenameRowSelectsTwoEntries",
                  [](auto& m) { m.push_back(Member("old-qvMEV.exe", 100, 64)); },
                  {},
                  {"set 5327 row 6 \"qvMEV.exe\" renames and selects 2 entries",
                   "set 5327: entry 5 \"qvMEV.exe\" and entry 37 \"old-qvMEV.exe\" are both written to \"qvMEV.089\""}},
        CheckCase{"RenameMemberOfSizeZero",
                  [](auto& m) { m[IndexOf(m, "InfoBox.exe")].bytes.clear(); },
                  {},
                  {"set 7492 row 4 \"InfoBox.exe\": no file \"InfoBox.584\" is written (its member has size 0), so the "
                   "rename to \"InfoBox.exe\" fails"}},
        CheckCase{"TwoEntriesOfOneFileName",
                  {},
                  [](auto& b, const auto& m) { Patch(b, m, "qvjmos.SIG", [](EntryRecord& r) { r.name = "QVECSE.sig"; }); },
                  {"entry 6 \"QVECSE.sig\" and entry 1 \"qvecse.SIG\" are one file name",
                   "set 5327 row 7 \"qvjmos.SIG\" selects no entry",
                   "set 5327: entry 1 \"qvecse.SIG\" and entry 6 \"QVECSE.sig\" are both written to"}},
        CheckCase{"AccentedLettersAreOneFileNameToo",
                  [](auto& m) {
                      m.push_back(Member("\xC3\xA9t\xC3\xA9.qvm", 10, 5));
                      // Built under a harmless name and renamed in its record afterwards, so that
                      // the two names differ in nothing but letter case, accented letters
                      // included.
                      m.push_back(Member("x.bin", 10, 5));
                  },
                  [](auto& b, const auto& m) { Patch(b, m, "x.bin", [](EntryRecord& r) { r.name = "\xC3\x89T\xC3\x89.QVM"; }); },
                  {"are one file name"}},
        CheckCase{"KeystreamOutOfRange",
                  [](auto& m) { m.push_back(Member("filler.bin", 11 * 32767, 32767)); },
                  [](auto& b, const auto& m) {
                      Patch(b, m, "00J.qvm", [](EntryRecord& r) {
                          // Eleven chunks of 32765 bytes, whose key is 32765 mod 3 = 2. Ten chunks
                          // would still fit 32 bits; the eleventh takes the keystream product past
                          // them.
                          r.size = 11 * 32765;
                          r.chunkSize = 32765;
                      });
                      // The filler's 11 * 32767 = 360,437 bytes stay in the data area and cover
                      // the 360,415 that "00J.qvm" now claims. Without them the area would be too
                      // short and the second finding would say "fewer than".
                      Patch(b, m, "filler.bin", [](EntryRecord& r) { r.size = 0; });
                  },
                  // The patched sizes no longer add up to the data area.
                  {"entry 36 \"00J.qvm\": the keystream product", "more than the"}},
        CheckCase{"DataAreaLonger", {}, [](auto& b, const auto&) { b.insert(0, "x"); }, {"bytes, more than the"}},
        CheckCase{"DataAreaShorter", {}, [](auto& b, const auto&) { b.erase(0, 1); }, {"bytes, fewer than the"}},
        CheckCase{"NameNotPlain",
                  {},
                  [](auto& b, const auto& m) { Patch(b, m, "00B.qvm", [](EntryRecord& r) { r.name = "..\\00B.qvm"; }); },
                  {"entry 30 \"..\\\\00B.qvm\": not a plain file name: the name holds a path separator",
                   "set 3815 row 1 \"00B.qvm\" selects entry 30"}},
        CheckCase{"UnassignedCodeAndControlCharacterShownEscaped",
                  {},
                  [](auto& b, const auto& m) {
                      // The hyphen ends the hex escape; a 0 straight after \x81 would be read as
                      // part of it. The name still ends in "00B.qvm", so row 1 goes on selecting
                      // the entry and adds its own finding.
                      Patch(b, m, "00B.qvm", [](EntryRecord& r) { r.name = "A\xC2\x81-00B.qvm"; });
                      Patch(b, m, "00E.qvm", [](EntryRecord& r) { r.name = "\x1b[2J\n00E.qvm"; });
                  },
                  {"entry 30 \"A\\x81-00B.qvm\": not a plain file name: the name holds a code the ANSI code page "
                   "leaves unassigned",
                   "entry 31 \"\\x1B[2J\\x0A00E.qvm\": not a plain file name: the name holds a control character",
                   "set 3815 row 1 \"00B.qvm\" selects entry 30", "set 3815 row 2 \"00E.qvm\" selects entry 31"}},
        CheckCase{"ChunkSizeZero",
                  {},
                  [](auto& b, const auto& m) { Patch(b, m, "00B.qvm", [](EntryRecord& r) { r.chunkSize = 0; }); },
                  {"chunk size 0 is below 1", "more than the"}},
        CheckCase{"Unreadable", {}, [](auto& b, const auto&) { b.clear(); }, {"is empty"}}),
    [](const auto& info) { return std::string(info.param.label); });

// What the check passes, the extraction of every set does without an error.
TEST(CheckArchive, APassedArchiveExtractsEverySet) {
    PackageEnv env;
    auto members = DemoLikeMembers();
    // Leaves the chunk size to the writer, so the extraction runs on the sizes it picks by
    // default.
    for (auto& m : members) m.chunkSize = kLargestChunkSize;
    env.WriteArchive(members);
    // Compares with an empty list rather than a count, so a failure prints the findings. The
    // extraction is tried only on an archive that passed.
    ASSERT_EQ(CheckArchive(env.area.Fs(), env.ArchivePath()), std::vector<std::string>{});
    for (const auto code : kAllSetCodes) EXPECT_NO_THROW(env.Extract(code)) << code;
}

}  // namespace
}  // namespace zd::test
