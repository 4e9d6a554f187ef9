// A standard user who controls a folder the setup works in swaps it (or a
// folder above it) for a link to another place while the setup works:
// right after the setup opened it, between two chunks, and between the
// directory pass and the rename pass. Whatever the moment, nothing in the
// other place changes and the job reports the folder.
//
// Natively the folders are swapped through a hook in a forwarding file
// system; under Wine the same hook swaps them with the host's mv and ln,
// which Wine's sharing cannot stop (on Windows the held folder cannot be
// renamed at all).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "package/file_sets.h"
#include "platform/error.h"
#include "platform/forwarding_filesystem.h"
#include "setup/completion.h"
#include "tests/fakes/job_world.h"
#include "uninstall/uninstall.h"

namespace zd::test {
namespace {

enum class Moment { AfterOpen, BetweenChunks, BeforeRenames };
enum class Place { X86, Product, VirtualStore };

// Runs `swap` once, at the moment chosen, for the folder chosen.
class SwappingFs : public ForwardingFileSystem {
public:
    SwappingFs(FileSystem& inner, std::string folder, Moment moment, std::function<void()> swap)
        : ForwardingFileSystem(inner), folder_(std::move(folder)), moment_(moment), swap_(std::move(swap)) {}

    std::unique_ptr<OpenedFolder> OpenFolder(const std::string& p) override {
        auto f = inner_.OpenFolder(p);
        if (!f || p != folder_) return f;
        if (moment_ == Moment::AfterOpen) Swap();
        return std::make_unique<Folder>(std::move(f), *this);
    }
    bool Swapped() const { return done_; }

private:
    void Swap() {
        if (done_) return;
        done_ = true;
        swap_();
    }
    class File : public HeldFile {
    public:
        File(std::unique_ptr<HeldFile> f, SwappingFs& owner) : f_(std::move(f)), owner_(owner) {}
        bool Write(const void* d, std::size_t n) override {
            if (owner_.moment_ == Moment::BetweenChunks && ++owner_.writes_ == 2) owner_.Swap();
            return f_->Write(d, n);
        }
        void Close() override {
            f_->Close();
            if (owner_.moment_ == Moment::BeforeRenames) owner_.Swap();
        }
        void CheckInPlace() override { f_->CheckInPlace(); }

    private:
        std::unique_ptr<HeldFile> f_;
        SwappingFs& owner_;
    };
    class Folder : public ForwardingFolder {
    public:
        Folder(std::unique_ptr<OpenedFolder> f, SwappingFs& owner) : ForwardingFolder(std::move(f)), owner_(owner) {}
        std::unique_ptr<HeldFile> CreateNewFile(const std::string& n) override {
            return std::make_unique<File>(inner_->CreateNewFile(n), owner_);
        }

    private:
        SwappingFs& owner_;
    };

    std::string folder_;
    Moment moment_;
    std::function<void()> swap_;
    bool done_ = false;
    int writes_ = 0;
};

enum class Job { Extraction, Uninstall };

struct SwapCase {
    const char* name;
    Job job;
    Place place;
    bool parent;  // the folder above is swapped, not the folder itself
    Moment moment;
};

class UninstallViewStub : public UninstallView {
public:
    explicit UninstallViewStub(std::string root) : root_(std::move(root)) {}
    std::string InstallRoot() override { return root_; }
    void FocusAndSelectPath() override {}
    void EndProgram() override {}

private:
    std::string root_;
};

class LinkSwap : public ::testing::TestWithParam<SwapCase> {
protected:
    std::string FolderOf(Place p) const {
        switch (p) {
            case Place::X86: return w.X86();
            case Place::Product: return w.Product();
            case Place::VirtualStore: return w.VirtualStore();
        }
        return {};
    }
    static std::string Above(const std::string& path) { return path.substr(0, path.rfind('\\')); }

    // Every name a job writes or deletes, as canaries in the other place.
    std::vector<std::string> Names() const {
        std::vector<std::string> out = {"a.dll", "cache.dat"};
        for (const auto code : kAllSetCodes) {
            for (const auto& row : *FileSetRows(code)) {
                for (const auto n : {row.memberName, row.tempName, row.finalName}) {
                    if (!n.empty()) out.emplace_back(n);
                }
            }
        }
        return out;
    }

    // The other place: a copy of the swapped folder's name with canaries
    // in it. Returns the folder the link is to point to.
    std::string MakeOtherPlace(const std::string& leafBelow) {
        const std::string other = w.area.Path("other");
        const std::string inner = leafBelow.empty() ? other : other + "\\" + leafBelow;
        w.area.MakeFolder(inner);
        for (const auto& n : Names()) w.area.WriteFile(inner + "\\" + n, "canary");
        return other;
    }

    std::map<std::string, std::vector<std::string>> Look(const std::string& other) {
        std::map<std::string, std::vector<std::string>> out;
        std::vector<std::string> stack = {other};
        while (!stack.empty()) {
            const std::string f = stack.back();
            stack.pop_back();
            out[f] = w.area.List(f);
            for (const auto& e : out[f]) {
                if (!e.empty() && e.back() == '\\') stack.push_back(f + "\\" + e.substr(0, e.size() - 1));
            }
        }
        return out;
    }

    JobWorld w;
};

TEST_P(LinkSwap, TheOtherPlaceStaysAndTheFolderIsReported) {
    const SwapCase c = GetParam();
    const std::string folder = FolderOf(c.place);
    const std::string swapped = c.parent ? Above(folder) : folder;
    const std::string leafBelow = c.parent ? folder.substr(folder.rfind('\\') + 1) : "";

    // An installation to work on, and the other place.
    w.WriteArchive();
    w.Write(w.Product() + "\\a.dll");
    w.Write(w.X86() + "\\00B.qvm");
    w.Write(w.VirtualStore() + "\\cache.dat");
    const std::string other = MakeOtherPlace(leafBelow);
    const auto before = Look(other);

    bool madeLink = true;
    SwappingFs fs(w.fs, folder, c.moment, [&] {
        madeLink = w.area.MoveAround(swapped, swapped + ".moved") && w.area.MakeLink(swapped, other);
    });
    Ports ports{fs, w.shell, w.processes, w.system, w.ui, w.clock};

    std::vector<std::string> reports;
    if (c.job == Job::Uninstall) {
        UninstallViewStub view(w.Root());
        RunUninstall(ports, view);
        for (const auto& m : w.ui.messages) {
            if (m.title == "Zedozivu Suite Uninstall") reports.push_back(m.text);
        }
    } else {
        // The completion's extractions into the product and x86 folders.
        try {
            CompleteInstall(ports, w.Product());
        } catch (const Error& e) {
            reports.push_back(e.Description());
        }
    }
    // The folder back where it was, for the clean-up (the x86 folder and
    // the user's folder lie outside the area).
    if (fs.Swapped()) {
        w.area.RemoveLink(swapped);
        w.area.MoveAround(swapped + ".moved", swapped);
    }
    ASSERT_TRUE(fs.Swapped());
    if (!madeLink) GTEST_SKIP() << "the folder could not be swapped for a link here";

    EXPECT_EQ(Look(other), before);
    for (const auto& [path, names] : before) {
        for (const auto& n : names) {
            if (n.back() == '\\') continue;
            EXPECT_EQ(w.area.ReadFile(path + "\\" + n), "canary") << path << "\\" << n;
        }
    }
    ASSERT_FALSE(reports.empty());
    bool named = false;
    // The folder, or a file in it (under Wine a name opened inside the held
    // folder may be met at the folder's path again, and is refused there).
    for (const auto& r : reports) {
        named = named || r.find("'" + folder + "'") != std::string::npos || r.find("'" + folder + "\\") != std::string::npos;
    }
    EXPECT_TRUE(named) << ::testing::PrintToString(reports);
}

// The x86 folder's parent is the drive's root, which a standard user cannot
// replace.
const SwapCase kSwapCases[] = {
    {"ExtractX86AfterOpen", Job::Extraction, Place::X86, false, Moment::AfterOpen},
    {"ExtractX86BetweenChunks", Job::Extraction, Place::X86, false, Moment::BetweenChunks},
    {"ExtractX86BeforeRenames", Job::Extraction, Place::X86, false, Moment::BeforeRenames},
    {"ExtractProductAfterOpen", Job::Extraction, Place::Product, false, Moment::AfterOpen},
    {"ExtractProductBetweenChunks", Job::Extraction, Place::Product, false, Moment::BetweenChunks},
    {"ExtractProductBeforeRenames", Job::Extraction, Place::Product, false, Moment::BeforeRenames},
    {"ExtractProductParentAfterOpen", Job::Extraction, Place::Product, true, Moment::AfterOpen},
    {"ExtractProductParentBetweenChunks", Job::Extraction, Place::Product, true, Moment::BetweenChunks},
    {"ExtractProductParentBeforeRenames", Job::Extraction, Place::Product, true, Moment::BeforeRenames},
    {"UninstallX86AfterOpen", Job::Uninstall, Place::X86, false, Moment::AfterOpen},
    {"UninstallProductAfterOpen", Job::Uninstall, Place::Product, false, Moment::AfterOpen},
    {"UninstallProductParentAfterOpen", Job::Uninstall, Place::Product, true, Moment::AfterOpen},
    {"UninstallVirtualStoreAfterOpen", Job::Uninstall, Place::VirtualStore, false, Moment::AfterOpen},
    {"UninstallVirtualStoreParentAfterOpen", Job::Uninstall, Place::VirtualStore, true, Moment::AfterOpen},
};

INSTANTIATE_TEST_SUITE_P(Folders, LinkSwap, ::testing::ValuesIn(kSwapCases),
                         [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zd::test
