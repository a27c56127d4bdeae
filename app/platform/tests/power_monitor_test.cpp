#include "power_monitor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

namespace {

// Machines without udev (containers, CI) give no monitor; the program must
// then go on, and the monitor must say why. Both ways are taken on every
// machine: the monitor on the kernel's event socket, which any user may
// open, and one on an event stream that cannot be opened.
TEST(PowerMonitor, OpensOrSaysWhyAndNeverBlocks) {
    for (const char* source : {"udev", "kernel"}) {
        kt::platform::PowerMonitor monitor(source);
        ASSERT_TRUE(monitor.valid()) << source << ": " << monitor.error();
        EXPECT_TRUE(monitor.error().empty()) << source;
        EXPECT_GE(monitor.fd(), 0);
        const int flags = ::fcntl(monitor.fd(), F_GETFL);
        EXPECT_TRUE(flags != -1 && (flags & O_NONBLOCK) != 0) << source;
        EXPECT_TRUE((::fcntl(monitor.fd(), F_GETFD) & FD_CLOEXEC) != 0)
            << source << ": the descriptor would leak into every child";
        pollfd p{monitor.fd(), POLLIN, 0};
        ::poll(&p, 1, 0);
        monitor.Drain(); // returns at once whether or not events wait
        pollfd again{monitor.fd(), POLLIN, 0};
        EXPECT_EQ(::poll(&again, 1, 0), 0) << "everything pending was read";
    }

    kt::platform::PowerMonitor none("no-such-stream");
    EXPECT_FALSE(none.valid());
    EXPECT_FALSE(none.error().empty());
    EXPECT_EQ(none.fd(), -1);
    EXPECT_FALSE(none.Drain());
}

} // namespace
