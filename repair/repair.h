// The repair procedure behind the repair window's action button.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

class RepairView {
public:
    virtual ~RepairView() = default;
    virtual std::string InstallRoot() = 0;                // the path box, exactly as typed
    virtual void FocusAndSelectPath() = 0;                // focus in the path box, its text selected
    virtual void SetNotice(const std::string& text) = 0;  // the notice line under the buttons
    virtual void SetBusy(bool busy) = 0;  // the action button and the window disabled (pointer via ports.ui)
    virtual void EndProgram() = 0;                      // all windows close
};

void RunRepair(Ports& ports, RepairView& view);

// Which way the repair started the main program.
enum class MainProgramStart { AsDesktopUser, FromHeldFile };

// Starts the main program, held since the repair wrote it, with a hidden
// window working in the product folder: as the user signed in at the
// desktop (its shell starts it, not with this program's rights) where that
// shell takes the start; else by its path in the product folder the job
// still holds, after checking that the path still leads to the held file.
// Throws zd::Error when neither way starts it.
MainProgramStart StartMainProgram(Ports& ports, const HeldProgramFile& program, const std::string& productFolder);

}  // namespace zd
