/*
 * Reads the kernel's power-supply attribute files and turns them into replies in fixed units.
 * GetDevicePath picks a battery folder by index, Device holds that folder and its parent open, and
 * the query functions read through the folder's descriptor. QueryTag comes first, because the
 * other requests fail on a tag of 0. The information and status requests first let DetectUnit
 * choose the capacity unit, then pass that unit and the same Attributes object to ReadCapacity, so
 * both steps see the same file contents. SetInformation is the one writer.
 */
#include "access.h"

#include "kt/cp1251.h"
#include "kt/sysfs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace ktb {

using namespace kt::sysfs;

namespace {

// Signed 64-bit on purpose: -kU32Max has to be a real negative bound in the range checks below,
// which it would not be in an unsigned type.
constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

// Reads attribute `attr` of the entry `name` below the root.
std::optional<std::string> ReadEntryAttribute(int rootfd, const std::string& name,
                                              const char* attr) {
    const std::string rel = name + "/" + attr;
    return ReadAttribute(rootfd, rel.c_str());
}

bool IsSystemBattery(int rootfd, const std::string& name) {
    const auto type = ReadEntryAttribute(rootfd, name, "type");
    // An entry whose type cannot be read is skipped, so it does not take up a battery index.
    if (!type || Trim(*type) != "Battery") {
        return false;
    }
    // QUIRK: mice, keyboards and headsets report their batteries here too,
    // with scope "Device"; they are not the notebook's batteries.
    const auto scope = ReadEntryAttribute(rootfd, name, "scope");
    return !scope || Trim(*scope) == "System";
}

// The attributes of one battery folder as one request sees them: each file is
// read at most once per request, because on real hardware a read can make the
// driver ask the battery's firmware. Nothing outlives the request.
class Attributes {
public:
    // The descriptor is borrowed and not closed here, so the Device it comes from must stay open
    // as long as this object is used.
    explicit Attributes(int fd) : fd_(fd) {}

    Number Signed(const char* name) {
        const auto& text = Get(name);
        return text ? ParseNumber(*text) : Number{};
    }
    // Turns a negative number into Damaged with value 0, so callers need to test ok() and the
    // upper bound but not the sign.
    Number Unsigned(const char* name) {
        Number n = Signed(name);
        if (n.ok() && n.value < 0) {
            return {Number::State::Damaged, 0};
        }
        return n;
    }
    int fd() const { return fd_; }

private:
    // The reference points into read_, and a later call that appends may move the elements. Use
    // the result before asking for another attribute, as Signed does by parsing it at once.
    const std::optional<std::string>& Get(const char* name) {
        for (const auto& [key, value] : read_) {
            if (key == name) {
                return value;
            }
        }
        // A failed read is stored too, as nullopt, so a missing file is not tried again when
        // DetectUnit and ReadCapacity both ask for it.
        read_.emplace_back(name, ReadAttribute(fd_, name));
        return read_.back().second;
    }

    int fd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> read_;
};

// The folder is still there: every power-supply folder has a `type`.
bool FolderAlive(const Device& device) {
    // An open descriptor stays valid after the folder has been removed, so valid() alone proves
    // nothing about the battery; an attribute has to be read.
    return device.valid() && ReadAttribute(device.fd(), "type").has_value();
}

// Division drops the fraction: 12,345,678 µV becomes 12,345 mV. Negative, unreadable or too large
// input gives nullopt, which the callers here turn into 0.
std::optional<std::uint32_t> MicroToMilli(const Number& n) {
    if (!n.ok() || n.value < 0 || n.value / 1000 > kU32Max) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(n.value / 1000);
}

// µAh × µV / 10⁹ = mWh.
std::optional<std::uint32_t> ChargeToMilliwattHours(const Number& microAmpHours,
                                                    std::int64_t microVolts) {
    // With both factors at most 2^32 - 1 the product fits in 64 unsigned bits. For example,
    // 4,400,000 µAh at 11,100,000 µV gives 48,840 mWh.
    if (!microAmpHours.ok() || microAmpHours.value < 0 || microAmpHours.value > kU32Max ||
        microVolts <= 0 || microVolts > kU32Max) {
        return std::nullopt;
    }
    const std::uint64_t mwh = static_cast<std::uint64_t>(microAmpHours.value) *
                              static_cast<std::uint64_t>(microVolts) / 1000000000ULL;
    // Still needed after the input checks: two factors near their limit give about 18 billion,
    // more than the 32-bit result can hold.
    if (mwh > static_cast<std::uint64_t>(kU32Max)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(mwh);
}

// The unit in which a battery reports its capacities. Remaining capacity and
// rate are always given in the same unit as the full and design capacities.
struct CapacityUnit {
    enum class Kind { None, Energy, Charge, Relative };
    Kind kind = Kind::None;
    std::int64_t microVolts = 0; // design voltage of a charge-reporting battery
};

// Tries energy, then charge, then percent; one readable attribute of a group is enough. Charge
// also needs a design voltage for the conversion to mWh. Without one the battery falls back to
// percent, or to None when `capacity` is unreadable as well.
CapacityUnit DetectUnit(Attributes& a) {
    if (a.Unsigned("energy_full_design").ok() || a.Unsigned("energy_full").ok() ||
        a.Unsigned("energy_now").ok()) {
        return {CapacityUnit::Kind::Energy, 0};
    }
    if (a.Unsigned("charge_full_design").ok() || a.Unsigned("charge_full").ok() ||
        a.Unsigned("charge_now").ok()) {
        // The first usable voltage wins, so voltage_max_design counts only when voltage_min_design
        // is missing, zero or out of range.
        for (const char* attr : {"voltage_min_design", "voltage_max_design"}) {
            const Number v = a.Unsigned(attr);
            if (v.ok() && v.value > 0 && v.value <= kU32Max) {
                return {CapacityUnit::Kind::Charge, v.value};
            }
        }
    }
    if (a.Unsigned("capacity").ok()) {
        return {CapacityUnit::Kind::Relative, 0};
    }
    return {};
}

// A capacity attribute ("full_design", "full", "now") in the battery's unit;
// 0 when the battery does not report it.
std::uint32_t ReadCapacity(Attributes& a, const CapacityUnit& unit, const char* which) {
    const std::string energy = std::string("energy_") + which;
    const std::string charge = std::string("charge_") + which;
    switch (unit.kind) {
    case CapacityUnit::Kind::Energy:
        return MicroToMilli(a.Unsigned(energy.c_str())).value_or(0);
    case CapacityUnit::Kind::Charge:
        return ChargeToMilliwattHours(a.Unsigned(charge.c_str()), unit.microVolts)
            .value_or(0);
    // The kernel gives just the present percentage, so full and design capacity are set to 100.
    // Present over full capacity then still yields the percentage: 57 of 100 is 57 percent.
    case CapacityUnit::Kind::Relative:
        if (std::strcmp(which, "now") == 0) {
            const Number c = a.Unsigned("capacity");
            return c.ok() && c.value <= kU32Max ? static_cast<std::uint32_t>(c.value) : 0;
        }
        return 100;
    // QueryStatus gets here, as it does not stop on an unknown unit; the capacity is then 0.
    case CapacityUnit::Kind::None:
        break;
    }
    return 0;
}

// The magnitude of the present rate in mW: power_now, or, where a driver
// reports no power (or 0), current × voltage. The sign comes from `status`:
// drivers report either sign.
std::uint32_t ReadRateMagnitude(Attributes& a) {
    const Number power = a.Signed("power_now");
    if (power.ok() && power.value != 0) {
        // The range is tested before the sign is removed, so the negation below cannot overflow.
        if (power.value < -kU32Max * 1000 || power.value > kU32Max * 1000) {
            return 0;
        }
        const std::int64_t mw = (power.value < 0 ? -power.value : power.value) / 1000;
        // The limit is the signed maximum because QueryStatus casts the result to int32_t and may
        // negate it. A larger rate becomes 0, meaning unknown, and is not clamped.
        return mw > kI32Max ? 0 : static_cast<std::uint32_t>(mw);
    }
    const Number current = a.Signed("current_now");
    const Number voltage = a.Unsigned("voltage_now");
    // These bounds keep both factors below 2^32, so the product fits in 64 bits. A current of
    // -1,500,000 µA at 12,000,000 µV gives 18,000 mW.
    if (!current.ok() || !voltage.ok() || current.value < -kU32Max || current.value > kU32Max ||
        voltage.value > kU32Max) {
        return 0;
    }
    const std::uint64_t ua = static_cast<std::uint64_t>(current.value < 0 ? -current.value
                                                                          : current.value);
    const std::uint64_t mw = ua * static_cast<std::uint64_t>(voltage.value) / 1000000000ULL;
    return mw > static_cast<std::uint64_t>(kI32Max) ? 0 : static_cast<std::uint32_t>(mw);
}


// The kernel's technology names become the driver's four-byte codes.
void ChemistryCode(int fd, std::uint8_t (&code)[4]) {
    // Bytes not filled below stay zero, and a missing or "Unknown" technology leaves the whole
    // code zero. The code has no terminator, so readers must take exactly four bytes.
    std::memset(code, 0, sizeof code);
    const auto tech = ReadText(fd, "technology");
    if (!tech || *tech == "Unknown") {
        return;
    }
    struct Map {
        std::string_view technology;
        const char* code;
    };
    // Both lithium names of the first two entries share the code LION, which the chemistry table
    // of the exports knows as "Lithium Ion".
    static constexpr Map kMap[] = {
        {"Li-ion", "LION"}, {"Li-poly", "LION"}, {"NiMH", "NiMH"}, {"NiCd", "NiCd"},
        {"NiZn", "NiZn"},   {"LiMn", "LiMn"},    {"LiFe", "LiFe"},
    };
    for (const Map& m : kMap) {
        if (*tech == m.technology) {
            std::memcpy(code, m.code, 4);
            return;
        }
    }
    // A technology outside the table is passed on as its first four characters. Converting before
    // cutting matters: a cut in the UTF-8 text could split a multi-byte character.
    const std::string text = kt::cp1251::FromUtf8(*tech);
    std::memcpy(code, text.data(), std::min<std::size_t>(text.size(), 4));
}

// charge_behaviour lists the choices with the active one in brackets:
// "[auto] inhibit-charge force-discharge".
bool OffersChargeBehaviour(const std::string& list, std::string_view choice) {
    // Whole words are compared, not substrings, so a choice is not found inside a longer one, as
    // "charge" would be in "inhibit-charge".
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t sp = rest.find(' ');
        std::string_view word = rest.substr(0, sp);
        // The last word has no space after it. Without the npos case sp + 1 would wrap to 0 and
        // the loop would not end.
        rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
        // The active choice is an offered one too, so its brackets come off before the comparison.
        // The size check keeps a lone bracket from matching as both ends.
        if (word.size() >= 2 && word.front() == '[' && word.back() == ']') {
            word = word.substr(1, word.size() - 2);
        }
        if (word == choice) {
            return true;
        }
    }
    return false;
}

// In Windows-1251 a character is one byte, so after the conversion the byte length is the
// character count that the limit is meant for.
std::string CutText(const std::string& utf8) {
    std::string text = kt::cp1251::FromUtf8(utf8);
    if (text.size() > kTextReplyChars) {
        text.resize(kTextReplyChars);
    }
    return text;
}

} // namespace

// The buffer must have room for `greatest` characters plus the terminator. It is written only on
// success.
bool GetDevicePath(std::uint8_t index, char* buffer, std::size_t greatest) {
    const std::string root = PowerSupplyRoot();
    const int rootfd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootfd < 0) {
        return false;
    }
    std::size_t n = 0;
    std::string found;
    for (const std::string& name : ListEntries(rootfd)) {
        if (IsSystemBattery(rootfd, name)) {
            // n counts the batteries passed so far, not the folders: with AC, BAT0 and BAT1 listed
            // in that order, index 1 finds BAT1.
            if (n == index) {
                found = name;
                break;
            }
            ++n;
        }
    }
    ::close(rootfd);
    if (found.empty()) {
        return false;
    }
    const std::string path = root == "/" ? "/" + found : root + "/" + found;
    if (path.size() > greatest) {
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

// Closing first lets one object be opened repeatedly without leaking descriptors. valid() looks at
// fd_ alone, so a root that cannot be opened does not make the device invalid.
void Device::Open(const char* path) {
    Close();
    fd_ = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    // The parent is taken from the path text rather than through "..": entries of the power-supply
    // class are symbolic links, and ".." would lead to the link target's parent, not the class
    // folder.
    std::string parent(path);
    const std::size_t slash = parent.rfind('/');
    // A bare name has the current folder as its parent, and "/BAT0" has "/"; cutting at the slash
    // would leave an empty path there.
    parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : parent.substr(0, slash));
    root_fd_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Resetting to -1 makes a repeated call harmless, which Open and the destructor rely on, and
// prevents closing a number the system has since given to another file.
void Device::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (root_fd_ >= 0) {
        ::close(root_fd_);
        root_fd_ = -1;
    }
}

// The tag is the constant 1, so it tells presence but does not distinguish one battery from its
// replacement. A driver without a `present` file counts as having a battery; a value of 0 or a
// damaged one does not.
std::optional<std::uint32_t> QueryTag(const Device& device) {
    if (!FolderAlive(device)) {
        return std::nullopt;
    }
    const Number present = ReadNumber(device.fd(), "present");
    if (present.state == Number::State::Missing || (present.ok() && present.value == 1)) {
        return 1;
    }
    return std::nullopt;
}

bool QueryInformation(const Device& device, std::uint32_t tag, BatteryInformationReply* reply) {
    std::memset(reply, 0, sizeof *reply);
    if (tag == 0 || !FolderAlive(device)) {
        return false;
    }
    const int fd = device.fd();
    Attributes a(fd);
    const CapacityUnit unit = DetectUnit(a);
    // Without a known capacity unit the whole request fails, even if chemistry or cycle count
    // could be read.
    if (unit.kind == CapacityUnit::Kind::None) {
        return false;
    }
    // Filled locally and copied at the end, so the caller does not see a half-filled record.
    BatteryInformationReply r{};
    if (const auto behaviour = ReadText(fd, "charge_behaviour")) {
        if (OffersChargeBehaviour(*behaviour, "auto")) {
            r.Capabilities |= kCapSetChargeSupported;
        }
        if (OffersChargeBehaviour(*behaviour, "force-discharge")) {
            r.Capabilities |= kCapSetDischargeSupported;
        }
    }
    if (unit.kind == CapacityUnit::Kind::Relative) {
        r.Capabilities |= kCapCapacityRelative;
    }
    r.Technology = 1; // rechargeable: the kernel lists no primary cells here
    ChemistryCode(fd, r.Chemistry);
    r.DesignedCapacity = ReadCapacity(a, unit, "full_design");
    r.FullChargedCapacity = ReadCapacity(a, unit, "full");
    // An unreadable, negative or too large count is reported as 0 and does not fail the request.
    const Number cycles = a.Unsigned("cycle_count");
    r.CycleCount = cycles.ok() && cycles.value <= kU32Max ? static_cast<std::uint32_t>(cycles.value)
                                                          : 0;
    *reply = r;
    return true;
}

bool QueryTemperature(const Device& device, std::uint32_t tag, std::uint32_t* tenthsKelvin) {
    *tenthsKelvin = 0;
    if (tag == 0 || !device.valid()) {
        return false;
    }
    const Number t = ReadNumber(device.fd(), "temp"); // tenths of a degree Celsius
    // The bounds apply before the shift by 2732: the lowest reading becomes 0 and the highest
    // still fits in 32 bits. A reading of 250 (25.0 °C) becomes 2982.
    if (!t.ok() || t.value < -2732 || t.value > kU32Max - 2732) {
        return false;
    }
    *tenthsKelvin = static_cast<std::uint32_t>(t.value + 2732);
    return true;
}

bool QueryManufactureDate(const Device& device, std::uint32_t tag, ManufactureDateReply* reply) {
    std::memset(reply, 0, sizeof *reply);
    if (tag == 0 || !device.valid()) {
        return false;
    }
    const int fd = device.fd();
    const Number year = ReadUnsigned(fd, "manufacture_year");
    const Number month = ReadUnsigned(fd, "manufacture_month");
    const Number day = ReadUnsigned(fd, "manufacture_day");
    // The year is required, while a missing month or day is accepted and a damaged one is not. The
    // upper bounds are the widths of the reply fields, so the casts below lose nothing.
    if (!year.ok() || year.value > 0xFFFF || month.state == Number::State::Damaged ||
        day.state == Number::State::Damaged || month.value > 0xFF || day.value > 0xFF) {
        return false;
    }
    reply->Year = static_cast<std::uint16_t>(year.value);
    reply->Month = static_cast<std::uint8_t>(month.value);
    reply->Day = static_cast<std::uint8_t>(day.value);
    return true;
}

std::optional<std::string> QueryText(const Device& device, std::uint32_t tag,
                                     InformationLevel level) {
    if (tag == 0 || !device.valid()) {
        return std::nullopt;
    }
    const int fd = device.fd();
    switch (level) {
    case BatteryDeviceName:
        if (auto t = ReadText(fd, "model_name")) {
            return CutText(*t);
        }
        return std::nullopt;
    case BatteryManufactureName:
        if (auto t = ReadText(fd, "manufacturer")) {
            return CutText(*t);
        }
        return std::nullopt;
    case BatterySerialNumber:
        if (auto t = ReadText(fd, "serial_number")) {
            return CutText(*t);
        }
        return std::nullopt;
    case BatteryUniqueID: {
        // Joined as the drivers of the other platform join theirs.
        std::string id;
        // Missing parts are skipped and no separator is added: "ACME", "X1" and "123" give
        // "ACMEX1123". The length limit applies to the joined text.
        for (const char* attr : {"manufacturer", "model_name", "serial_number"}) {
            if (auto t = ReadText(fd, attr)) {
                id += *t;
            }
        }
        if (id.empty()) {
            return std::nullopt;
        }
        return CutText(id);
    }
    default:
        return std::nullopt;
    }
}

// Unlike QueryInformation this succeeds without a known capacity unit, so voltage and power state
// are still delivered. Unreadable values become 0.
bool QueryStatus(const Device& device, std::uint32_t tag, BatteryStatusReply* reply) {
    std::memset(reply, 0, sizeof *reply);
    if (tag == 0 || !FolderAlive(device)) {
        return false;
    }
    const int fd = device.fd();
    BatteryStatusReply r{};
    const auto status = ReadText(fd, "status");
    const bool discharging = status && *status == "Discharging";
    // Other states, such as "Full", set neither the discharging nor the charging bit.
    if (discharging) {
        r.PowerState |= 0x2;
    } else if (status && *status == "Charging") {
        r.PowerState |= 0x4;
    }
    // The AC line belongs to another folder of the class, so it is looked up from the root, not
    // from the battery.
    if (AcLineStatus(device.root_fd()) == 1) {
        r.PowerState |= 0x1;
    }
    if (const auto level = ReadText(fd, "capacity_level"); level && *level == "Critical") {
        r.PowerState |= 0x8;
    }
    Attributes a(fd);
    const CapacityUnit unit = DetectUnit(a);
    r.Capacity = ReadCapacity(a, unit, "now");
    r.Voltage = MicroToMilli(a.Unsigned("voltage_now")).value_or(0);
    // A relative battery's rate would be in percent per hour, which the
    // kernel does not give; it stays 0 (unknown) rather than mix units.
    if (unit.kind != CapacityUnit::Kind::Relative) {
        const auto magnitude = static_cast<std::int32_t>(ReadRateMagnitude(a));
        // Only a discharging battery gets a negative rate: 18,000 mW is reported as -18,000. The
        // magnitude is at most the int32_t maximum, so the negation cannot overflow.
        r.Rate = discharging ? -magnitude : magnitude;
    }
    *reply = r;
    return true;
}

bool SetInformation(const Device& device, std::uint32_t tag, SetLevel level) {
    if (tag == 0 || !device.valid()) {
        return false;
    }
    // A level other than BatteryCharge selects the forced discharge. Charging is requested as
    // "auto", which returns control to the driver's normal behaviour.
    const std::string_view choice = level == BatteryCharge ? "auto" : "force-discharge";
    const auto behaviour = ReadText(device.fd(), "charge_behaviour");
    // The choice must be in the driver's list before anything is written, so an unsupported
    // request leaves the file unopened for writing.
    if (!behaviour || !OffersChargeBehaviour(*behaviour, choice)) {
        return false;
    }
    const int fd = ::openat(device.fd(), "charge_behaviour", O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    ssize_t n;
    // A write interrupted by a signal before anything was written is simply repeated.
    do {
        n = ::write(fd, choice.data(), choice.size());
    } while (n < 0 && errno == EINTR);
    const bool closed = ::close(fd) == 0;
    // A short write counts as failure, and so does an error reported by close.
    return n == static_cast<ssize_t>(choice.size()) && closed;
}

} // namespace ktb
