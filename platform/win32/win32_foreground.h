// Getting the program's window back to the front before a message box,
// when a program that it started with a visible window (a console, an
// installer) took the activation and has ended since: what the program
// shows next must be the active window that takes the keyboard.
//
// What the starts tell the message boxes travels in a ForegroundHandOff
// that both ports are given (platform/foreground_hand_off.h).
//
// Nothing is done at the end of the wait itself: between two commands (the
// service's create and describe commands are a fixed time apart) or after
// a hidden start nothing is brought forward, and no wait is made longer.
#pragma once

#include <cstdint>

#include "platform/foreground_hand_off.h"

namespace zd {

// True when the foreground window belongs to this program. Asked when a
// program is started: only a program that was in front is brought back.
bool ThisProgramIsInFront();

// True when a window of another program (not the desktop or the shell's
// own) has the activation: the user works there, and the setup takes
// nothing from it.
bool AnotherProgramIsInFront();

// True unless a window of another program has the activation, not
// counting the windows of the shown program that ended last (its console's
// included) while `handOff` has it pending. Asked when a program is started
// with a window of its own: a program started while the activation was this
// program's, or nobody's (the previous command's console window has just
// gone), brings the program back before the next message box; one started
// while the user works in another program does not.
bool NoOtherProgramIsInFront(const ForegroundHandOff& handOff);

// Call just before a message box is shown; takes the restore that
// `handOff` holds. When a shown program has ended since the last message
// box and the activation is not this program's:
// the console hosts that the ended program started (they outlive it by a
// moment and their window can still take the activation) get up to a few
// seconds to end, sent messages answered meanwhile; then the top visible
// window of the calling thread (its last active popup, when it has one)
// becomes the foreground window and is kept there until the activation
// has settled (at most 1.5 s). A window of another program that the user
// has brought forward keeps the activation: nothing is taken from it.
void RestoreForegroundBeforeMessage(ForegroundHandOff& handOff);

// Held while the message box that followed RestoreForegroundBeforeMessage
// is up, in the thread that shows it: when that call found the activation
// nobody's or this program's, for the first seconds of the box the
// activation is given back to the box whenever it becomes nobody's again
// (the ended program's console window can still go once the box is shown).
// A window of another program that takes the activation ends the watch.
class ForegroundWatch {
public:
    ForegroundWatch();
    ~ForegroundWatch();
    ForegroundWatch(const ForegroundWatch&) = delete;
    ForegroundWatch& operator=(const ForegroundWatch&) = delete;

private:
    std::uintptr_t timer_ = 0;
};

}  // namespace zd
