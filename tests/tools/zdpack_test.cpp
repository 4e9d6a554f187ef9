// zdpack run as a program: what it refuses, what it writes, what it prints.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "package/archive_writer.h"
#include "package/file_sets.h"
#include "tests/package/package_test_support.h"

namespace zd::test {
namespace {

namespace fs = std::filesystem;

struct Result {
    int exit = -1;
    std::string out, err;
};

class Zdpack : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zdpack-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "dest");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static std::string Quote(const std::string& s) {
        std::string out = "'";
        for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs zdpack in the test's folder.
    Result Run(const std::vector<std::string>& args) {
        std::string cmd = "cd " + Quote(dir_.string()) + " && " + Quote(ZDPACK_PATH);
        for (const auto& a : args) cmd += " " + Quote(a);
        cmd += " >out.txt 2>err.txt";
        Result r;
        const int status = std::system(cmd.c_str());
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Slurp(dir_ / "out.txt");
        r.err = Slurp(dir_ / "err.txt");
        return r;
    }
    void Write(const std::string& rel, const std::string& bytes) {
        std::ofstream out(dir_ / rel, std::ios::binary);
        out << bytes;
    }
    // Every file under dest, name -> content.
    std::map<std::string, std::string> Dest() {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(dir_ / "dest")) {
            out[e.path().filename().string()] = e.is_directory() ? "<folder>" : Slurp(e.path());
        }
        return out;
    }
    static int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

    fs::path dir_;
};

std::string ThreeMembers() {
    return BuildArchiveBytes({Member("00B.qvm", 900, 100), Member("00E.qvm", 50, 20), Member("filler.bin", 4000, 1000)});
}

// extract --all refuses, before it changes anything, what would merge two
// members into one file or write a name the code page does not have.
TEST_F(Zdpack, ExtractAllRefusesBeforeChangingAnything) {
    struct Case {
        const char* label;
        const char* name0;  // given to entry 0
        const char* name1;  // given to entry 1
        const char* needle;
    };
    for (const auto& c : std::vector<Case>{{"same name", "same.txt", "same.txt", "one file name"},
                                           {"blanks before", "a.txt", "  a.txt", "one file name"},
                                           {"letter case", "\xC3\xA9t\xC3\xA9.txt", "\xC3\x89T\xC3\x89.TXT", "one file name"},
                                           {"unassigned codes", "a\xC2\x81.txt", "a\xC2\x8D.txt", "unassigned"}}) {
        SCOPED_TRACE(c.label);
        std::string archive = ThreeMembers();
        PatchRecord(archive, 0, [&](EntryRecord& r) { r.name = c.name0; });
        PatchRecord(archive, 1, [&](EntryRecord& r) { r.name = c.name1; });
        Write("a.gz", archive);
        Write("dest/filler.bin", "old filler");
        const auto before = Dest();
        const auto r = Run({"extract", "a.gz", "dest", "--all"});
        EXPECT_EQ(r.exit, 1) << r.err;
        EXPECT_NE(r.err.find(c.needle), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(Dest(), before);
    }
    // A folder in the way of one member: the other targets keep their bytes.
    Write("a.gz", ThreeMembers());
    fs::create_directories(dir_ / "dest" / "00E.qvm");
    const auto before = Dest();
    const auto r = Run({"extract", "a.gz", "dest", "--all"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("in the way"), std::string::npos) << r.err;
    EXPECT_EQ(Dest(), before);
}

// Both modes write a name of the code page as the host's UTF-8, and the same.
TEST_F(Zdpack, BothModesWriteNamesAsUtf8) {
    const std::string content = Content("x", 5000);
    ArchiveMember m = Member("\xC3\xA9-00B.qvm", 5000, 1000);
    Write("a.gz", BuildArchiveBytes({m}));
    auto r = Run({"extract", "a.gz", "dest", "--set", "3815"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Dest(), (std::map<std::string, std::string>{{"\xC3\xA9-00B.qvm", m.bytes}}));
    fs::remove(dir_ / "dest" / "\xC3\xA9-00B.qvm");
    r = Run({"extract", "a.gz", "dest", "--all"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Dest(), (std::map<std::string, std::string>{{"\xC3\xA9-00B.qvm", m.bytes}}));
    // An unassigned code is refused by --set as by --all.
    std::string archive = BuildArchiveBytes({m});
    PatchRecord(archive, 0, [](EntryRecord& e) { e.name = "\xC2\x90-00B.qvm"; });
    Write("b.gz", archive);
    r = Run({"extract", "b.gz", "dest", "--set", "3815"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("\\x90-00B.qvm"), std::string::npos) << r.err;
}

// Errors are one line, hostile names escaped, the archive named as given.
TEST_F(Zdpack, MessagesAreOneLineAndNameTheArchiveAsGiven) {
    std::string archive = ThreeMembers();
    PatchRecord(archive, 0, [](EntryRecord& e) { e.name = "00B.qvm\n\x1b[2J\x7f"; });
    fs::create_directories(dir_ / "in dir");
    Write("in dir/pack.gz", archive);
    for (const auto& mode : std::vector<std::vector<std::string>>{{"--set", "3815"}, {"--all"}}) {
        std::vector<std::string> args = {"extract", "in dir/pack.gz", "dest"};
        args.insert(args.end(), mode.begin(), mode.end());
        const auto r = Run(args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("'in dir/pack.gz'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("00B.qvm\\x0A\\x1B[2J\\x7F"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("<zdpack-source>"), std::string::npos) << r.err;
    }
    // A control character in an argument is escaped too.
    const auto r = Run({"verify", "no\nsuch.gz"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("no\\x0Asuch.gz"), std::string::npos) << r.err;
}

// verify: one line per finding and a non-zero exit; build runs the same
// checks on what it wrote and fails with them; the default chunk size is the
// largest legal.
TEST_F(Zdpack, VerifyAndBuildReportEachFinding) {
    auto members = DemoLikeMembers();
    members[3].bytes.clear();  // About_Zedozivu.txt: no finding (no rename)
    for (auto& m : members) {
        if (m.storedName == "InfoBox.exe") m.bytes.clear();  // its rename would fail
    }
    members.erase(members.begin());  // Alarm.WAV: its row selects nothing
    Write("a.gz", BuildArchiveBytes(members));
    auto r = Run({"verify", "a.gz"});
    EXPECT_EQ(r.exit, 1);
    ASSERT_EQ(Lines(r.err), 2) << r.err;
    EXPECT_NE(r.err.find("zdpack: a.gz: set 5327 row 1 \"Alarm.WAV\" selects no entry\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zdpack: a.gz: set 7492 row 4 \"InfoBox.exe\": no file \"InfoBox.584\""), std::string::npos)
        << r.err;
    EXPECT_EQ(Run({"--partial", "verify", "a.gz"}).exit, 1) << "a size-0 rename is a finding even so";

    fs::create_directories(dir_ / "members");
    Write("members/00B.qvm", std::string(100000, 'b'));
    Write("members/00E.qvm", "e");
    r = Run({"build", "out.gz", "--folder", "members"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("selects no entry"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.gz"));
    r = Run({"--partial", "build", "out.gz", "--folder", "members"});
    ASSERT_EQ(r.exit, 0) << r.err;
    r = Run({"--partial", "verify", "out.gz"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out.find("fit to ship"), std::string::npos) << "rows were let pass: " << r.out;
    EXPECT_NE(r.out.find("(--partial)"), std::string::npos) << r.out;
    r = Run({"list", "out.gz"});
    EXPECT_NE(r.out.find("00B.qvm                   100000  32767       4"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("00E.qvm                        1      1       1"), std::string::npos) << r.out;
    r = Run({"extract", "out.gz", "dest", "--set", "3815"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Dest(), (std::map<std::string, std::string>{{"00B.qvm", std::string(100000, 'b')}, {"00E.qvm", "e"}}));
    // What verify let pass with --partial: set 5327's renames fail, and the
    // message names the file as a path of this host.
    r = Run({"extract", "out.gz", "dest", "--set", "5327"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("'dest/qvMEV.089'"), std::string::npos) << r.err;
}

// Paths in any script reach the tool as they are; a stored name must have a
// Windows-1252 form (the archive's code page), and one that has it lists and
// extracts as the same characters; bytes that are not UTF-8 are refused.
TEST_F(Zdpack, PathsInAnyScriptAndNamesOfTheArchivesCodePage) {
    const std::string greek = "\xCE\x94\xCE\xB9\xCE\xB1\xCE\xBD\xCE\xBF\xCE\xBC\xCE\xAE \xE9\x85\x8D\xE5\xB8\x83";
    fs::create_directories(dir_ / greek / "members");
    Write(greek + "/members/00B.qvm", "b");
    Write(greek + "/members/\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.qvm", "e");
    auto r = Run({"--partial", "build", greek + "/out.gz", "--folder", greek + "/members"});
    ASSERT_EQ(r.exit, 0) << r.err;
    r = Run({"list", greek + "/out.gz"});
    // Padded by characters: the columns stay in line with the ASCII names.
    EXPECT_NE(r.out.find("\n    1  \xC3\xA9t\xC3\xA9 \xE2\x82\xAC.qvm" + std::string(22, ' ') + "1      1       1\n"),
              std::string::npos)
        << r.out;
    r = Run({"extract", greek + "/out.gz", "dest", "--all"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Dest(), (std::map<std::string, std::string>{{"00B.qvm", "b"}, {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.qvm", "e"}}));
    // A name the code page lacks, and a path that is not UTF-8.
    Write(greek + "/members/\xCE\xA9.qvm", "o");
    r = Run({"--partial", "build", "other.gz", "--folder", greek + "/members"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("\xCE\xA9.qvm\": the name holds a character outside the ANSI code page (Windows-1252)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "other.gz"));
    r = Run({"list", "caf\xE9.gz"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("'caf\\xE9.gz' is not UTF-8 text"), std::string::npos) << r.err;
}

// sets: every row of the three file sets, in table order, as the setup
// program has them; the demo archive and the end-to-end tests read their
// names from here.
TEST_F(Zdpack, SetsPrintsEveryRowOfTheFileSets) {
    const auto r = Run({"sets"});
    ASSERT_EQ(r.exit, 0) << r.err;
    std::string expected;
    for (const std::int16_t code : kAllSetCodes) {
        for (const FileSetRow& row : *FileSetRows(code)) {
            expected += std::to_string(code) + "\t" + std::string(row.memberName) + "\t" + std::string(row.tempName) +
                        "\t" + std::string(row.finalName) + "\n";
        }
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(Lines(r.out), 17 + 14 + 7);
    // A row without renames and one with both names, as a script splits them.
    EXPECT_EQ(r.out.rfind("5327\tAlarm.WAV\t\t\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n7492\tZedozivu +.exe\tZedozivu +.836\tZedozivu +.exe\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - std::string("3815\t00J.qvm\t\t\n").size()), "3815\t00J.qvm\t\t\n");
    EXPECT_TRUE(r.err.empty()) << r.err;

    const auto extra = Run({"sets", "5327"});
    EXPECT_EQ(extra.exit, 2);
    EXPECT_NE(extra.err.find("sets takes no arguments"), std::string::npos) << extra.err;
}

}  // namespace
}  // namespace zd::test
