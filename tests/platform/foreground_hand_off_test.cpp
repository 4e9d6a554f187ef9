// What the process starts tell the message boxes: which ended program the
// next box brings the setup back from, and that it does so once.
#include "platform/foreground_hand_off.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zd {
namespace {

struct Ended {
    std::uint32_t processId;
    WindowStyle style;
    bool startedInFront;
};

struct Case {
    const char* what;
    std::vector<Ended> ended;
    std::optional<std::uint32_t> restore;
};

TEST(ForegroundHandOff, TheLastShownProgramDecides) {
    const Case cases[] = {
        {"nothing started", {}, std::nullopt},
        {"a hidden program", {{7, WindowStyle::Hidden, true}}, std::nullopt},
        {"a shown program started in front", {{7, WindowStyle::Normal, true}}, 7u},
        {"a shown program started while another was in front", {{7, WindowStyle::Normal, false}}, std::nullopt},
        {"a hidden program after a shown one keeps its restore",
         {{7, WindowStyle::Normal, true}, {8, WindowStyle::Hidden, true}}, 7u},
        {"a hidden program after a shown one started elsewhere brings nothing",
         {{7, WindowStyle::Normal, false}, {8, WindowStyle::Hidden, true}}, std::nullopt},
        {"a later shown program replaces the earlier one",
         {{7, WindowStyle::Normal, true}, {8, WindowStyle::Normal, true}}, 8u},
        {"one started while the user works elsewhere cancels the earlier restore",
         {{7, WindowStyle::Normal, true}, {8, WindowStyle::Normal, false}}, std::nullopt},
        {"one started in front after one started elsewhere",
         {{7, WindowStyle::Normal, false}, {8, WindowStyle::Normal, true}}, 8u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForegroundHandOff handOff;
        for (const Ended& e : c.ended) handOff.ProgramEnded(e.processId, e.style, e.startedInFront);
        EXPECT_EQ(handOff.PendingRestore(), c.restore);
        // Asking does not take it: a start between two boxes asks too.
        EXPECT_EQ(handOff.PendingRestore(), c.restore);
        EXPECT_EQ(handOff.TakeRestore(), c.restore);
        // The next box finds nothing more.
        EXPECT_EQ(handOff.PendingRestore(), std::nullopt);
        EXPECT_EQ(handOff.TakeRestore(), std::nullopt);
    }
}

TEST(ForegroundHandOff, AProgramEndedAfterTheBoxLeavesTheNextRestore) {
    ForegroundHandOff handOff;
    handOff.ProgramEnded(7, WindowStyle::Normal, true);
    EXPECT_EQ(handOff.TakeRestore(), 7u);
    handOff.ProgramEnded(9, WindowStyle::Normal, true);
    EXPECT_EQ(handOff.TakeRestore(), 9u);
    // Two objects are two programs' worth of state: nothing is shared.
    ForegroundHandOff other;
    handOff.ProgramEnded(11, WindowStyle::Normal, true);
    EXPECT_EQ(other.PendingRestore(), std::nullopt);
}

}  // namespace
}  // namespace zd
