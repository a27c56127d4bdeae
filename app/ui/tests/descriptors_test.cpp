// The descriptors the program holds stay out of the programs it starts: a
// browser opened from the help or the results, still running after the
// program has ended, must not keep the logind lock and so the machine awake.
//
// The lock comes from a real D-Bus: a private dbus-daemon with the logind
// template of python-dbusmock on it, standing in for the system bus. The
// browser is a stub xdg-open reached through the same shell path as the
// real one; it lists its descriptors and goes on running as a browser does.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTest>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kt/frame.h"
#include "kt/testing/child_process.h"
#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"
#include "mainmenu.h"
#include "paths.h"
#include "run_guards.h"

namespace {

using kt::testing::ScratchDir;
using kt::testing::StartProgram;

void Stop(pid_t pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

// What each descriptor of a process refers to ("pipe:[123]", a path).
std::set<std::string> Targets(const std::string& fdFolder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fdFolder, ec)) {
        if (std::stoi(e.path().filename().string()) > 2) {
            out.insert(std::filesystem::read_symlink(e.path(), ec).string());
        }
    }
    return out;
}

// A private bus with a mock logind on it, as the system bus.
class MockLogind {
public:
    explicit MockLogind(const std::string& folder)
        : address_(QStringLiteral("unix:path=") + QString::fromStdString(folder + "/bus")) {
        daemon_ = StartProgram({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--address=" + address_.toStdString()});
        if (!QTest::qWaitFor([&] { return std::filesystem::exists(folder + "/bus"); }, 10000)) {
            return;
        }
        kt::testing::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", address_.toLocal8Bit().constData());
        // The system interpreter: python-dbusmock is a Debian package.
        mock_ = StartProgram(
            {"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"});
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("kt-test-logind")));
        ready_ = QTest::qWaitFor(
            [&] {
                return bus_->isConnected() && bus_->interface()->isServiceRegistered(
                                                  QStringLiteral("org.freedesktop.login1"));
            },
            20000);
    }
    ~MockLogind() {
        bus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kt-test-logind"));
        Stop(mock_);
        Stop(daemon_);
        kt::testing::UnsetEnv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    bool ready() const { return ready_; }

    int Inhibitors() const {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
        const QDBusMessage reply = bus_->call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return -1;
        }
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        int n = 0;
        list.beginArray();
        while (!list.atEnd()) {
            list.beginStructure();
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            ++n;
        }
        list.endArray();
        return n;
    }

private:
    QString address_;
    pid_t daemon_ = -1;
    pid_t mock_ = -1;
    std::unique_ptr<QDBusConnection> bus_;
    bool ready_ = false;
};

TEST(Descriptors, AStartedBrowserHoldsNoneOfThemAndNotTheLock) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "app/Data");
    std::ofstream(dir / "app/portable").put('\n');
    kt::paths::SetAppDirOverride(dir / "app");
    const std::set<std::string> inherited = Targets("/proc/self/fd");

    // The browser: lists what it inherited, then runs on.
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const std::string listing = dir / "child-fds.txt";
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n"
                                        "echo $$ > \""
                                     << listing
                                     << ".pid\"\n"
                                        "for f in /proc/$$/fd/*; do n=${f##*/}; "
                                        "[ \"$n\" -gt 2 ] && readlink \"$f\"; done > \""
                                     << listing
                                     << ".tmp\"\n"
                                        "mv \""
                                     << listing << ".tmp\" \"" << listing
                                     << "\"\n"
                                        "exec sleep 30\n";
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    kt::testing::SetEnv("PATH", (bin + ":" + std::getenv("PATH")).c_str());

    MockLogind logind(dir.path());
    ASSERT_TRUE(logind.ready()) << "dbus-daemon and python3-dbusmock (tools/install-deps.sh)";

    auto guards = std::make_unique<kt::session::RunGuards>();
    ASSERT_TRUE(guards->HoldSleepLock());
    EXPECT_EQ(logind.Inhibitors(), 1);

    pid_t browser = -1;
    {
        kt::ProgramContext program;
        kt::ui::TFMenu menu(program, guards.get());
        menu.OpenWithShell(dir / "Report.html");
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(listing); }, 10000))
            << "the stub browser did not start";
        std::ifstream(listing + ".pid") >> browser;
        const std::set<std::string> held = Targets("/proc/self/fd");
        std::ifstream in(listing);
        for (std::string target; std::getline(in, target);) {
            EXPECT_FALSE(held.count(target) != 0 && inherited.count(target) == 0)
                << "the browser inherited " << target;
        }
    }

    // The program ends; the browser runs on and must not hold the lock.
    guards.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logind.Inhibitors() == 0; }, 3000))
        << "the lock outlived the program in its browser";
    if (browser > 0) {
        ::kill(browser, SIGTERM);
    }
    kt::paths::SetAppDirOverride(std::nullopt);
}

} // namespace
