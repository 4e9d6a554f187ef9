// The Win32 adapters where the machine meets them: the product folder's
// owner and access list read back, the machine-wide single-instance test, the file
// sharing of the archive and of the target files, the owners of handles and
// how the system's answers are read out of its buffers.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
#include "platform/win32/win32_filesystem.h"
#include "platform/win32/win32_runtime_calls.h"
#include "platform/win32/win32_scoped.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"
#include "tests/fakes/temp_area.h"

namespace zd::test {
namespace {

// ---------------------------------------------------------------- access list

struct Ace {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::vector<BYTE> sid;
};

struct ReadBack {
    bool protectedDacl = false;
    std::vector<Ace> aces;
};

ReadBack ReadDacl(const std::string& path) {
    ReadBack out;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD r = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                          &dacl, nullptr, &sd);
    EXPECT_EQ(r, static_cast<DWORD>(ERROR_SUCCESS)) << path;
    if (r != ERROR_SUCCESS) return out;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    out.protectedDacl = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(dacl, i, &raw)) continue;
        const auto* header = static_cast<ACE_HEADER*>(raw);
        Ace ace{header->AceType, header->AceFlags, 0, {}};
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(raw);
            ace.mask = allowed->Mask;
            const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
            const auto* bytes = static_cast<const BYTE*>(sid);
            ace.sid.assign(bytes, bytes + GetLengthSid(sid));
        }
        out.aces.push_back(ace);
    }
    LocalFree(sd);
    return out;
}

std::vector<BYTE> WellKnown(WELL_KNOWN_SID_TYPE type) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    if (!CreateWellKnownSid(type, nullptr, buffer, &size)) return {};
    return std::vector<BYTE>(buffer, buffer + size);
}

constexpr ACCESS_MASK kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

const std::vector<Ace>& ExpectedList() {
    static const std::vector<Ace> list = {
        {ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, WellKnown(WinLocalSystemSid)},
        {ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
         WellKnown(WinBuiltinAdministratorsSid)},
        {ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, kReadAndExecute, WellKnown(WinBuiltinUsersSid)},
    };
    return list;
}

// The owner the system reports for a file or folder.
std::vector<BYTE> OwnerOf(const std::string& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &sd) != ERROR_SUCCESS) {
        ADD_FAILURE() << "no owner read for " << path;
        return {};
    }
    const auto* bytes = static_cast<const BYTE*>(owner);
    std::vector<BYTE> out(bytes, bytes + GetLengthSid(owner));
    LocalFree(sd);
    return out;
}

// A product folder that a standard user made and filled (everyone may
// write all of it), then given to the administrators with all it holds.
struct Given {
    TempArea area;
    std::string folder = area.Path("Zedozivu");
    std::vector<std::string> content = {folder + "\\old", folder + "\\old\\before.txt", folder + "\\Zedozivu +.exe"};
    Given() {
        area.MakeFolder(folder + "\\old");
        area.WriteFile(folder + "\\old\\before.txt", "x");
        area.WriteFile(folder + "\\Zedozivu +.exe", "x");
        area.OpenToEveryone(folder);
        for (const std::string& path : content) area.OpenToEveryone(path);
        auto opened = area.Fs().OpenFolder(folder);
        if (!opened) throw Error("cannot open " + folder);
        GiveTreeToAdministrators(*opened);
        area.WriteFile(folder + "\\after.exe", "x");
    }
};

// Wine keeps no owner for files: it reports the Unix owner as the user's
// account, whatever was set.
bool OwnersComeBack(const std::string& path) {
    return !UnderWine() || OwnerOf(path) == WellKnown(WinBuiltinAdministratorsSid);
}

// The Administrators own the folder and everything that was in it.
TEST(Owners, TheAdministratorsOwnTheFolderAndEverythingInIt) {
    Given g;
    if (!OwnersComeBack(g.folder)) {
        GTEST_SKIP() << "Wine keeps no owner for files: it reports the Unix owner whatever was set";
    }
    EXPECT_EQ(OwnerOf(g.folder), WellKnown(WinBuiltinAdministratorsSid));
    for (const std::string& path : g.content) EXPECT_EQ(OwnerOf(path), WellKnown(WinBuiltinAdministratorsSid)) << path;
}

// What any system keeps of the list: nobody but SYSTEM, the Administrators
// (and, where the system reports the owner in their place, the owner) may
// write the folder, what it held, or what is made in it later.
TEST(Owners, NobodyElseMayWriteTheFolderOrWhatItHolds) {
    Given g;
    EXPECT_FALSE(g.area.OthersMayWrite(g.folder));
    for (const std::string& path : g.content) EXPECT_FALSE(g.area.OthersMayWrite(path)) << path;
    EXPECT_FALSE(g.area.OthersMayWrite(g.folder + "\\after.exe"));
    const ReadBack own = ReadDacl(g.folder);
    ASSERT_FALSE(own.aces.empty());
    EXPECT_EQ(own.aces[0].sid, WellKnown(WinLocalSystemSid));
    EXPECT_EQ(own.aces[0].mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
}

// The list exactly: explicit, protected, SYSTEM, Administrators and Users
// on the folder; what it held and what is made in it later carry the same
// entries as inherited ones, and no entry of their own.
TEST(Owners, TheFolderGetsAnExplicitProtectedListThatItsContentInherits) {
    Given g;
    const ReadBack own = ReadDacl(g.folder);
    if (UnderWine() && !(own.aces.size() == 3 && own.aces[1].sid == ExpectedList()[1].sid)) {
        GTEST_SKIP() << "Wine keeps a file's access list as Unix mode bits only (owner, group, others): "
                        "the accounts and the protection do not come back";
    }
    EXPECT_TRUE(own.protectedDacl);
    ASSERT_EQ(own.aces.size(), ExpectedList().size());
    for (std::size_t i = 0; i < ExpectedList().size(); ++i) {
        EXPECT_EQ(own.aces[i].type, ExpectedList()[i].type) << i;
        EXPECT_EQ(own.aces[i].flags, ExpectedList()[i].flags) << i;
        EXPECT_EQ(own.aces[i].mask, ExpectedList()[i].mask) << i;
        EXPECT_EQ(own.aces[i].sid, ExpectedList()[i].sid) << i;
    }
    std::vector<std::string> inside = g.content;
    inside.push_back(g.folder + "\\after.exe");
    for (const std::string& content : inside) {
        const ReadBack child = ReadDacl(content);
        EXPECT_FALSE(child.protectedDacl) << content;
        ASSERT_EQ(child.aces.size(), 3u) << content;
        const BYTE inheritable = content == g.folder + "\\old" ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(child.aces[i].flags, INHERITED_ACE | inheritable) << content << " " << i;
            EXPECT_EQ(child.aces[i].mask, ExpectedList()[i].mask) << content << " " << i;
            EXPECT_EQ(child.aces[i].sid, ExpectedList()[i].sid) << content << " " << i;
        }
    }
}

// A new product folder carries the owner and the list from its creation.
TEST(Owners, ANewFolderIsTheAdministratorsFromItsCreation) {
    TempArea area;
    const std::string folder = area.Path("Zedozivu");
    area.Fs().CreateProtectedFolder(folder);
    EXPECT_FALSE(area.OthersMayWrite(folder));
    const ReadBack own = ReadDacl(folder);
    if (UnderWine() && !(own.aces.size() == 3 && own.aces[1].sid == ExpectedList()[1].sid)) {
        GTEST_SKIP() << "Wine keeps a file's access list as Unix mode bits and no owner: "
                        "the accounts, the protection and the owner do not come back";
    }
    EXPECT_TRUE(own.protectedDacl);
    ASSERT_EQ(own.aces.size(), ExpectedList().size());
    for (std::size_t i = 0; i < ExpectedList().size(); ++i) EXPECT_EQ(own.aces[i].sid, ExpectedList()[i].sid) << i;
    EXPECT_EQ(OwnerOf(folder), WellKnown(WinBuiltinAdministratorsSid));
}

// A folder is the administrators' only when they alone could have changed
// it: where the system keeps owners, its owner is theirs; Wine keeps none,
// and there the list stands in (its mode bits): a folder everyone may
// change is not theirs until it is given to them.
TEST(Owners, AFolderIsTheAdministratorsOnlyWhenTheyAloneCouldChangeIt) {
    TempArea area;
    const std::string folder = area.Path("x86");
    area.MakeFolder(folder);
    area.WriteFile(folder + "\\theirs.dll", "theirs");
    area.OpenToEveryone(folder);
    area.OpenToEveryone(folder + "\\theirs.dll");
    auto opened = area.Fs().OpenFolder(folder);
    ASSERT_TRUE(opened);
    const bool ownerIsTheirs = OwnerOf(folder) == WellKnown(WinBuiltinAdministratorsSid) ||
                               OwnerOf(folder) == WellKnown(WinLocalSystemSid);
    EXPECT_EQ(opened->OwnedByAdministrators(), UnderWine() ? false : ownerIsTheirs);
    EXPECT_EQ(opened->ItemOwnedByAdministrators("theirs.dll"), UnderWine() ? false : ownerIsTheirs);
    GiveTreeToAdministrators(*opened);
    EXPECT_TRUE(opened->OwnedByAdministrators());
    EXPECT_TRUE(opened->ItemOwnedByAdministrators("theirs.dll"));
    EXPECT_EQ(WhyNotAdministratorsOnly(*opened), std::nullopt);
    EXPECT_FALSE(opened->ItemOwnedByAdministrators("nothing here"));
}

// ---------------------------------------------------------------- held folders

// Another program that holds a folder with the right to change it (delete
// or rename it, add to it), whatever it shares, keeps the setup from
// opening it; one that only reads it, as Explorer does, does not. While the
// setup holds a folder, nobody may open it to change it.
TEST(HeldFolder, OnlyReadersShareIt) {
    TempArea area;
    const std::string folder = area.Path("Zedozivu");
    area.MakeFolder(folder);
    constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    struct Case {
        const char* name;
        DWORD access;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"delete", DELETE | FILE_LIST_DIRECTORY, true},
        {"add files", FILE_ADD_FILE, true},
        {"add subfolders", FILE_ADD_SUBDIRECTORY, true},
        {"read, as Explorer", FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnedHandle other(
            CreateFileA(folder.c_str(), c.access, kAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_NE(other.Get(), INVALID_HANDLE_VALUE);
        if (c.refused) {
            try {
                area.Fs().OpenFolder(folder);
                ADD_FAILURE() << "opened";
            } catch (const FolderInUse& e) {
                EXPECT_EQ(e.Path(), folder);
            }
        } else {
            EXPECT_TRUE(area.Fs().OpenFolder(folder));
        }
    }
    auto held = area.Fs().OpenFolder(folder);
    ASSERT_TRUE(held);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnedHandle other(
            CreateFileA(folder.c_str(), c.access, kAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        EXPECT_EQ(other.Get() == INVALID_HANDLE_VALUE, c.refused);
    }
    // A subfolder opened through the held one is held the same way.
    area.MakeFolder(folder + "\\sub");
    const OwnedHandle deleter(CreateFileA((folder + "\\sub").c_str(), DELETE, kAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_NE(deleter.Get(), INVALID_HANDLE_VALUE);
    EXPECT_THROW(held->OpenFolder("sub"), FolderInUse);
}

// ---------------------------------------------------------------- run-time look-ups

// Each entry of the table is what its DLL exports under its name (null where
// the system lacks it), and the call that every system the program meets
// has is found.
TEST(RuntimeCalls, EachEntryIsTheExportOfItsDll) {
    const RuntimeCalls& calls = Runtime();
#define ZD_EXPECT_EXPORT(dll, name, type)                                                    \
    EXPECT_EQ(reinterpret_cast<void*>(calls.name),                                          \
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(#dll ".dll"), #name))) \
        << #dll "!" #name;
    ZD_RUNTIME_CALLS(ZD_EXPECT_EXPORT)
#undef ZD_EXPECT_EXPORT
    EXPECT_NE(calls.SetDefaultDllDirectories, nullptr);
    EXPECT_EQ(&Runtime(), &calls);
}

// ---------------------------------------------------------------- single instance

std::wstring MutexName(const wchar_t* tag) {
    return std::wstring(L"Global\\zdtest-") + tag + L"-" + std::to_wstring(GetCurrentProcessId());
}

TEST(SingleInstance, TheProgramsMutexIsMachineWide) {
    EXPECT_EQ(std::wstring(SingleInstance::kMutexName).rfind(L"Global\\", 0), 0u);
}

TEST(SingleInstance, ASecondCopyFindsTheFirst) {
    // A name the ANSI code page cannot hold reaches the system as it is.
    const std::wstring name = MutexName(L"copies-\u0391\u6771");
    {
        SingleInstance first(name.c_str());
        EXPECT_FALSE(first.AnotherCopyRunning());
        SingleInstance second(name.c_str());
        EXPECT_TRUE(second.AnotherCopyRunning());
    }
    SingleInstance later(name.c_str());
    EXPECT_FALSE(later.AnotherCopyRunning());
}

// A mutex with an empty access list, made by "another program" under the
// given name; nullptr when this system does not deny the opening.
OwnedHandle SquatMutex(const std::wstring& name) {
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    ACL empty;
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, &empty, FALSE);
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    OwnedHandle owner(CreateMutexW(&sa, TRUE, name.c_str()));
    if (!owner) return owner;
    SetLastError(0);
    OwnedHandle probe(CreateMutexW(nullptr, FALSE, name.c_str()));
    if (probe || GetLastError() != ERROR_ACCESS_DENIED) return OwnedHandle();
    return owner;
}

// Every copy of the setup runs elevated and may open another copy's lock:
// a lock that may not be opened is some other program's, and is said so.
TEST(SingleInstance, AMutexThatCannotBeOpenedIsHeldByAnotherProgram) {
    const std::wstring name = MutexName(L"denied");
    const OwnedHandle owner = SquatMutex(name);
    if (!owner) GTEST_SKIP() << "this system does not deny the opening of the mutex";
    SingleInstance copy(name.c_str());
    EXPECT_EQ(copy.State(), LockState::HeldByAnotherProgram);
    EXPECT_FALSE(copy.AnotherCopyRunning());
}

// The program's own lock: a second copy finds the first wherever the lock
// lives. Where the system offers no private namespace (Wine 8), the global
// name is used, and a squatter of it is answered as another program;
// where it does, the squatted global name does not matter.
TEST(SingleInstance, TheProgramsLockAgainstACopyAndASquatter) {
    {
        SingleInstance first;
        ASSERT_EQ(first.State(), LockState::Claimed);
        SingleInstance second;
        EXPECT_EQ(second.State(), LockState::AnotherCopy);
        EXPECT_EQ(second.InPrivateNamespace(), first.InPrivateNamespace());
        std::cout << "[ INFO     ] the lock lives in "
                  << (first.InPrivateNamespace() ? "a private namespace" : "the global namespace") << "\n";
    }
    const OwnedHandle squatter = SquatMutex(SingleInstance::kMutexName);
    if (!squatter) GTEST_SKIP() << "this system does not deny the opening of the mutex";
    SingleInstance copy;
    EXPECT_EQ(copy.State(), copy.InPrivateNamespace() ? LockState::Claimed : LockState::HeldByAnotherProgram);
}

// ---------------------------------------------------------------- sharing

// A target file "old" that another program (a scanner) holds open without
// sharing it, until `held` is reset.
class HeldTarget : public testing::Test {
protected:
    void SetUp() override {
        area.WriteFile(target, "old");
        held.Reset(CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
    }
    TempArea area;
    const std::string target = area.Path("00B.qvm");
    OwnedHandle held;
};

TEST(Sharing, TheArchiveIsReadWithReadSharingOnly) {
    TempArea area;
    const std::string archive = area.Path("diDA.GZ");
    area.WriteFile(archive, "archive bytes");
    auto in = area.Fs().OpenRead(archive);
    const OwnedHandle writer(CreateFileA(archive.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(writer.Get(), INVALID_HANDLE_VALUE);
    const OwnedHandle reader(
        CreateFileA(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_NE(reader.Get(), INVALID_HANDLE_VALUE);
}

// A scanner that holds a target for a moment does not fail the extraction.
TEST_F(HeldTarget, TheAppendOpenWaitsOutAShortSharingViolation) {
    std::thread scanner([this] {
        Sleep(300);
        held.Reset();
    });
    const ULONGLONG before = GetTickCount64();
    std::unique_ptr<OutputFile> out;
    EXPECT_NO_THROW(out = area.Fs().OpenAppend(target));
    EXPECT_GE(GetTickCount64() - before, 250u);
    scanner.join();
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->Write("new", 3));
    out->Close();
    EXPECT_EQ(area.ReadFile(target), "oldnew");
}

TEST_F(HeldTarget, TheAppendOpenGivesUpAfterAboutASecond) {
    const ULONGLONG before = GetTickCount64();
    EXPECT_THROW(area.Fs().OpenAppend(target), Error);
    const ULONGLONG spent = GetTickCount64() - before;
    held.Reset();
    EXPECT_GE(spent, Win32FileSystem::kSharingRetryMs - 100);
    EXPECT_LT(spent, Win32FileSystem::kSharingRetryMs + 3000);
}

// ---------------------------------------------------------------- owners

struct ListingCase {
    const char* name;
    std::string folder;  // below the area
    bool failed;
    std::vector<std::string> entries;
};

// One FindFirstFile loop serves every listing: "." and ".." never come
// out, and a folder that cannot be listed says so instead of looking empty.
TEST(FolderEntries, ListsTheEntriesOrSaysWhyNot) {
    TempArea area;
    area.MakeFolder(area.Path("full\\sub"));
    area.WriteFile(area.Path("full\\a.txt"), "a");
    area.WriteFile(area.Path("full\\sub\\below.txt"), "b");
    area.MakeFolder(area.Path("empty"));
    area.WriteFile(area.Path("plain.txt"), "p");
    const std::vector<ListingCase> cases = {
        {"a folder with a file and a subfolder", "full", false, {"a.txt", "sub"}},
        {"the same with a trailing separator", "full\\", false, {"a.txt", "sub"}},
        {"an empty folder", "empty", false, {}},
        {"a missing folder", "missing", true, {}},
        {"a file", "plain.txt", true, {}},
    };
    for (const ListingCase& c : cases) {
        FolderEntries entries(area.Path(c.folder));
        std::vector<std::string> names;
        for (const WIN32_FIND_DATAW& entry : entries) names.push_back(Narrow(entry.cFileName));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.entries) << c.name;
        EXPECT_EQ(entries.Failed(), c.failed) << c.name;
        if (c.failed) {
            EXPECT_NE(entries.Error(), 0u) << c.name;
        }
    }
}

bool IsOpen(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != FALSE;
}

TEST(OwnedHandle, ClosesWhatItHoldsOnceWhereverItWasMoved) {
    HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        OwnedHandle first(raw);
        OwnedHandle second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.Get(), raw);
        OwnedHandle third;
        third = std::move(second);
        EXPECT_FALSE(second);
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));
    // Neither null nor INVALID_HANDLE_VALUE is held or closed.
    EXPECT_FALSE(OwnedHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(OwnedHandle(nullptr));
}

// ---------------------------------------------------------------- system answers

// A system directory call as the system answers it: the directory and its
// NUL when they fit the buffer, else nothing written and the size needed.
struct DirectoryCall {
    explicit DirectoryCall(const std::string& reported, bool nothing = false)
        : directory(Wide(reported)), writeNothing(nothing) {}
    std::wstring directory;
    bool writeNothing = false;
    std::uint32_t size = 0;
    std::wstring bufferOnEntry;
    std::uint32_t operator()(wchar_t* buffer, std::uint32_t n) {
        size = n;
        bufferOnEntry.assign(buffer, n);
        const auto length = static_cast<std::uint32_t>(directory.size());
        if (writeNothing) return 0;
        if (length + 1 > n) return length + 1;
        std::copy(directory.begin(), directory.end(), buffer);
        buffer[length] = L'\0';
        return length;
    }
};

TEST(SystemAnswers, TheSystemDirectoryIsReadFromABufferOf206Blanks) {
    DirectoryCall call("C:\\WINDOWS\\system32");
    EXPECT_EQ(ReadSystemDirectory(std::ref(call)), "C:\\WINDOWS\\system32");
    EXPECT_EQ(call.size, 206u);
    EXPECT_EQ(call.bufferOnEntry, std::wstring(206, L' '));
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(SystemAnswers, TheSystemDirectoryIsEmptyWhenItDoesNotFit) {
    struct Case {
        const char* name;
        DirectoryCall call;
        std::string expected;
    };
    // 205 characters and the NUL fill the buffer.
    const std::string longest = "C:\\" + std::string(202, 'a');
    std::vector<Case> cases = {
        {"the longest that fits", DirectoryCall(longest), longest},
        {"one character too long", DirectoryCall("C:\\" + std::string(203, 'a')), ""},
        {"nothing written", DirectoryCall("C:\\WINDOWS\\system32", true), ""},
        {"an empty directory", DirectoryCall(""), ""},
        {"blanks are kept", DirectoryCall("  "), "  "},
        // Counted in the system's UTF-16 units, answered as UTF-8.
        {"Greek and CJK", DirectoryCall("D:\\\xCE\x91\xE6\x9D\xB1\\system32"), "D:\\\xCE\x91\xE6\x9D\xB1\\system32"},
        {"205 CJK characters fit", DirectoryCall("C:\\" + Repeat("\xE6\x96\x87", 202)), "C:\\" + Repeat("\xE6\x96\x87", 202)},
        {"206 do not", DirectoryCall("C:\\" + Repeat("\xE6\x96\x87", 203)), ""},
    };
    for (Case& c : cases) EXPECT_EQ(ReadSystemDirectory(std::ref(c.call)), c.expected) << c.name;
}

struct UserNameAnswer {
    const char* name;
    std::string userName;
    std::optional<std::int64_t> reportedLength;  // instead of the real count
    std::optional<std::string> expected;
};

class UserNameFromTheSystem : public testing::TestWithParam<UserNameAnswer> {};

TEST_P(UserNameFromTheSystem, IsCutToTheReportedCount) {
    const UserNameAnswer& c = GetParam();
    std::uint32_t sizeOnEntry = 0;
    std::wstring bufferOnEntry;
    const std::wstring userName = Wide(c.userName);
    const auto call = [&](wchar_t* buffer, std::uint32_t* length) {
        sizeOnEntry = *length;
        bufferOnEntry.assign(buffer, *length);
        const auto n = static_cast<std::uint32_t>(userName.size());
        const bool fits = n + 1 <= *length;
        if (fits) {
            std::copy(userName.begin(), userName.end(), buffer);
            buffer[n] = L'\0';
        }
        *length = n + 1;
        if (c.reportedLength) *length = static_cast<std::uint32_t>(*c.reportedLength);
        return fits;
    };
    EXPECT_EQ(ReadUserName(call), c.expected);
    EXPECT_EQ(sizeOnEntry, 255u);
    EXPECT_EQ(bufferOnEntry, std::wstring(255, L' '));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, UserNameFromTheSystem,
    testing::Values(UserNameAnswer{"Ordinary", "Tester", std::nullopt, "Tester"},
                    UserNameAnswer{"OneCharacter", "A", std::nullopt, "A"},
                    UserNameAnswer{"BlanksKept", " Ann Lee ", std::nullopt, " Ann Lee "},
                    UserNameAnswer{"GreekAndCjk", "\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1\xE6\x9D\xB1", std::nullopt,
                                   "\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1\xE6\x9D\xB1"},
                    UserNameAnswer{"CutInUtf16Units", "\xCE\x91\xCE\xBB\xCF\x86", 3, "\xCE\x91\xCE\xBB"},
                    UserNameAnswer{"LongestThatFits", std::string(254, 'u'), std::nullopt, std::string(254, 'u')},
                    UserNameAnswer{"ZeroLength", "Tester", 0, std::nullopt},
                    UserNameAnswer{"NegativeLength", "Tester", -1, std::nullopt},
                    UserNameAnswer{"LengthOneIsAnEmptyName", "Tester", 1, ""},
                    UserNameAnswer{"ShorterLengthCutsTheName", "Tester", 4, "Tes"}),
    [](const testing::TestParamInfo<UserNameAnswer>& info) { return std::string(info.param.name); });

TEST(SystemAnswers, TheMachinesOwnAnswers) {
    Win32SystemInfo system;
    wchar_t dir[MAX_PATH + 1] = {};
    ASSERT_NE(GetSystemDirectoryW(dir, MAX_PATH), 0u);
    EXPECT_EQ(system.SystemDirectory(), Narrow(dir));
    wchar_t name[256] = {};
    DWORD length = 256;
    ASSERT_TRUE(GetUserNameW(name, &length));
    EXPECT_EQ(system.UserName(), std::optional<std::string>(Narrow(name)));
    // The program's folder, the profile's folder: as the system spells
    // them, in UTF-8.
    wchar_t module[4096] = {};
    const DWORD n = GetModuleFileNameW(nullptr, module, 4096);
    ASSERT_GT(n, 0u);
    const std::wstring program(module, n);
    EXPECT_EQ(system.SetupSourceFolder(), Narrow(program.substr(0, program.find_last_of(L'\\'))));
    const auto local = system.LocalAppDataFolder();
    ASSERT_TRUE(local.has_value());
    wchar_t profile[4096] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", profile, 4096), 0u);
    EXPECT_EQ(LowerAscii(*local), LowerAscii(Narrow(profile)));
}

// ---------------------------------------------------------------- UTF-16 at the calls

TEST(WideText, TheCoresUtf8ReachesTheSystemAsItIs) {
    const std::string name = "C:\\\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1\xE6\x9D\xB1\\\xF0\x9F\x98\x80.txt";
    const std::wstring wide = L"C:\\\u0391\u03BB\u03C6\u03B1\u6771\\\xD83D\xDE00.txt";
    EXPECT_EQ(Wide(name), wide);
    EXPECT_EQ(Narrow(wide), name);
    // Text that is not UTF-8 is refused, and the message shows it.
    try {
        Wide("C:\\Jos\xE9");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("C:\\Jos\\xE9"), std::string::npos) << e.what();
    }
    bool exact = true;
    EXPECT_EQ(Narrow(L"a\xD800z", &exact), "a\xEF\xBF\xBDz");
    EXPECT_FALSE(exact);
}

// FillWide against the two ways the system says a buffer was too small: the
// buffer's size with the answer cut (GetModuleFileNameW) and the size it
// needs (GetSystemWindowsDirectoryW, GetFinalPathNameByHandleW).
TEST(WideText, BuffersGrowUntilTheAnswerFits) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{5}, std::size_t{MAX_PATH}, std::size_t{MAX_PATH + 1},
                                     std::size_t{40000}}) {
        const std::wstring answer(length, L'\u6587');
        int calls = 0;
        const auto cutting = [&](wchar_t* buffer, DWORD size) -> DWORD {
            ++calls;
            if (answer.size() < size) {
                std::copy(answer.begin(), answer.end(), buffer);
                buffer[answer.size()] = L'\0';
                return static_cast<DWORD>(answer.size());
            }
            std::copy(answer.begin(), answer.begin() + size, buffer);
            return size;
        };
        const auto needing = [&](wchar_t* buffer, DWORD size) -> DWORD {
            ++calls;
            if (answer.size() + 1 > size) return static_cast<DWORD>(answer.size() + 1);
            std::copy(answer.begin(), answer.end(), buffer);
            buffer[answer.size()] = L'\0';
            return static_cast<DWORD>(answer.size());
        };
        std::wstring out;
        // An empty answer is the system's "failed".
        EXPECT_EQ(FillWide(out, cutting), length != 0) << length;
        if (length != 0) {
            EXPECT_EQ(out, answer) << length;
        }
        out.clear();
        EXPECT_EQ(FillWide(out, needing), length != 0) << length;
        if (length != 0) {
            EXPECT_EQ(out, answer) << length;
        }
        EXPECT_LT(calls, 20) << length;
    }
}

// The file system's calls by path and by held folder take names the ANSI
// code page lacks and give them back as they are.
TEST(WideText, TheFileSystemKeepsNamesTheCodePageLacks) {
    TempArea area;
    FileSystem& fs = area.Fs();
    const std::string folder = area.Path("\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE7\x9B\xAE\xE5\xBD\x95");
    const std::string file = "\xE6\x96\x87\xE4\xBB\xB6 \xF0\x9F\x98\x80.txt";
    fs.CreateFolder(folder);
    EXPECT_TRUE(fs.FolderExists(folder));
    {
        auto out = fs.OpenAppend(folder + "\\" + file);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(out->Write("abc", 3));
        out->Close();
    }
    EXPECT_TRUE(fs.FileExists(folder + "\\" + file));
    EXPECT_EQ(fs.FilesIn(folder), std::vector<std::string>{folder + "\\" + file});
    auto held = fs.OpenFolder(folder);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Look(file).kind, ItemKind::File);
    const auto listed = held->List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, file);
    held.reset();
    // A path that is not UTF-8 is refused with an error, not guessed at.
    EXPECT_THROW(fs.FileExists(area.Path("caf\xE9.txt")), Error);
    fs.DeleteFolder(folder, false);
    EXPECT_FALSE(fs.FolderExists(folder));
}

}  // namespace
}  // namespace zd::test
