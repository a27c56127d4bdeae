// The disk's S.M.A.R.T. state as UDisks2 reports it over the system bus, for
// users who may not send the drive's own commands. UDisks2 runs as root and
// answers every user.
#pragma once

#include <optional>
#include <string>

namespace kt::sysinfo {

// For the block device `name` ("sda", "nvme0n1"): true when the drive has
// S.M.A.R.T. switched on (ATA: supported and enabled; NVMe: the controller's
// health log, which every NVMe drive keeps), false when UDisks2 says it is
// not; nullopt when no UDisks2 answers within `timeoutMs` (for all its calls
// together) (none running, no
// system bus, an unknown device). Starts no service: a UDisks2 that is not
// running stays so. The bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else
// the system's.
std::optional<bool> UdisksSmartEnabled(const std::string& name, int timeoutMs = 1000);

} // namespace kt::sysinfo
