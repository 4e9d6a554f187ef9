// Getting the program's window back to the front after a wait for a
// started program: the started program (a console, an installer) took the
// activation, and what the program shows next (a message box) must be the
// active window that takes the keyboard.
#pragma once

#include <cstdint>

namespace zd {

// Call when a wait for a started program has ended, before anything is
// shown. The console window of a console program is owned by a console
// host process that outlives the program by a moment and can still take
// the activation: the console hosts that the ended program started are
// given up to a few seconds to end (sent messages are answered meanwhile).
// Then the top visible window of the calling thread (in z-order; its last
// active popup, when it has one) becomes the foreground window, if it is
// not, and is kept there until the activation has settled (at most 1.5 s; a window of
// another program that takes it over after that keeps it). Nothing is
// brought forward when the thread shows no window.
void BringThreadWindowToFront(std::uint32_t endedProcessId);

}  // namespace zd
