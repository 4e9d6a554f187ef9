// Completion of an installation: remaining file sets, service, restart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ports.h"

namespace zd {

void CompleteInstall(Ports& ports, const std::string& productFolder);
// Returns false when the creation of the product service could not be
// started (nothing shown, no restart). Otherwise shows the restart prompt,
// starts the restart, calls endProgram and returns true.
bool PromptRestart(Ports& ports, const std::function<void()>& endProgram);
void PauseSeconds(Ports& ports, std::int16_t seconds);

}  // namespace zd
