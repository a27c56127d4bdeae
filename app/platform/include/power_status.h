// The system power status: AC line, battery flag, charge and remaining time
// of all notebook batteries together, computed from the power-supply tree the
// battery library reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kt::platform {

#pragma pack(push, 1)
// Laid out as the twelve bytes the state record keeps: line status, battery
// flag, life percent, a reserved byte, life time and full life time.
struct SystemPowerStatus {
    std::uint8_t ACLineStatus = 255;       // 0 offline, 1 online, 255 unknown
    std::uint8_t BatteryFlag = 255;        // 1 high, 2 low, 4 critical, 8 charging, 128 none, 255 unknown
    std::uint8_t BatteryLifePercent = 255; // 0..100, 255 unknown
    std::uint8_t Reserved1 = 0;
    std::uint32_t BatteryLifeTime = 0xFFFFFFFF;     // seconds left, 0xFFFFFFFF unknown
    std::uint32_t BatteryFullLifeTime = 0xFFFFFFFF; // seconds from full, 0xFFFFFFFF unknown
};
#pragma pack(pop)
static_assert(sizeof(SystemPowerStatus) == 12);
static_assert(offsetof(SystemPowerStatus, BatteryLifeTime) == 4);

constexpr std::uint8_t kFlagHigh = 1;
constexpr std::uint8_t kFlagLow = 2;
constexpr std::uint8_t kFlagCritical = 4;
constexpr std::uint8_t kFlagCharging = 8;
constexpr std::uint8_t kFlagNoBattery = 128;
constexpr std::uint8_t kFlagUnknown = 255;

// Reads the status afresh.
SystemPowerStatus ReadSystemPowerStatus();

// Whether two readings differ in what the power broadcast reacts to (the AC
// line or the battery flag); fixture trees and some drivers send no events.
inline bool PowerStateChanged(const SystemPowerStatus& a, const SystemPowerStatus& b) {
    return a.ACLineStatus != b.ACLineStatus || a.BatteryFlag != b.BatteryFlag;
}

} // namespace kt::platform
