// The program's windows while a procedure runs on the UI thread: a click,
// a key's command or a close request that arrives meanwhile (the
// procedure's message boxes and yields dispatch every message) is dropped
// by the dialog base, for the procedure's own window and for the welcome
// dialog under it. Each case starts the procedure from the welcome dialog
// as a user would, posts one message while the procedure's first message
// box is up, and checks that the procedure ran once and that the window
// is still there.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <iterator>
#include <thread>
#include <vector>

#include "app/resource.h"
#include "app/win32_app.h"
#include "launcher/welcome_window.h"
#include "platform/win32/win32_ui.h"
#include "setup/wizard.h"
#include "tests/fakes/job_world.h"

namespace zd::app {
namespace {

// The three procedures and the first message box each shows when the
// install root in its path box does not exist.
enum class Procedure { Install, Repair, Uninstall };

struct ProcedureInfo {
    int welcomeButton;  // opens the procedure's window
    int actionButton;   // runs the procedure
    int closeButton;
    const char* firstMessage;
};

ProcedureInfo Info(Procedure p) {
    switch (p) {
        case Procedure::Install:
            return {IDC_Setup, IDC_Finish, IDC_OptionsClose, "Install path does not exist!"};
        case Procedure::Repair:
            return {IDC_Repair, IDC_Repair, IDC_Close,
                    "Please ensure Zedozivu Suite is closed before clicking OK."};
        case Procedure::Uninstall:
            return {IDC_Uninstall, IDC_Uninstall, IDC_Close,
                    "Zedozivu was not found in the specified install path!"};
    }
    return {};
}

enum class Target { OwnWindow, Welcome };

// The message a case posts: a click on a control (0: none), or another
// message.
struct Posted {
    const char* name;
    UINT message;
    int control;
};

constexpr int kOwnAction = -1;  // the procedure's own action button
constexpr int kOwnClose = -2;   // the procedure's own Close button

const Posted kOwnWindowMessages[] = {
    {"action click", WM_COMMAND, kOwnAction},   {"Close click", WM_COMMAND, kOwnClose},
    {"Escape", WM_COMMAND, IDCANCEL},           {"Browse click", WM_COMMAND, IDC_Browse},
    {"close request", WM_CLOSE, 0},
};
const Posted kWelcomeMessages[] = {
    {"Setup click", WM_COMMAND, IDC_Setup},         {"Repair click", WM_COMMAND, IDC_Repair},
    {"Uninstall click", WM_COMMAND, IDC_Uninstall}, {"Quit click", WM_COMMAND, IDC_Close},
    {"Escape", WM_COMMAND, IDCANCEL},                  {"close request", WM_CLOSE, 0},
};

// A message that was not dropped can open a modal window (a job window,
// the folder browser, the Quit question) that nobody closes: the binary
// then ends with a failure instead of waiting for CTest's time-out.
class Watchdog {
public:
    explicit Watchdog(const std::string& what) : thread_([this, what] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; })) {
            std::fprintf(stderr, "FAILED: %s: the program hung (a window opened that the case did not expect)\n",
                         what.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
    }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// One case: the world, the welcome dialog, and the timer that drives the
// procedure's window from inside its modal loop.
class ProcedureRun {
public:
    ProcedureRun(Procedure procedure, Target target, Posted posted)
        : info_(Info(procedure)), target_(target), posted_(posted) {
        world_.system.sourceFolder = world_.area.Path("dist");
        world_.Write(AgreementPath(world_.system.sourceFolder), "The agreement.");
        // The install and the uninstall show their first box about an
        // install root that does not exist. The repair takes its folders
        // before its first box (the close prompt), so it gets a root that
        // exists; with no archive in the distribution it then stops at its
        // first extraction, after the box.
        if (procedure == Procedure::Repair) {
            world_.area.MakeFolder(world_.Root());
            root_ = world_.Root();
        } else {
            root_ = world_.area.Path("none");
        }
        world_.ui.onMessage = [this](const test::FakeUi::Message& m) { OnMessageBox(m); };
        App& app = TheApp();
        app.instance = GetModuleHandleA(nullptr);
        app.ports = &world_.ports;
        app.ending = false;
        current_ = this;
    }
    ~ProcedureRun() {
        welcome_.Destroy();
        Drain();
        current_ = nullptr;
        TheApp().ending = false;
    }

    void Go() {
        ASSERT_TRUE(welcome_.Show());
        welcomeWindow_ = TheApp().mainWindow;
        ASSERT_NE(welcomeWindow_, nullptr);
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &ProcedureRun::Tick);
        // The welcome dialog's button, as a click: returns once the
        // procedure's window has gone again.
        SendMessageA(welcomeWindow_, WM_COMMAND, MAKEWPARAM(info_.welcomeButton, BN_CLICKED), 0);
        KillTimer(nullptr, timer);
    }

    int timesRun = 0;            // the procedure's first message box, counted
    bool targetStayed = false;   // the target window still shown after the message
    bool procedureStarted = false;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (current_) current_->OnTick();
    }

    void OnTick() {
        const HWND owner = TheApp().messageBoxOwners.Current();
        if (insideBox_ || !owner || owner == welcomeWindow_) return;
        if (!procedureStarted) {
            // The procedure's window is up: its install root, and its
            // action button.
            procedureStarted = true;
            window_ = owner;
            SetDlgItemTextA(window_, IDC_PathBox, root_.c_str());
            PostMessageA(window_, WM_COMMAND, MAKEWPARAM(info_.actionButton, BN_CLICKED), 0);
        } else if (timesRun > 0 && owner == window_ && !closing_) {
            // The procedure has returned with its window still open.
            closing_ = true;
            PostMessageA(window_, WM_CLOSE, 0, 0);
        }
    }

    void OnMessageBox(const test::FakeUi::Message& m) {
        if (m.text != info_.firstMessage) return;
        ++timesRun;
        if (timesRun > 1) return;
        // The procedure waits for its message box: the case's message
        // arrives and is dispatched as the box's own loop would.
        const HWND target = target_ == Target::Welcome ? welcomeWindow_ : window_;
        int control = posted_.control;
        if (control == kOwnAction) control = info_.actionButton;
        if (control == kOwnClose) control = info_.closeButton;
        PostMessageA(target, posted_.message, posted_.message == WM_COMMAND ? MAKEWPARAM(control, BN_CLICKED) : 0,
                     0);
        insideBox_ = true;
        Win32Ui::Pump();
        insideBox_ = false;
        targetStayed = IsWindow(target) && IsWindowVisible(target);
    }

    // Messages left by the case (a WM_QUIT of a procedure that ended the
    // program) go, so that the next case starts clean.
    static void Drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT) DispatchMessageA(&msg);
        }
    }

    static inline ProcedureRun* current_ = nullptr;
    test::JobWorld world_;
    WelcomeWindow welcome_;
    ProcedureInfo info_;
    Target target_;
    Posted posted_;
    std::string root_;
    HWND welcomeWindow_ = nullptr;
    HWND window_ = nullptr;
    bool closing_ = false;
    bool insideBox_ = false;
};

const char* Name(Procedure p) {
    switch (p) {
        case Procedure::Install: return "install (wizard)";
        case Procedure::Repair: return "repair";
        case Procedure::Uninstall: return "uninstall";
    }
    return "";
}

TEST(ProcedureScope, MessagesWhileAProcedureRunsAreDroppedForEveryWindow) {
    int cases = 0;
    for (Procedure procedure : {Procedure::Install, Procedure::Repair, Procedure::Uninstall}) {
        for (Target target : {Target::OwnWindow, Target::Welcome}) {
            const std::vector<Posted> messages =
                target == Target::OwnWindow
                    ? std::vector<Posted>(std::begin(kOwnWindowMessages), std::end(kOwnWindowMessages))
                    : std::vector<Posted>(std::begin(kWelcomeMessages), std::end(kWelcomeMessages));
            for (const Posted& posted : messages) {
                const std::string what = std::string(Name(procedure)) + ", " +
                                         (target == Target::OwnWindow ? "its own window" : "the welcome dialog") +
                                         ", " + posted.name;
                SCOPED_TRACE(what);
                const Watchdog watchdog(what);
                ProcedureRun run(procedure, target, posted);
                run.Go();
                EXPECT_TRUE(run.procedureStarted);
                EXPECT_EQ(run.timesRun, 1) << "the procedure ran again";
                EXPECT_TRUE(run.targetStayed) << "the window went while the procedure ran";
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 3 * (5 + 6));
}

}  // namespace
}  // namespace zd::app
