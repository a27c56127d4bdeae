// The DPMS source against a real X server (run under xvfb-run). Xvfb has no
// DPMS extension, so the source must open the display, find no extension and
// give no answer, rather than a made-up timeout.
#include <cstdlib>

#include <gtest/gtest.h>

#include "kt/testing/environment.h"
#include "power_scheme.h"

namespace wattplan {
namespace {

TEST(DpmsDisplay, ServerWithoutDpmsGivesNoAnswer) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    Context live;
    const Timeouts t = DpmsDisplay(live);
    EXPECT_FALSE(t.dc);
    EXPECT_FALSE(t.ac);

    Context fixture;
    fixture.live = false; // under a fixture root the server is never asked
    EXPECT_FALSE(DpmsDisplay(fixture).dc);
}

TEST(DpmsDisplay, NoDisplayGivesNoAnswer) {
    kt::testing::UnsetEnv("DISPLAY");
    EXPECT_FALSE(DpmsDisplay(Context{}).dc);
}

} // namespace
} // namespace wattplan
