#include "inhibit.h"
#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// CI has no system bus, no session bus and no logind: the calls must fail
// with a reason, start no bus and leave nothing held.
TEST(Inhibit, WithoutBusesFailsWithAReasonAndHoldsNothing) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    kt::testing::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kt-system-bus");
    kt::testing::SetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kt-session-bus");

    kt::platform::SleepInhibitor sleep;
    QString error;
    EXPECT_FALSE(sleep.Acquire(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(sleep.held());

    kt::platform::ScreenSaverInhibitor saver;
    error.clear();
    EXPECT_FALSE(saver.Inhibit(&error));
    EXPECT_FALSE(error.isEmpty());
    saver.Release(); // harmless when nothing is held
    EXPECT_FALSE(saver.active());
}

TEST(Inhibit, FindsBusesOnlyWhereTheyAre) {
    kt::testing::UnsetEnv("DBUS_SESSION_BUS_ADDRESS");
    kt::testing::SetEnv("XDG_RUNTIME_DIR", "/nonexistent/kt-runtime");
    EXPECT_TRUE(kt::platform::SessionBusAddress().isEmpty());
    kt::testing::SetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/x");
    EXPECT_EQ(kt::platform::SessionBusAddress(), QStringLiteral("unix:path=/x"));
}

// A bus whose socket takes connections but never answers (a hung bus
// daemon): the calls give up within the bus time limit, saying so, and the
// start-up's check takes the session bus out of the process's way.
TEST(Inhibit, ASilentBusIsGivenUpWithinItsTimeLimit) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    const kt::testing::ScratchDir dir;
    const std::string path = dir / "bus";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 8), 0); // connections queue; nobody answers
    const std::string address = "unix:path=" + path;
    kt::testing::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str());
    kt::testing::SetEnv("DBUS_SESSION_BUS_ADDRESS", address.c_str());

    // Our own limit says so; the library's 25 s would end in another error.
    kt::platform::SleepInhibitor sleep;
    QString error;
    EXPECT_FALSE(sleep.Acquire(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("does not answer"))) << error.toStdString();
    const std::vector<std::string> lines = kt::platform::SkipSilentBuses();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("The session bus at " + address + " does not answer", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("The system bus at " + address + " does not answer", 0), 0u)
        << lines[1];
    EXPECT_NE(std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")), address);
    EXPECT_NE(std::string(std::getenv("DBUS_SYSTEM_BUS_ADDRESS")), address);
    kt::platform::ScreenSaverInhibitor saver;
    EXPECT_FALSE(saver.Inhibit(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot be reached"))) << error.toStdString();

    ::close(listener);
}

} // namespace
