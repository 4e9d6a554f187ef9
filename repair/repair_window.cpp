// The repair window: an install root, a Browse button and the
// button that runs the repair procedure.
#include "repair/repair_window.h"

#include <exception>
#include <string>

#include "app/win32_job_window.h"
#include "product/texts.h"
#include "repair/repair.h"

namespace zd::app {
namespace {

class RepairWindow final : public JobWindow, public RepairView {
public:
    RepairWindow() : JobWindow(IDC_Repair) {}

    void Show(HWND ownerWindow) { ShowModal(IDD_Repair, ownerWindow); }

    std::string InstallRoot() override { return PathText(); }
    void FocusAndSelectPath() override { SelectPath(); }
    void SetNotice(const std::string& text) override {
        SetDlgItemTextW(hwnd, IDC_RepairNotice, Wide(text).c_str());
        UpdateWindow(GetDlgItem(hwnd, IDC_RepairNotice));
    }
    void SetBusy(bool busy) override {
        EnableWindow(GetDlgItem(hwnd, IDC_Repair), !busy);
        EnableWindow(hwnd, !busy);
    }
    void EndProgram() override { app::EndProgram(hwnd); }

private:
    void Style(look::WindowLook& look) override {
        look.SetFont(IDC_RepairNotice, {"Verdana", 9.75, true});
        look.SetColors(IDC_RepairNotice, look::kNoticeText, look::kBlack);
    }

    void RunProcedure() override {
        App& app = TheApp();
        try {
            RunRepair(*app.ports, *this);
        } catch (const std::exception& e) {
            // The repair has no way back: a failure ends the program after
            // its description is shown.
            app.ports->ui.SetBusyPointer(false);
            SetBusy(false);
            app.ports->ui.ShowMessage(e.what(), texts::title::kZedozivuRepair, MessageIcon::Critical,
                                      MessageButtons::Ok);
            EndProgram();
        }
    }
};

}  // namespace

void ShowRepair(HWND owner) {
    RepairWindow window;
    window.Show(owner);
}

}  // namespace zd::app
