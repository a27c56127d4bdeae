// The D-Bus run conditions against python3-dbusmock's logind and
// power-profiles-daemon on a private bus, and without any bus.
#include "condition_bus_dbus.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kt/testing/environment.h"
#include "private_bus.h"

namespace kt::platform {
namespace {

class ConditionBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 0;
        static QCoreApplication app(argc, nullptr);
    }
    void TearDown() override { kt::testing::UnsetEnv("DBUS_SYSTEM_BUS_ADDRESS"); }
};

TEST_F(ConditionBusTest, WithoutABusEverythingIsUnknownOrRefused) {
    kt::testing::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kt-system-bus");
    DBusConditionBus bus;
    EXPECT_FALSE(bus.connected());
    EXPECT_FALSE(bus.PowerProfile());
    EXPECT_EQ(bus.TakeSleepAnnouncements(), 0);
    std::string why;
    EXPECT_FALSE(bus.SetBrightness("intel_backlight", 10, &why));
    EXPECT_EQ(why, "no system bus");
}

// The profile as the bus object gives it once its event loop has delivered
// what the bus announced, within a few seconds.
std::optional<std::string> ProfileOnceSettled(DBusConditionBus& bus,
                                              const std::optional<std::string>& expected) {
    std::optional<std::string> profile = bus.PowerProfile();
    for (int i = 0; i < 150 && profile != expected; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        profile = bus.PowerProfile();
    }
    return profile;
}

// The answer is kept between samples, so it must follow every announcement:
// the daemon appearing on the bus and its profile changing.
TEST_F(ConditionBusTest, PowerProfileFollowsTheDaemon) {
    kt::testing::PrivateBus dbus;
    kt::testing::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", dbus.address().c_str());
    DBusConditionBus bus;
    ASSERT_TRUE(bus.connected());
    EXPECT_FALSE(bus.PowerProfile()) << "no daemon yet";
    ASSERT_TRUE(dbus.StartTemplate("power_profiles_daemon", "net.hadess.PowerProfiles"));
    EXPECT_EQ(ProfileOnceSettled(bus, "balanced"), "balanced");
    for (const char* profile : {"power-saver", "performance"}) {
        ASSERT_TRUE(dbus.Python(
            "o = bus.get_object('net.hadess.PowerProfiles', '/net/hadess/PowerProfiles')\n"
            "o.Set('net.hadess.PowerProfiles', 'ActiveProfile', '" +
            std::string(profile) + "', dbus_interface='org.freedesktop.DBus.Properties')"));
        EXPECT_EQ(ProfileOnceSettled(bus, profile), profile);
    }
}

TEST_F(ConditionBusTest, LogindSetsTheBrightnessAndAnnouncesSuspends) {
    kt::testing::PrivateBus dbus;
    kt::testing::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", dbus.address().c_str());
    ASSERT_TRUE(dbus.StartTemplate("logind", "org.freedesktop.login1"));
    DBusConditionBus bus;
    ASSERT_TRUE(bus.connected());

    // No session of ours yet: logind refuses, and says why.
    std::string why;
    EXPECT_FALSE(bus.SetBrightness("intel_backlight", 300, &why));
    EXPECT_EQ(why.rfind("logind refused SetBrightness: ", 0), 0u) << why;

    // The template's sessions have no SetBrightness; ours gets one that
    // records its calls.
    ASSERT_TRUE(
        dbus.Python("m = bus.get_object('org.freedesktop.login1', '/org/freedesktop/login1')\n"
                    "p = m.AddSession('auto', 'seat0', dbus.UInt32(1000), 'user', True,"
                    " dbus_interface='org.freedesktop.DBus.Mock')\n"
                    "s = bus.get_object('org.freedesktop.login1', p)\n"
                    "s.AddMethod('org.freedesktop.login1.Session', 'SetBrightness', 'ssu', '', '',"
                    " dbus_interface='org.freedesktop.DBus.Mock')"));
    EXPECT_TRUE(bus.SetBrightness("intel_backlight", 300, &why)) << why;
    EXPECT_TRUE(dbus.Python(
        "s = bus.get_object('org.freedesktop.login1', '/org/freedesktop/login1/session/auto')\n"
        "calls = s.GetMethodCalls('SetBrightness', dbus_interface='org.freedesktop.DBus.Mock')\n"
        "assert [[str(a) for a in c[1]] for c in calls] == [['backlight', 'intel_backlight', "
        "'300']],"
        " calls"));

    // PrepareForSleep(true) counts once; its (false) at the resume does not.
    ASSERT_TRUE(dbus.Python(
        "m = bus.get_object('org.freedesktop.login1', '/org/freedesktop/login1')\n"
        "for start in (True, False):\n"
        "    m.EmitSignal('org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', [start],"
        " dbus_interface='org.freedesktop.DBus.Mock')"));
    int seen = 0;
    for (int i = 0; i < 200 && seen == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        seen += bus.TakeSleepAnnouncements();
    }
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(bus.TakeSleepAnnouncements(), 0);
}

} // namespace
} // namespace kt::platform
