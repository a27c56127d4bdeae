// Power-supply events from the kernel, through libudev's monitor: a plug or
// unplug of the AC adapter, a battery crossing a level. The fd is watched by
// the user-interface loop; each batch of events runs the power handler once.
#pragma once

#include <memory>
#include <string>

struct udev;
struct udev_monitor;

namespace kt::platform {

class PowerMonitor {
public:
    PowerMonitor();
    ~PowerMonitor();
    PowerMonitor(const PowerMonitor&) = delete;
    PowerMonitor& operator=(const PowerMonitor&) = delete;

    // False where no monitor could be opened (no udev, a sandbox): the
    // status refresh timer then notices changes by itself.
    bool valid() const { return monitor_ != nullptr; }
    // Why the monitor could not be opened, for the log of the run.
    const std::string& error() const { return error_; }

    // The descriptor to watch for readability; -1 when not valid.
    int fd() const;

    // Reads every pending event without blocking; true when at least one
    // came from the power-supply subsystem.
    bool Drain();

private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::string error_;
};

} // namespace kt::platform
