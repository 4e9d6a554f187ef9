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

}  // namespace zd
