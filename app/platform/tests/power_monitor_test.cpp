#include "power_monitor.h"

#include <gtest/gtest.h>

#include <poll.h>

namespace {

// Machines without udev (containers, CI) give no monitor; the program must
// then go on, and the monitor must say why.
TEST(PowerMonitor, OpensOrSaysWhyAndNeverBlocks) {
    kt::platform::PowerMonitor monitor;
    if (!monitor.valid()) {
        EXPECT_FALSE(monitor.error().empty());
        EXPECT_EQ(monitor.fd(), -1);
        EXPECT_FALSE(monitor.Drain());
        return;
    }
    EXPECT_GE(monitor.fd(), 0);
    pollfd p{monitor.fd(), POLLIN, 0};
    ::poll(&p, 1, 0);
    monitor.Drain(); // returns at once whether or not events wait
    pollfd again{monitor.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&again, 1, 0), 0) << "everything pending was read";
}

} // namespace
