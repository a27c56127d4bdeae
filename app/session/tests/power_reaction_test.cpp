// What a power event does, without a controller: the automatic start, the
// mains return and the readings that count as an event.
#include <gtest/gtest.h>

#include "power_reaction.h"

namespace kt::session {
namespace {

using kt::platform::SystemPowerStatus;

// Builds a reading from the two fields that matter here: ac is 0 when unplugged, 1 on the mains
// and 255 when unknown. The other fields keep their defaults.
SystemPowerStatus Line(std::uint8_t ac, std::uint8_t flag = kt::platform::kFlagHigh) {
    SystemPowerStatus s;
    s.ACLineStatus = ac;
    s.BatteryFlag = flag;
    return s;
}

TEST(PowerReaction, WhatAnEventDoes) {
    struct Case {
        const char* name;
        std::uint8_t ac;
        // Filled by position in the cases, in the order given above them; a changed field order in
        // PowerSituation would silently change their meaning.
        PowerSituation now;
        PowerReaction expected;
    };
    // benchmarking, chargeGraphMode, autoStartOnUnplug, hasRenderWindow
    const Case cases[] = {
        {"unplugged, automatic start on",
         0,
         {false, false, true, false},
         PowerReaction::kBeginSession},
        {"unplugged, automatic start off", 0, {false, false, false, true}, PowerReaction::kNothing},
        {"unplugged while a session runs", 0, {true, false, true, true}, PowerReaction::kNothing},
        {"line unknown, automatic start on",
         255,
         {false, false, true, false},
         PowerReaction::kNothing},
        {"on the mains, automatic start on",
         1,
         {false, false, true, false},
         PowerReaction::kNothing},
        {"mains return with a render window",
         1,
         {true, false, false, true},
         PowerReaction::kCloseRenderWindow},
        {"mains return without a render window",
         1,
         {true, false, true, false},
         PowerReaction::kNothing},
        {"mains during a charging graph", 1, {true, true, true, true}, PowerReaction::kNothing},
        {"mains, no session, a render window left",
         1,
         {false, false, false, true},
         PowerReaction::kNothing},
    };
    for (const Case& c : cases) {
        // A session begins only if the line is 0, the automatic start is on and none runs yet. The
        // render window closes only if the line is 1 during a session with a window and no
        // charging graph. The remaining cases each break one of these conditions, and nothing may
        // happen.
        EXPECT_EQ(ReactToPower(Line(c.ac), c.now), c.expected) << c.name;
    }
}

TEST(PowerReaction, WhichReadingsAreEvents) {
    using kt::platform::kFlagCritical;
    using kt::platform::kFlagHigh;
    using kt::platform::kFlagLow;
    // Has the line and flag of Line(0, kFlagHigh) but another charge and time left, so a
    // comparison of whole readings would wrongly see an event.
    SystemPowerStatus fewerMinutes = Line(0, kFlagHigh);
    fewerMinutes.BatteryLifePercent = 40;
    fewerMinutes.BatteryLifeTime = 600;
    struct Case {
        const char* name;
        // Empty when there is no earlier reading; the first one then counts as an event whatever
        // it says.
        std::optional<SystemPowerStatus> last;
        SystemPowerStatus now;
        bool event;
    };
    const Case cases[] = {
        {"the first reading", std::nullopt, Line(1), true},
        {"the same again", Line(1), Line(1), false},
        {"unplugged", Line(1), Line(0), true},
        {"plugged in", Line(0), Line(1), true},
        {"battery low", Line(0, kFlagHigh), Line(0, kFlagLow), true},
        {"battery critical", Line(0, kFlagLow), Line(0, kFlagCritical), true},
        {"only the charge and the time left moved", Line(0, kFlagHigh), fewerMinutes, false},
    };
    for (const Case& c : cases) {
        // A change of the line state or of the battery flag is enough, in either direction for the
        // line.
        EXPECT_EQ(IsPowerEvent(c.last, c.now), c.event) << c.name;
    }
}

} // namespace
} // namespace kt::session
