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

bool IsSystemBattery(CallReads& reads, const std::string& name) {
    const auto& type = reads.Read(name, "type");
    if (!type || Trim(*type) != "Battery") {
        return false;
    }
    // QUIRK: mice, keyboards and headsets report their batteries here too,
    // with scope "Device"; they are not the notebook's batteries.
    const auto& scope = reads.Read(name, "scope");
    return !scope || Trim(*scope) == "System";
}

// The folder was there when the call looked: every power-supply folder has a
// `type`. A folder that vanishes later shows as reads that fail.
bool FolderAlive(const Device& device) {
    return device.valid() && device.Attribute("type").has_value();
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

// The unit in which a battery reports its capacities (the rules are in
// access.h). Remaining capacity and rate are always given in the same unit
// as the full and design capacities.
struct CapacityUnit {
    enum class Kind { None, Energy, Charge, Relative };
    Kind kind = Kind::None;
    std::int64_t microVolts = 0; // design voltage of a charge-reporting battery
};

CapacityUnit DetectUnit(const Device& d) {
    if (d.Unsigned("energy_full_design").ok() || d.Unsigned("energy_full").ok()) {
        return {CapacityUnit::Kind::Energy, 0};
    }
    const bool charge = d.Unsigned("charge_full_design").ok() || d.Unsigned("charge_full").ok();
    if (charge) {
        for (const char* attr : {"voltage_min_design", "voltage_max_design"}) {
            const Number v = d.Unsigned(attr);
            if (v.ok() && v.value > 0 && v.value <= kU32Max) {
                return {CapacityUnit::Kind::Charge, v.value};
            }
        }
    }
    if (charge || d.Unsigned("charge_now").ok() || d.Unsigned("capacity").ok()) {
        return {CapacityUnit::Kind::Relative, 0};
    }
    return {};
}

// A full capacity ("full_design" or "full") in the battery's unit; 0 when
// the battery does not report it.
std::uint32_t ReadFullCapacity(const Device& d, const CapacityUnit& unit, const char* which) {
    const std::string energy = std::string("energy_") + which;
    const std::string charge = std::string("charge_") + which;
    switch (unit.kind) {
    case CapacityUnit::Kind::Energy:
        return MicroToMilli(d.Unsigned(energy.c_str())).value_or(0);
    case CapacityUnit::Kind::Charge:
        return ChargeToMilliwattHours(d.Unsigned(charge.c_str()), unit.microVolts).value_or(0);
    case CapacityUnit::Kind::Relative:
        return 100;
    case CapacityUnit::Kind::None:
        break;
    }
    return 0;
}

// part / whole × 100, cut to a whole number; nullopt when either is unusable.
std::optional<std::uint32_t> Percent(const Number& part, const Number& whole) {
    if (!part.ok() || !whole.ok() || whole.value <= 0 || part.value > kU32Max ||
        whole.value > kU32Max) {
        return std::nullopt;
    }
    const std::uint64_t p =
        static_cast<std::uint64_t>(part.value) * 100 / static_cast<std::uint64_t>(whole.value);
    return p > static_cast<std::uint64_t>(kU32Max) ? std::nullopt
                                                     : std::optional<std::uint32_t>(p);
}

// The remaining capacity in the battery's unit; `full` is its full capacity
// in that unit.
std::uint32_t ReadRemainingCapacity(const Device& d, const CapacityUnit& unit,
                                    std::uint32_t full) {
    // `capacity` is read only where it is needed.
    const auto percent = [&d]() -> std::optional<std::uint32_t> {
        const Number c = d.Unsigned("capacity");
        return c.ok() && c.value <= kU32Max ? std::optional<std::uint32_t>(c.value)
                                            : std::nullopt;
    };
    std::optional<std::uint32_t> now;
    switch (unit.kind) {
    case CapacityUnit::Kind::Energy:
        now = MicroToMilli(d.Unsigned("energy_now"));
        break;
    case CapacityUnit::Kind::Charge:
        now = ChargeToMilliwattHours(d.Unsigned("charge_now"), unit.microVolts);
        break;
    case CapacityUnit::Kind::Relative:
        if (const auto c = percent()) {
            return *c;
        }
        if (const auto p = Percent(d.Unsigned("charge_now"), d.Unsigned("charge_full"))) {
            return *p;
        }
        return Percent(d.Unsigned("energy_now"), d.Unsigned("energy_full")).value_or(0);
    case CapacityUnit::Kind::None:
        return 0;
    }
    if (now) {
        return *now;
    }
    // No remaining value, but the driver's percentage of the full capacity.
    if (const auto c = percent()) {
        const std::uint64_t v = std::uint64_t{*c} * full / 100;
        return v > static_cast<std::uint64_t>(kU32Max) ? 0 : static_cast<std::uint32_t>(v);
    }
    return 0;
}

// The magnitude of the present rate in mW: power_now whenever it holds a
// number (0 is the driver saying "no draw"), else current × voltage. The
// sign comes from `status`: drivers report either sign.
std::uint32_t ReadRateMagnitude(const Device& d) {
    const Number power = d.Signed("power_now");
    if (power.ok()) {
        if (power.value < -kU32Max * 1000 || power.value > kU32Max * 1000) {
            return 0;
        }
        const std::int64_t mw = (power.value < 0 ? -power.value : power.value) / 1000;
        return mw > kI32Max ? 0 : static_cast<std::uint32_t>(mw);
    }
    const Number current = d.Signed("current_now");
    const Number voltage = d.Unsigned("voltage_now");
    if (!current.ok() || !voltage.ok() || current.value < -kU32Max || current.value > kU32Max ||
        voltage.value > kU32Max) {
        return 0;
    }
    const std::uint64_t ua = static_cast<std::uint64_t>(current.value < 0 ? -current.value
                                                                          : current.value);
    const std::uint64_t mw = ua * static_cast<std::uint64_t>(voltage.value) / 1000000000ULL;
    return mw > static_cast<std::uint64_t>(kI32Max) ? 0 : static_cast<std::uint32_t>(mw);
}

// A kernel text in Windows-1251. Control characters (C0, DEL, and the one
// C1 control the code page keeps, 0x98) become '?' as missing characters
// do: a stray byte from a driver must not reach records, reports or tables.
std::string KernelText(const std::string& utf8) {
    std::string text = kt::cp1251::FromUtf8(utf8);
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == 0x98) {
            c = '?';
        }
    }
    return text;
}

// The kernel's technology names become the driver's four-byte codes.
void ChemistryCode(const Device& d, std::uint8_t (&code)[4]) {
    std::memset(code, 0, sizeof code);
    const auto tech = d.Text("technology");
    if (!tech || *tech == "Unknown") {
        return;
    }
    struct Map {
        std::string_view technology;
        const char* code;
    };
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
    const std::string text = KernelText(*tech);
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

std::string CutText(const std::string& utf8) {
    std::string text = KernelText(utf8);
    if (text.size() > kTextReplyChars) {
        text.resize(kTextReplyChars);
    }
    return text;
}

// The folder that holds `path`, and the name of `path` in it.
std::pair<std::string, std::string> SplitPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {".", std::string(path)};
    }
    return {slash == 0 ? "/" : std::string(path.substr(0, slash)),
            std::string(path.substr(slash + 1))};
}

} // namespace

bool GetDevicePath(std::uint8_t index, char* buffer, std::size_t greatest) {
    CallReads reads;
    return GetDevicePath(reads, index, buffer, greatest);
}

bool GetDevicePath(CallReads& reads, std::uint8_t index, char* buffer, std::size_t greatest) {
    if (reads.root_fd() < 0) {
        return false;
    }
    std::size_t n = 0;
    const std::string* found = nullptr;
    for (const std::string& name : reads.Entries()) {
        if (IsSystemBattery(reads, name)) {
            if (n == index) {
                found = &name;
                break;
            }
            ++n;
        }
    }
    if (found == nullptr) {
        return false;
    }
    const std::string& root = reads.root();
    const std::string path = root == "/" ? "/" + *found : root + "/" + *found;
    if (path.size() > greatest) {
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

void Device::Open(CallReads& reads, const char* path) {
    Close();
    auto [parent, name] = SplitPath(path);
    if (parent != reads.root()) {
        Open(path);
        return;
    }
    Attach(reads, std::move(name));
}

void Device::Open(const char* path) {
    Close();
    auto [parent, name] = SplitPath(path);
    own_ = std::make_unique<CallReads>(std::move(parent));
    Attach(*own_, std::move(name));
}

void Device::Attach(CallReads& reads, std::string name) {
    if (name.empty() || name == "." || name == "..") {
        return; // not a folder below the root: the requests fail
    }
    reads_ = &reads;
    entry_ = std::move(name);
    fd_ = reads.Folder(entry_);
}

// The folder itself stays open with the call's reads, so that a nested
// sequence of the same call does not open it again.
void Device::Close() {
    fd_ = -1;
    reads_ = nullptr;
    own_.reset();
    entry_.clear();
}

const std::optional<std::string>& Device::Attribute(const char* name) const {
    static const std::optional<std::string> kNone;
    if (fd_ < 0) {
        return kNone;
    }
    return reads_->Read(entry_, name);
}

Number Device::Signed(const char* name) const {
    const auto& text = Attribute(name);
    return text ? ParseNumber(*text) : Number{};
}

Number Device::Unsigned(const char* name) const {
    Number n = Signed(name);
    if (n.ok() && n.value < 0) {
        return {Number::State::Damaged, 0};
    }
    return n;
}

std::optional<std::string> Device::Text(const char* name) const {
    const auto& text = Attribute(name);
    return text ? TextOf(*text) : std::nullopt;
}

std::optional<std::uint32_t> QueryTag(const Device& device) {
    if (!FolderAlive(device)) {
        return std::nullopt;
    }
    const Number present = device.Signed("present");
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
    const CapacityUnit unit = DetectUnit(device);
    if (unit.kind == CapacityUnit::Kind::None) {
        return false;
    }
    BatteryInformationReply r{};
    if (const auto behaviour = device.Text("charge_behaviour")) {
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
    ChemistryCode(device, r.Chemistry);
    r.DesignedCapacity = ReadFullCapacity(device, unit, "full_design");
    r.FullChargedCapacity = ReadFullCapacity(device, unit, "full");
    const Number cycles = device.Unsigned("cycle_count");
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
    const Number t = device.Signed("temp"); // tenths of a degree Celsius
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
    const Number year = device.Unsigned("manufacture_year");
    const Number month = device.Unsigned("manufacture_month");
    const Number day = device.Unsigned("manufacture_day");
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
    const char* attr = nullptr;
    switch (level) {
    case BatteryDeviceName:
        attr = "model_name";
        break;
    case BatteryManufactureName:
        attr = "manufacturer";
        break;
    case BatterySerialNumber:
        attr = "serial_number";
        break;
    case BatteryUniqueID: {
        // Joined as the drivers of the other platform join theirs.
        std::string id;
        for (const char* part : {"manufacturer", "model_name", "serial_number"}) {
            if (auto t = device.Text(part)) {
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
    if (auto t = device.Text(attr)) {
        return CutText(*t);
    }
    return std::nullopt;
}

bool QueryStatus(const Device& device, std::uint32_t tag, BatteryStatusReply* reply) {
    std::memset(reply, 0, sizeof *reply);
    if (tag == 0 || !FolderAlive(device)) {
        return false;
    }
    // Without any capacity value there is no status to give (this is also
    // how a folder that vanished since the call looked shows).
    const CapacityUnit unit = DetectUnit(device);
    if (unit.kind == CapacityUnit::Kind::None) {
        return false;
    }
    BatteryStatusReply r{};
    const auto status = device.Text("status");
    const bool discharging = status && *status == "Discharging";
    if (discharging) {
        r.PowerState |= 0x2;
    } else if (status && *status == "Charging") {
        r.PowerState |= 0x4;
    }
    CallReads& reads = device.reads();
    const auto read = [&reads](const std::string& entry, const char* attr) {
        return reads.Read(entry, attr);
    };
    if (AcLineStatus(reads.Entries(), read) == 1) {
        r.PowerState |= 0x1;
    }
    if (const auto level = device.Text("capacity_level"); level && *level == "Critical") {
        r.PowerState |= 0x8;
    }
    r.Capacity = ReadRemainingCapacity(device, unit, ReadFullCapacity(device, unit, "full"));
    r.Voltage = MicroToMilli(device.Unsigned("voltage_now")).value_or(0);
    // A relative battery's rate would be in percent per hour, which the
    // kernel does not give; it stays 0 (unknown) rather than mix units.
    if (unit.kind != CapacityUnit::Kind::Relative) {
        const auto magnitude = static_cast<std::int32_t>(ReadRateMagnitude(device));
        r.Rate = discharging ? -magnitude : magnitude;
    }
    *reply = r;
    return true;
}

bool SetInformation(const Device& device, std::uint32_t tag, SetLevel level) {
    if (tag == 0 || !device.valid()) {
        return false;
    }
    const std::string_view choice = level == BatteryCharge ? "auto" : "force-discharge";
    const auto behaviour = device.Text("charge_behaviour");
    if (!behaviour || !OffersChargeBehaviour(*behaviour, choice)) {
        return false;
    }
    const int fd = ::openat(device.fd(), "charge_behaviour", O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    ssize_t n;
    do {
        n = ::write(fd, choice.data(), choice.size());
    } while (n < 0 && errno == EINTR);
    const bool closed = ::close(fd) == 0;
    return n == static_cast<ssize_t>(choice.size()) && closed;
}

} // namespace ktb
