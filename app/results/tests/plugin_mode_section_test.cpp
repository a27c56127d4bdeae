/*
 * Checks how the text of a session log becomes the report's plug-in section: lines of the form
 * time, name and version, label, value turn into rows, and a log without such lines gives no
 * section.
 */
#include "plugin_mode_section.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kt::report {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

TEST(PluginModeSection, NamesThePluginItsFactsAndTheLastSample) {
    const std::string log =
        "Log started: 12/24/26 14:15:17\r\n"
        "[14:15:17]  Test plug-in mode begins\r\n" // a line of no such form
        "[14:15:17]  videoplay 1.0: video decoder: software H.264 (avdec_h264); no VA-API\r\n"
        "[14:15:17]  videoplay 1.0: clip: H.264 (High Profile), 1920x1080, 30 frames/s\r\n"
        "[14:15:27]  videoplay 1.0: sample 1: frames shown 283, dropped 0\r\n"
        "[14:15:30]  otherplug 2.1: note: not the mode's\r\n"
        "[14:15:37]  videoplay 1.0: sample 2: frames shown 300, dropped 1\r\n"
        "[14:15:40]  Error: [Graph] Cannot save Discharge.ktg\r\n";
    const auto section = PluginModeSection(log);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->heading, "Plug-in mode");
    // The other plug-in's line and the error line are left out, labels gain a capital, and of the
    // two samples only the later one stays, its number moved into the label.
    EXPECT_EQ(section->rows, (Rows{{"Plug-in", "videoplay 1.0"},
                                   {"Video decoder", "software H.264 (avdec_h264); no VA-API"},
                                   {"Clip", "H.264 (High Profile), 1920x1080, 30 frames/s"},
                                   {"Last sample (sample 2)", "frames shown 300, dropped 1"}}));
}

TEST(PluginModeSection, NothingWithoutAPluginsLines) {
    // Each line here lacks one part of the form: the plug-in, its version or the time.
    EXPECT_FALSE(PluginModeSection(""));
    EXPECT_FALSE(PluginModeSection("[10:00:00]  Test plug-in mode begins\r\n"
                                   "[10:00:01]  name noversion: label: value\r\n"
                                   "videoplay 1.0: clip: without the time\r\n"));
    // A folder that does not exist yields no section rather than an exception.
    EXPECT_FALSE(PluginModeSectionOf("/nonexistent-folder"));
}

} // namespace
} // namespace kt::report
