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
// rate in mW, temperature in tenths of a kelvin. Nothing is cached.
#pragma once

#include <cstddef>
#include <cstdint>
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

// An open battery device: its folder and the power-supply root it sits in
// (the AC line is read there). Closed on every path out of a call.
class Device {
public:
    Device() = default;
    explicit Device(const char* path) { Open(path); }
    ~Device() { Close(); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // A failed open is not reported: the requests on it fail.
    void Open(const char* path);
    void Close();
    bool valid() const { return fd_ >= 0; }

    int fd() const { return fd_; }
    int root_fd() const { return root_fd_; }

private:
    int fd_ = -1;
    int root_fd_ = -1;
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
