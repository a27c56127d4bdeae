// The battery access layer: the eight operations every export is built from
// (create the lookup object, find the device path, open, query the tag,
// query information, query status, set information, close), met by the
// kernel's power-supply class.
//
// A battery is the n-th folder, in bytewise name order, of the power-supply
// root whose `type` is "Battery" and whose `scope` is absent or "System".
// The root is /sys/class/power_supply or the folder named by KTBATTERY_SYSFS.
// Replies use the shapes and units of the battery class driver's records:
// capacities in mWh (or percent for relative batteries), voltage in mV,
// rate in mW, temperature in tenths of a kelvin. Nothing is cached between
// calls; within one call, or one reading snapshot, each attribute is read
// once (call_reads.h).
//
// How the kernel's attributes become capacities, since drivers export
// different sets of them:
// - The unit is energy (µWh / 1000 = mWh) when `energy_full_design` or
//   `energy_full` is valid. Some charge-reporting drivers export a stray
//   `energy_now` without either; it does not make an energy battery.
// - Else a battery with `charge_full_design` or `charge_full` (µAh) reports
//   mWh = µAh × `voltage_min_design` (µV, else `voltage_max_design`) / 10⁹.
// - Else, a charge battery without a design voltage, or one with only a
//   `capacity` percentage, is relative: design and full capacity are 100
//   and the information reply carries the relative-capacity bit. A folder
//   with no capacity value at all answers neither information nor status.
// - The remaining capacity is always in the capacities' unit: `energy_now`
//   or `charge_now` converted like the full value; when that is missing or
//   damaged but `capacity` (percent) is there, `capacity` × full / 100. A
//   relative battery reports `capacity`, else `charge_now` / `charge_full`
//   × 100 (or the energy pair), cut to a whole number.
// - The rate is `power_now` / 1000 (mW) whenever `power_now` holds a number:
//   the driver's 0 means no draw. Only a missing or damaged `power_now`
//   falls back to |`current_now`| × `voltage_now` / 10⁹. Relative batteries
//   report no rate (0): the kernel gives no percent per hour. The sign
//   comes from `status` (negative while discharging), not from the
//   attribute, which drivers report with either sign.
// - Texts (model, maker, serial, technology) become Windows-1251 with
//   every character the code page lacks, and every control character, as
//   "?": a stray byte below 0x20 must not reach a record, report or table.
#pragma once

#include "call_reads.h"
#include "kt/sysfs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ktb {

// Lookup failures and device paths share the callers' 128-byte buffers.
constexpr std::size_t kDevicePathBuffer = 128;
constexpr std::size_t kDevicePathGreatest = 127;

// Texts of the text requests are at most this many characters, as the
// driver's 256-byte UTF-16 replies hold.
constexpr std::size_t kTextReplyChars = 128;

enum InformationLevel : std::uint32_t {
    BatteryInformation = 0,
    BatteryTemperature = 2,
    BatteryDeviceName = 4,
    BatteryManufactureDate = 5,
    BatteryManufactureName = 6,
    BatteryUniqueID = 7,
    BatterySerialNumber = 8,
};

enum SetLevel : std::uint32_t {
    BatteryCharge = 1,
    BatteryDischarge = 2,
};

constexpr std::uint32_t kCapSetChargeSupported = 0x00000001;
constexpr std::uint32_t kCapSetDischargeSupported = 0x00000002;
constexpr std::uint32_t kCapCapacityRelative = 0x40000000;

#pragma pack(push, 1)
struct BatteryInformationReply {
    std::uint32_t Capabilities;
    std::uint8_t Technology;
    std::uint8_t Reserved[3];
    std::uint8_t Chemistry[4];
    std::uint32_t DesignedCapacity;
    std::uint32_t FullChargedCapacity;
    std::uint32_t DefaultAlert1;
    std::uint32_t DefaultAlert2;
    std::uint32_t CriticalBias;
    std::uint32_t CycleCount;
};

struct BatteryStatusReply {
    std::uint32_t PowerState;
    std::uint32_t Capacity;
    std::uint32_t Voltage;
    std::int32_t Rate;
};

struct ManufactureDateReply {
    std::uint8_t Day;
    std::uint8_t Month;
    std::uint16_t Year;
};
#pragma pack(pop)
static_assert(sizeof(BatteryInformationReply) == 36);
static_assert(sizeof(BatteryStatusReply) == 16);
static_assert(sizeof(ManufactureDateReply) == 4);

// Finds the device path of the battery with the given index. The lookup
// object of the design carries only the index, so it is this one function.
// Fails when there is no such battery, or when its path is longer than the
// greatest length: a cut path would name another folder.
bool GetDevicePath(std::uint8_t index, char* buffer, std::size_t greatest);
// The same over the reads of a call, which keep the listing and the types.
bool GetDevicePath(CallReads& reads, std::uint8_t index, char* buffer, std::size_t greatest);

// An open battery device: its folder, and the reads of the call it belongs
// to, through which every request reads its attributes (each file at most
// once per call; the AC line is read in the same root). Closed on every path
// out of a call.
class Device {
public:
    Device() = default;
    explicit Device(const char* path) { Open(path); }
    ~Device() { Close(); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Opens `path` as a device of the call whose reads are `reads`; a path
    // outside their root gets reads of its own. A failed open is not
    // reported: the requests on it fail.
    void Open(CallReads& reads, const char* path);
    // Opens `path` with reads of its own, over the folder that holds it.
    void Open(const char* path);
    void Close();
    bool valid() const { return fd_ >= 0; }

    int fd() const { return fd_; }
    CallReads& reads() const { return *reads_; }

    // Attribute `name` of the device, as the call first read it.
    const std::optional<std::string>& Attribute(const char* name) const;
    kt::sysfs::Number Signed(const char* name) const;
    // A negative value counts as damaged.
    kt::sysfs::Number Unsigned(const char* name) const;
    // Present and not empty once white space is trimmed.
    std::optional<std::string> Text(const char* name) const;

private:
    void Attach(CallReads& reads, std::string name);

    int fd_ = -1;
    std::unique_ptr<CallReads> own_;
    CallReads* reads_ = nullptr;
    std::string entry_;
};

// The battery tag: non-zero while a battery sits in the slot; nullopt when
// the request fails (the tag is then 0).
std::optional<std::uint32_t> QueryTag(const Device& device);

// Requests for one information level. The reply is cleared first, so a
// failed request leaves zeros.
bool QueryInformation(const Device& device, std::uint32_t tag, BatteryInformationReply* reply);
bool QueryTemperature(const Device& device, std::uint32_t tag, std::uint32_t* tenthsKelvin);
bool QueryManufactureDate(const Device& device, std::uint32_t tag, ManufactureDateReply* reply);
// Text levels: the text in Windows-1251, at most kTextReplyChars characters.
std::optional<std::string> QueryText(const Device& device, std::uint32_t tag,
                                     InformationLevel level);

bool QueryStatus(const Device& device, std::uint32_t tag, BatteryStatusReply* reply);

bool SetInformation(const Device& device, std::uint32_t tag, SetLevel level);

} // namespace ktb
