// The Win32 adapters where the machine's security meets them: the product
// folder's access list read back, the machine-wide single-instance test and
// the file sharing of the archive and of the target files.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/win32/win32_filesystem.h"
#include "platform/win32/win32_system.h"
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

struct Restricted {
    TempArea area;
    std::string folder = area.Path("Zedozivu");
    Restricted() {
        area.MakeFolder(folder + "\\old");
        area.WriteFile(folder + "\\old\\before.txt", "x");
        area.Fs().RestrictToAdministrators(folder);
        area.WriteFile(folder + "\\after.exe", "x");
    }
};

// What any system keeps of the list: three allowed entries, inherited by
// files and folders, the first two with full control, the last one only
// reading and executing; SYSTEM first. Nobody else may write.
TEST(AccessList, ProductFolderListGivesWritingToTheFirstTwoOnly) {
    Restricted r;
    const ReadBack own = ReadDacl(r.folder);
    ASSERT_EQ(own.aces.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(own.aces[i].type, ACCESS_ALLOWED_ACE_TYPE) << i;
        EXPECT_EQ(own.aces[i].flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
        EXPECT_EQ(own.aces[i].mask, ExpectedList()[i].mask) << i;
    }
    EXPECT_EQ(own.aces[0].sid, WellKnown(WinLocalSystemSid));
    EXPECT_EQ(own.aces[2].mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | DELETE), 0u);
    const ReadBack child = ReadDacl(r.folder + "\\after.exe");
    ASSERT_EQ(child.aces.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(child.aces[i].mask, ExpectedList()[i].mask) << i;
}

// The list exactly: explicit, protected, SYSTEM, Administrators and Users,
// and inherited as such by what the folder holds.
TEST(AccessList, ProductFolderGetsAnExplicitProtectedListThatItsContentInherits) {
    Restricted r;
    const ReadBack own = ReadDacl(r.folder);
    if (UnderWine() && own.aces.size() == 3 && own.aces[1].sid != ExpectedList()[1].sid) {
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
    for (const std::string& content : {r.folder + "\\after.exe", r.folder + "\\old\\before.txt"}) {
        const ReadBack child = ReadDacl(content);
        EXPECT_FALSE(child.protectedDacl) << content;
        ASSERT_EQ(child.aces.size(), 3u) << content;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NE(child.aces[i].flags & INHERITED_ACE, 0) << content << " " << i;
            EXPECT_EQ(child.aces[i].mask, ExpectedList()[i].mask) << content << " " << i;
            EXPECT_EQ(child.aces[i].sid, ExpectedList()[i].sid) << content << " " << i;
        }
    }
}

TEST(AccessList, AFileIsNotAFolderToRestrict) {
    TempArea area;
    area.WriteFile(area.Path("file.txt"), "x");
    EXPECT_THROW(area.Fs().RestrictToAdministrators(area.Path("file.txt")), Error);
    EXPECT_THROW(area.Fs().RestrictToAdministrators(area.Path("missing")), Error);
}

// ---------------------------------------------------------------- single instance

std::string MutexName(const char* tag) {
    return std::string("Global\\zdtest-") + tag + "-" + std::to_string(GetCurrentProcessId());
}

TEST(SingleInstance, TheProgramsMutexIsMachineWide) {
    EXPECT_EQ(std::string(SingleInstance::kMutexName).rfind("Global\\", 0), 0u);
}

TEST(SingleInstance, ASecondCopyFindsTheFirst) {
    const std::string name = MutexName("copies");
    {
        SingleInstance first(name.c_str());
        EXPECT_FALSE(first.AnotherCopyRunning());
        SingleInstance second(name.c_str());
        EXPECT_TRUE(second.AnotherCopyRunning());
    }
    SingleInstance later(name.c_str());
    EXPECT_FALSE(later.AnotherCopyRunning());
}

// A copy in another session, under another account, owns a mutex this one
// may not open: that is another copy too.
TEST(SingleInstance, AMutexThatCannotBeOpenedIsAnotherCopy) {
    const std::string name = MutexName("denied");
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    ACL empty;
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, &empty, FALSE);
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    const HANDLE owner = CreateMutexA(&sa, TRUE, name.c_str());
    ASSERT_NE(owner, nullptr);
    SetLastError(0);
    const HANDLE probe = CreateMutexA(nullptr, FALSE, name.c_str());
    if (probe || GetLastError() != ERROR_ACCESS_DENIED) {
        if (probe) CloseHandle(probe);
        CloseHandle(owner);
        GTEST_SKIP() << "this system does not deny the opening of the mutex";
    }
    SingleInstance copy(name.c_str());
    EXPECT_TRUE(copy.AnotherCopyRunning());
    CloseHandle(owner);
}

// ---------------------------------------------------------------- sharing

HANDLE HoldWithoutSharing(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(Sharing, TheArchiveIsReadWithReadSharingOnly) {
    TempArea area;
    const std::string archive = area.Path("diDA.GZ");
    area.WriteFile(archive, "archive bytes");
    auto in = area.Fs().OpenRead(archive);
    const HANDLE writer = CreateFileA(archive.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    const HANDLE reader = CreateFileA(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
}

// A scanner that holds a target for a moment does not fail the extraction.
TEST(Sharing, TheAppendOpenWaitsOutAShortSharingViolation) {
    TempArea area;
    const std::string target = area.Path("00B.qvm");
    area.WriteFile(target, "old");
    const HANDLE held = HoldWithoutSharing(target);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread scanner([held] {
        Sleep(300);
        CloseHandle(held);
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

TEST(Sharing, TheAppendOpenGivesUpAfterAboutASecond) {
    TempArea area;
    const std::string target = area.Path("00B.qvm");
    area.WriteFile(target, "old");
    const HANDLE held = HoldWithoutSharing(target);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ULONGLONG before = GetTickCount64();
    EXPECT_THROW(area.Fs().OpenAppend(target), Error);
    const ULONGLONG spent = GetTickCount64() - before;
    CloseHandle(held);
    EXPECT_GE(spent, Win32FileSystem::kSharingRetryMs - 100);
    EXPECT_LT(spent, Win32FileSystem::kSharingRetryMs + 3000);
}

}  // namespace
}  // namespace zd::test
