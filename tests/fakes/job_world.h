// The machine for the tests of the jobs' procedures (install, completion,
// repair, uninstall, the windows that run them): the real file system of a
// fresh TempArea behind a fault-injecting decorator that records every call
// ("fs: <Op> <path>"), the shell's all-users folders inside the area, the
// fakes of the other ports, all writing into one event log; the
// distribution's package archive when a test writes one (WriteArchive).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/archive_writer.h"
#include "platform/ports.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/faulty_filesystem.h"
#include "tests/fakes/temp_area.h"

#ifdef _WIN32
#include <process.h>
#define ZD_TEST_PID _getpid()
#else
#include <unistd.h>
#define ZD_TEST_PID getpid()
#endif

namespace zd::test {

struct JobWorld {
    JobWorld()
        : fs(area.Fs(), &log),
          shell({{"AllUsersDesktop", area.Path("Desktop")},
                 {"AllUsersStartMenu", area.Path("StartMenu")},
                 {"AllUsersStartup", area.Path("StartUp")}},
                &log),
          processes(&log),
          ui(&log),
          clock(0, &log),
          ports{fs, shell, processes, system, ui, clock} {
        // The system drive is the drive of the area (under Wine a real
        // drive, so the names that land at its root are made unique).
        system.systemDirectory = area.Folder().substr(0, 2) + "\\WINDOWS\\system32";
        system.userName = "zdtest" + std::to_string(ZD_TEST_PID);
        system.localAppData = UserFolder() + "\\AppData\\Local";
        system.sourceFolder = area.Path("dist");
        area.MakeFolder(area.Path("Desktop"));
        area.MakeFolder(area.Path("StartMenu\\Programs"));
        area.MakeFolder(area.Path("StartUp"));
        RemoveOutside();
    }
    ~JobWorld() { RemoveOutside(); }

    std::string Drive() const { return area.Folder().substr(0, 2); }
    std::string X86() const { return Drive() + "\\x86"; }
    std::string UserFolder() const { return Drive() + "\\Users\\" + system.userName; }
    std::string VirtualStore() const {
        return UserFolder() + "\\AppData\\Local\\VirtualStore\\Program Files\\Zedozivu";
    }
    std::string Root() const { return area.Path("Apps"); }
    std::string Product() const { return Root() + "\\Zedozivu"; }
    std::string Desktop() const { return area.Path("Desktop"); }
    std::string StartMenu() const { return area.Path("StartMenu"); }
    std::string ProductMenu() const { return area.Path("StartMenu\\Programs\\Zedozivu"); }
    std::string StartUp() const { return area.Path("StartUp"); }
    // The distribution's package archive: <setup source folder>\files\diDA.GZ.
    std::string Archive() const { return system.sourceFolder + "\\files\\diDA.GZ"; }

    // Writes the demo-like package archive (a member for every row of the
    // three file sets) into the distribution.
    void WriteArchive() {
        area.MakeFolder(system.sourceFolder + "\\files");
        WriteDemoLikeArchive(area.Fs(), Archive());
    }

    // The log's entries that begin with `prefix`, in order.
    std::vector<std::string> Entries(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : log) {
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        }
        return out;
    }

    bool File(const std::string& path) { return area.Fs().FileExists(path); }
    bool Folder(const std::string& path) { return area.Fs().FolderExists(path); }
    void Write(const std::string& path, const std::string& content = "x") {
        const auto cut = path.rfind('\\');
        area.MakeFolder(path.substr(0, cut));
        area.WriteFile(path, content);
    }
    void WriteReadOnly(const std::string& path) {
        Write(path);
        area.SetReadOnly(path);
    }

    // The x86 folder and the user's folder stand outside the area.
    void RemoveOutside() {
        for (const std::string& folder : {X86(), UserFolder()}) {
            if (area.IsLink(folder)) area.RemoveLink(folder);
            if (area.Fs().FolderExists(folder)) area.Fs().DeleteFolder(folder, true);
        }
    }

    EventLog log;
    TempArea area;
    FaultyFileSystem fs;
    FakeShell shell;
    FakeProcesses processes;
    FakeSystemInfo system;
    FakeUi ui;
    FakeClock clock;
    Ports ports;
};

// Whether `expected` appears in `log` in this order (other entries may stand
// between).
inline testing::AssertionResult InOrder(const EventLog& log, const std::vector<std::string>& expected) {
    auto at = log.begin();
    for (const auto& e : expected) {
        at = std::find(at, log.end(), e);
        if (at == log.end()) {
            std::string dump;
            for (const auto& l : log) dump += "  " + l + "\n";
            return testing::AssertionFailure() << "\"" << e << "\" missing or out of order in:\n" << dump;
        }
        ++at;
    }
    return testing::AssertionSuccess();
}

// The folder at `path` was held from its opening to the job's last write
// in it: it was let go ("fs: Release", FaultyFileSystem), nothing was
// written into it after that, and it was not opened by its path again.
inline testing::AssertionResult HeldUntilLastWrite(const EventLog& log, const std::string& path) {
    const auto release = std::find(log.begin(), log.end(), "fs: Release " + path);
    if (release == log.end()) return testing::AssertionFailure() << path << " was never let go";
    for (auto at = release + 1; at != log.end(); ++at) {
        for (const char* op : {"OpenFolder", "CreateNewFile", "DeleteFile", "Rename", "RemoveLink",
                               "SetNormalAttributes", "CreateFolder", "GiveToAdministrators"}) {
            const std::string prefix = std::string("fs: ") + op + " " + path;
            if (at->rfind(prefix, 0) == 0 && (at->size() == prefix.size() || (*at)[prefix.size()] == '\\')) {
                return testing::AssertionFailure() << "\"" << *at << "\" after " << path << " was let go";
            }
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace zd::test
