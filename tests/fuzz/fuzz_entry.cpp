#include "tests/fuzz/fuzz_entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "package/extract.h"
#include "platform/error.h"
#include "tests/fakes/temp_area.h"

namespace zd::fuzz {
namespace {

class QuietUi : public UserInterface {
public:
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon, MessageButtons) override {
        return MessageAnswer::Ok;
    }
    void SetBusyPointer(bool) override {}
    void Yield() override {}
};

class InstantClock : public Clock {
public:
    int SecondOfMinute() override { return 0; }
    std::int64_t MonotonicMs() override { return 0; }
    void Sleep(std::uint32_t) override {}
};

class Source : public SystemInfo {
public:
    explicit Source(std::string folder) : folder_(std::move(folder)) {}
    std::uint32_t GetSystemDirectoryRaw(char* b, std::uint32_t n) override {
        if (n > 0) b[0] = '\0';
        return 0;
    }
    bool GetUserNameRaw(char*, std::uint32_t*) override { return false; }
    std::string SetupSourceFolder() override { return folder_; }

private:
    std::string folder_;
};

class NoShell : public Shell {
public:
    std::string SpecialFolder(const std::string&) override { throw Error("none"); }
    void SaveShortcut(const ShortcutSpec&) override { throw Error("none"); }
};

class NoProcesses : public Processes {
public:
    std::unique_ptr<StartedProgram> Start(const std::string&, WindowStyle, const std::string&) override {
        throw Error("none");
    }
    ShellRun ShellExecuteAndWait(const std::string&, const std::string&, WindowStyle, const std::string&) override {
        return {};
    }
};

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// <area>\box holds dist\files\diDA.GZ and dest; an escape of one or two
// levels would show in box or in the area itself.
struct Scratch {
    test::TempArea area;
    std::string box = area.Path("box");
    std::string dist = box + "\\dist";
    std::string dest = box + "\\dest";
};

Scratch& TheScratch() {
    static Scratch* s = new Scratch();  // lives for the process
    return *s;
}

void ExpectOnly(test::TempArea& area, const std::string& folder, const std::vector<std::string>& names) {
    const auto found = area.List(folder);
    if (found != names) {
        std::string list;
        for (const auto& n : found) list += " '" + n + "'";
        Finding("unexpected entries in " + folder + ":" + list);
    }
}

}  // namespace

void RunExtractionInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    Scratch& s = TheScratch();
    FileSystem& fs = s.area.Fs();
    if (fs.FolderExists(s.box)) fs.DeleteFolder(s.box, true);
    s.area.MakeFolder(s.dist + "\\files");
    const std::uint8_t mode = data[0];
    const bool destMissing = (mode & 4) != 0;
    if (!destMissing) {
        s.area.MakeFolder(s.dest);
        if (mode & 8) {
            s.area.WriteFile(s.dest + "\\00B.qvm", "old");
            s.area.SetReadOnly(s.dest + "\\00B.qvm");
            s.area.WriteFile(s.dest + "\\Zedozivu +.exe", "old main program");
        }
    }
    s.area.WriteFile(s.dist + "\\files\\diDA.GZ", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    static constexpr std::int16_t kCodes[] = {5327, 7492, 3815, 0};

    QuietUi ui;
    InstantClock clock;
    Source source(s.dist);
    NoShell shell;
    NoProcesses processes;
    Ports ports{fs, shell, processes, source, ui, clock};
    try {
        ExtractFileSet(ports, kCodes[mode & 3], s.dest);
    } catch (const Error&) {
        // A refused archive is an expected outcome.
    } catch (const std::exception& e) {
        Finding(std::string("exception other than zd::Error: ") + e.what());
    }

    ExpectOnly(s.area, s.area.Folder(), {"box\\"});
    ExpectOnly(s.area, s.box, destMissing ? std::vector<std::string>{"dist\\"} : std::vector<std::string>{"dest\\", "dist\\"});
    ExpectOnly(s.area, s.dist, {"files\\"});
    ExpectOnly(s.area, s.dist + "\\files", {"diDA.GZ"});
    if (!destMissing) {
        for (const auto& name : s.area.List(s.dest)) {
            if (!name.empty() && name.back() == '\\') Finding("a folder appeared in the destination: " + name);
        }
    }
}

}  // namespace zd::fuzz
