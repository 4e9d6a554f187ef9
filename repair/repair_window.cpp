// The repair window frmRepair: an install root, a Browse button and the
// button that runs the repair procedure.
#include <exception>
#include <memory>
#include <string>

#include "launcher/resource.h"
#include "launcher/win32_app.h"
#include "launcher/win32_look.h"
#include "repair/repair.h"

namespace zd::app {
namespace {

class RepairWindow : public RepairView {
public:
    std::string InstallRoot() override { return ControlText(hwnd, IDC_txtPath); }
    void FocusAndSelectPath() override {
        const HWND path = GetDlgItem(hwnd, IDC_txtPath);
        SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(path), TRUE);
        SendMessageA(path, EM_SETSEL, 0, -1);
    }
    void SetNotice(const std::string& text) override {
        SetDlgItemTextA(hwnd, IDC_lblRepairNotice, text.c_str());
        UpdateWindow(GetDlgItem(hwnd, IDC_lblRepairNotice));
    }
    void SetBusy(bool busy) override {
        EnableWindow(GetDlgItem(hwnd, IDC_cmdRepair), !busy);
        EnableWindow(hwnd, !busy);
    }
    void EndProgram() override { app::EndProgram(hwnd); }

    INT_PTR Proc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd = nullptr;

private:
    void Repair();
    std::unique_ptr<look::WindowLook> look_;
};

void RepairWindow::Repair() {
    App& app = TheApp();
    if (app.procedureRunning) return;
    app.procedureRunning = true;
    try {
        RunRepair(*app.ports, *this);
    } catch (const std::exception& e) {
        // The repair has no way back: a failure ends the program after its
        // description is shown.
        app.ui->SetBusyPointer(false);
        SetBusy(false);
        app.ui->ShowMessage(e.what(), "Zedozivu Repair", MessageIcon::Critical, MessageButtons::Ok);
        EndProgram();
    }
    app.procedureRunning = false;
}

INT_PTR RepairWindow::Proc(UINT message, WPARAM wParam, LPARAM lParam) {
    App& app = TheApp();
    switch (message) {
        case WM_INITDIALOG:
            look_ = std::make_unique<look::WindowLook>(hwnd);
            look_->SetFont(IDC_lblRepairNotice, {"Verdana", 9.75, true});
            look_->SetColors(IDC_lblRepairNotice, look::kNoticeText, look::kBlack);
            SetDlgItemTextA(hwnd, IDC_txtPath, "C:\\Program Files");
            app.repair = hwnd;
            app.ui->PushOwner(hwnd);
            SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, IDC_cmdRepair)), TRUE);
            return FALSE;
        case WM_COMMAND:
            if (!IsClick(wParam) || app.procedureRunning || app.ending) return FALSE;
            switch (LOWORD(wParam)) {
                case IDC_cmdChangePath: ShowFolderBrowser(hwnd); return TRUE;
                case IDC_cmdRepair: Repair(); return TRUE;
                case IDC_cmdQuit: EndDialog(hwnd, 0); return TRUE;
                default: return FALSE;
            }
        case WM_CLOSE:
            if (!app.procedureRunning) EndDialog(hwnd, 0);
            return TRUE;
        case WM_DESTROY:
            app.ui->PopOwner(hwnd);
            app.repair = nullptr;
            look_.reset();
            return FALSE;
        default:
            break;
    }
    INT_PTR result = 0;
    if (look_ && look_->Handle(message, wParam, lParam, &result)) return result;
    return FALSE;
}

INT_PTR CALLBACK RepairProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        reinterpret_cast<RepairWindow*>(lParam)->hwnd = hwnd;
    }
    auto* self = reinterpret_cast<RepairWindow*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    return self ? self->Proc(message, wParam, lParam) : FALSE;
}

}  // namespace

void ShowRepair(HWND owner) {
    RepairWindow window;
    DialogBoxParamA(TheApp().instance, MAKEINTRESOURCEA(IDD_frmRepair), owner, RepairProc,
                    reinterpret_cast<LPARAM>(&window));
}

}  // namespace zd::app
