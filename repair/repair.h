// The repair procedure behind frmRepair's cmdRepair.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

class RepairView {
public:
    virtual ~RepairView() = default;
    virtual std::string InstallRoot() = 0;              // txtPath, exactly as typed
    virtual void FocusAndSelectPath() = 0;              // focus txtPath, select all
    virtual void SetNotice(const std::string& text) = 0;  // lblRepairNotice
    virtual void SetBusy(bool busy) = 0;                // cmdRepair and the window disabled (pointer via ports.ui)
    virtual void EndProgram() = 0;                      // all windows close
};

void RunRepair(Ports& ports, RepairView& view);

}  // namespace zd
