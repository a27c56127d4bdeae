/*
 * Listens for udev events of the power_supply subsystem and reports whether some have arrived. The
 * constructor sets up the udev context and its monitor or leaves a message in error_. A caller can
 * wait on fd() and then call Drain, which empties the queue and folds any number of events into
 * one answer.
 */
#include "power_monitor.h"

#include "kt/errno_text.h"

#include <cerrno>
#include <cstring>
#include <libudev.h>

namespace kt::platform {

PowerMonitor::PowerMonitor(const char* source) {
    udev_ = udev_new();
    if (udev_ == nullptr) {
        error_ = "udev is not available";
        return;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, source);
    if (monitor_ == nullptr) {
        error_ = std::string("cannot listen to device events: ") + kt::ErrnoText(errno);
        return;
    }
    // The filter is added before receiving is enabled, because enabling is what puts it on the
    // socket.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "power_supply", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        error_ = std::string("cannot receive power-supply events: ") + kt::ErrnoText(errno);
        udev_monitor_unref(monitor_);
        // Null makes fd() return -1 and Drain return false, and keeps the destructor from
        // releasing the monitor twice.
        monitor_ = nullptr;
    }
}

PowerMonitor::~PowerMonitor() {
    if (monitor_ != nullptr) {
        udev_monitor_unref(monitor_);
    }
    if (udev_ != nullptr) {
        udev_unref(udev_);
    }
}

int PowerMonitor::fd() const {
    return monitor_ != nullptr ? udev_monitor_get_fd(monitor_) : -1;
}

bool PowerMonitor::Drain() {
    if (monitor_ == nullptr) {
        return false;
    }
    bool any = false;
    // The monitor's socket is non-blocking: receive returns null when empty.
    while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
        const char* subsystem = udev_device_get_subsystem(dev);
        if (subsystem != nullptr && std::strcmp(subsystem, "power_supply") == 0) {
            any = true;
        }
        // Each received device is a reference owned by this loop, whether it matched or not.
        udev_device_unref(dev);
    }
    return any;
}

} // namespace kt::platform
