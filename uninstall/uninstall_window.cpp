// The uninstall window: an install root, a Browse button and
// the button that runs the uninstall procedure.
#include "uninstall/uninstall_window.h"

#include <exception>
#include <string>

#include "app/win32_job_window.h"
#include "product/texts.h"
#include "uninstall/uninstall.h"

namespace zd::app {
namespace {

class UninstallWindow final : public JobWindow, public UninstallView {
public:
    UninstallWindow() : JobWindow(IDC_Uninstall) {}

    void Show(HWND ownerWindow) { ShowModal(IDD_Uninstall, ownerWindow); }

    std::string InstallRoot() override { return PathText(); }
    void FocusAndSelectPath() override { SelectPath(); }
    void EndProgram() override { app::EndProgram(hwnd); }

private:
    void RunProcedure() override {
        App& app = TheApp();
        try {
            RunUninstall(*app.ports, *this);
        } catch (const std::exception& e) {
            // The uninstall reports its own failures step by step; this only
            // catches what escapes it.
            app.ports->ui.SetBusyPointer(false);
            app.ports->ui.ShowMessage(e.what(), texts::title::kUninstall, MessageIcon::Critical, MessageButtons::Ok);
        }
    }
};

}  // namespace

void ShowUninstall(HWND owner) {
    UninstallWindow window;
    window.Show(owner);
}

}  // namespace zd::app
