// A private D-Bus daemon for one test, with python3-dbusmock templates on
// it, so that the success paths of the D-Bus code run without a system bus.
// Everything started here is ended by its pid when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kt/testing/child_process.h"
#include "kt/testing/scratch_dir.h"

namespace kt::testing {

class PrivateBus {
public:
    PrivateBus() {
        address_ = "unix:path=" + dir_.path() + "/bus";
        daemon_ = Spawn(
            {KT_DBUS_DAEMON, "--session", "--nofork", "--nopidfile", "--address=" + address_});
        EXPECT_TRUE(WaitFor([&] { return ::access((dir_.path() + "/bus").c_str(), F_OK) == 0; }))
            << "dbus-daemon did not start";
    }
    ~PrivateBus() {
        for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
            ::kill(*it, SIGTERM);
            ::waitpid(*it, nullptr, 0);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("kt-test-probe"));
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

    // Starts a dbusmock template and waits until it owns `busName`.
    bool StartTemplate(const std::string& name, const std::string& busName) {
        Spawn({KT_PYTHON, "-m", "dbusmock", "--session", "--template", name});
        QDBusConnection probe = QDBusConnection::connectToBus(QString::fromStdString(address_),
                                                              QStringLiteral("kt-test-probe"));
        return WaitFor([&] {
            return probe.isConnected() &&
                   probe.interface()->isServiceRegistered(QString::fromStdString(busName)).value();
        });
    }

    // Runs Python with `bus` connected to this daemon; true when it exits 0.
    bool Python(const std::string& code) {
        const pid_t pid =
            Spawn({KT_PYTHON, "-c",
                   "import dbus, os\nbus = dbus.bus.BusConnection('" + address_ + "')\n" + code});
        std::erase(pids_, pid);
        return WaitForExit(pid) == 0;
    }

private:
    template <typename F> static bool WaitFor(F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The children take this daemon for both buses.
    pid_t Spawn(const std::vector<std::string>& args) {
        const pid_t pid = StartProgram(args, {},
                                       {"DBUS_SESSION_BUS_ADDRESS=" + address_,
                                        "DBUS_SYSTEM_BUS_ADDRESS=" + address_});
        if (pid < 0) {
            ADD_FAILURE() << "cannot start " << args.at(0);
            return -1;
        }
        pids_.push_back(pid);
        return pid;
    }

    ScratchDir dir_;
    std::string address_;
    pid_t daemon_ = -1;
    std::vector<pid_t> pids_;
};

} // namespace kt::testing
