/*
 * Checks how ParseBeginOptions takes --begin and --stop-after out of an argument list and hands
 * back the other arguments in their order. One table holds lists that must give a request, the
 * other lists that must give an error text and no request. A list with neither option gives
 * neither result.
 */
#include "begin_option.h"

#include <gtest/gtest.h>

using kt::program::ParseBeginOptions;

TEST(BeginOption, ModesMinutesAndTheOtherArguments) {
    struct Case {
        std::vector<std::string> args;
        // Expected numbers: classic 0, reader 1, idle 2, plugin 3; the plug-in number stays 0
        // except for plugin:N.
        std::uint8_t mode;
        std::size_t plugin;
        std::optional<std::uint32_t> minutes;
        std::vector<std::string> rest;
    } cases[] = {
        {{"--begin", "idle", "--stop-after", "3"}, 2, 0, 3, {}},
        {{"--begin=classic"}, 0, 0, std::nullopt, {}},
        {{"rec.ktg", "--stop-after=600", "--begin", "reader", "_rec.ktg"},
         1,
         0,
         600,
         {"rec.ktg", "_rec.ktg"}},
        {{"--begin", "plugin:1"}, 3, 1, std::nullopt, {}},
        {{"--begin", "plugin:253", "--stop-after", "2"}, 3, 253, 2, {}},
    };
    for (const Case& c : cases) {
        const auto r = ParseBeginOptions(c.args);
        ASSERT_TRUE(r.error.empty()) << r.error;
        // Stops the test here, because the checks below dereference the request.
        ASSERT_TRUE(r.request);
        EXPECT_EQ(r.request->testMode, c.mode);
        EXPECT_EQ(r.request->pluginMode, c.plugin);
        EXPECT_EQ(r.request->stopAfterMinutes, c.minutes);
        EXPECT_EQ(r.rest, c.rest);
    }
    const auto none = ParseBeginOptions({"a.ktg"});
    EXPECT_FALSE(none.request);
    EXPECT_TRUE(none.error.empty());
    EXPECT_EQ(none.rest, std::vector<std::string>{"a.ktg"});
}

TEST(BeginOption, BadModesAndNumbersAreErrors) {
    // The numeric cases sit just outside the accepted ranges: 0 and 254 around plug-ins 1 to 253,
    // 1 and 601 around 2 to 600 minutes. An empty value after "=" is not filled from the next
    // argument, and repeating --begin fails even with the same mode.
    const std::vector<std::vector<std::string>> bad = {
        {"--begin", "Idle"},
        {"--begin", "turbo"},
        {"--begin", "plugin:"},
        {"--begin", "plugin:0"},
        {"--begin", "plugin:254"},
        {"--begin", "plugin:+1"},
        {"--begin", "plugin:1x"},
        {"--begin"},
        {"--begin=", "idle"},
        {"--begin", "idle", "--begin", "idle"},
        {"--stop-after", "3"},
        {"--begin", "idle", "--stop-after", "1"},
        {"--begin", "idle", "--stop-after", "601"},
        {"--begin", "idle", "--stop-after", "3.5"},
        {"--begin", "idle", "--stop-after", "-3"},
        {"--begin", "idle", "--stop-after"},
    };
    for (const auto& args : bad) {
        const auto r = ParseBeginOptions(args);
        EXPECT_FALSE(r.error.empty()) << ::testing::PrintToString(args);
        EXPECT_FALSE(r.request) << ::testing::PrintToString(args);
    }
}
