#include "inhibit.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// CI has no system bus, no session bus and no logind: the calls must fail
// with a reason, start no bus and leave nothing held.
TEST(Inhibit, WithoutBusesFailsWithAReasonAndHoldsNothing) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kt-system-bus", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kt-session-bus", 1);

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
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent/kt-runtime", 1);
    EXPECT_TRUE(kt::platform::SessionBusAddress().isEmpty());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/x", 1);
    EXPECT_EQ(kt::platform::SessionBusAddress(), QStringLiteral("unix:path=/x"));
}

} // namespace
