// The library's record exports. Each performs its own complete battery access
// sequence (look up, open, tag, requests, close) and keeps the code of the
// last step that failed. Out-arguments may point into packed records, so they
// are written byte-wise and need no alignment.
#include "KTbattery.h"

#include "access.h"
#include "kt/counted_string.h"
#include "out_arg.h"

#include <cstring>
#include <optional>
#include <string_view>

using namespace ktb;

namespace {

struct ChemistryEntry {
    // Four code characters plus the NUL that ends the literal; the NUL takes no part in the
    // comparison.
    const char code[5];
    const char* text;
};

// Compared in this order, every byte and letter case counting.
constexpr ChemistryEntry kChemistry[] = {
    {"PbAc", "Lead Acid"},
    {"LION", "Lithium Ion"},
    {"LiIo", "Lithium Ion"},
    {"Lion", "Lithium Ion"},
    {"LiON", "Lithium Ion"},
    {"LIon", "Lithium Ion"},
    {"Li-I", "Lithium Ion"},
    {"NiCd", "Nickel Cadmium"},
    {"NiMH", "Nickel Metal Hydride"},
    {"NiZn", "Nickel Zinc"},
    {"RAM ", "Rechargeable Alkaline-Manganese"},
};

// Looks up the raw code of an information reply. Null means an unknown code, for which
// KT_GetBatteryInfo stores the four bytes themselves.
const char* ChemistryText(const std::uint8_t (&code)[4]) {
    for (const ChemistryEntry& e : kChemistry) {
        // The reply's code is four bytes without a terminator, so a string compare could run past
        // its end. "RAM " matches only with its trailing blank.
        if (std::memcmp(e.code, code, 4) == 0) {
            return e.text;
        }
    }
    return nullptr;
}

// Indexed by the negated result code, so the order is fixed: -4 gives entry 4, "I/O Error". A new
// text goes at the end, together with a new lower bound in KT_GetErrorCode.
constexpr std::string_view kErrorTexts[] = {
    "No errors",
    "Battery not present",
    "Can't recognize battery's chemistry",
    "There is error during handle battery",
    "I/O Error",
    "Can't get battery voltage",
    "Can't get battery Unique ID",
    "Can't get battery Serial Number",
    "Can't get battery Temperature",
    "Can't get battery Manufacture Date",
    "Can't calculate Total Time",
};

// One battery access sequence: the lookup, and the device when it was found.
// The device closes when the sequence goes out of scope, on every path. A
// sequence reads through the reads of its call: its own, those of the
// record call that nests the status call in it, or those of an export that
// called this one.
struct Sequence {
    bool found = false;
    char path[kDevicePathBuffer] = {};
    // Stands before the device because members are destroyed in reverse order: the device goes
    // first, then the scope whose reads it may have been opened with.
    CallScope scope;
    Device device;

    explicit Sequence(std::uint8_t index) { Begin(scope.reads(), index); }
    Sequence(CallReads& reads, std::uint8_t index) { Begin(reads, index); }

    // After a failed lookup the device stays unopened and requests on it fail, so a caller may
    // either return on found or carry on.
    void Begin(CallReads& reads, std::uint8_t index) {
        found = GetDevicePath(reads, index, path, kDevicePathGreatest);
        if (found) {
            device.Open(reads, path);
        }
    }

    // The tag request of the calls that go on without a battery tag: a
    // failure records -4 and gives the tag 0, on which every request fails.
    std::uint32_t TagOrRecordFailure(int32_t& result) const {
        const auto tag = QueryTag(device);
        if (!tag) {
            result = KT_E_IO;
        }
        return tag.value_or(0);
    }
};

} // namespace

extern "C" {

// Shared by KT_GetBatteryStatus and KT_GetBatteryInfo, which differ in whose reads they pass. The
// record is zeroed before the lookup, so a missing battery leaves zeros and not the caller's old
// bytes.
static int32_t GetStatus(CallReads& reads, uint8_t index, TBatteryStatus* status) {
    StoreOut(status, TBatteryStatus{});
    Sequence seq(reads, index);
    if (!seq.found) {
        return KT_E_HANDLE;
    }
    int32_t result = KT_OK;
    const std::uint32_t tag = seq.TagOrRecordFailure(result);
    BatteryStatusReply reply;
    // Also runs with tag 0 after a failed tag request. It fails then too, and the record is still
    // written below.
    if (!QueryStatus(seq.device, tag, &reply)) {
        result = KT_E_IO;
    }
    TBatteryStatus s;
    s.PowerState = reply.PowerState;
    s.Capacity = reply.Capacity;
    s.Rate = reply.Rate;
    s.Voltage = reply.Voltage;
    StoreOut(status, s);
    return result;
}

KT_API int32_t KT_GetBatteryStatus(uint8_t Index, TBatteryStatus* Status) {
    const CallScope scope;
    return GetStatus(scope.reads(), Index, Status);
}

// Fills the record and returns the code of the last step that failed, so the order of the steps is
// part of the result. For a missing battery the code goes from -3 (lookup) to -1 (tag), -4
// (information), -2 (chemistry), -4 twice (names), -7 (serial number) and ends at -6 (unique ID).
// CellCount, DesignedVoltage and ManufactureDate are not written here.
KT_API int32_t KT_GetBatteryInfo(uint8_t Index, TBatteryInfo* Info) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(Info);
    const auto put32 = [bytes](std::size_t offset, std::uint32_t v) {
        std::memcpy(bytes + offset, &v, sizeof v);
    };
    put32(offsetof(TBatteryInfo, DesignedCapacity), 0);
    put32(offsetof(TBatteryInfo, FullChargedCapacity), 0);
    put32(offsetof(TBatteryInfo, Status) + offsetof(TBatteryStatus, Capacity), 0);
    int32_t result = KT_OK;
    const CallScope scope; // both sequences of this call read each attribute once
    CallReads& reads = scope.reads();
    {
        Sequence seq(reads, Index);
        if (!seq.found) {
            result = KT_E_HANDLE; // go on: every request below fails
        }
        const auto tag = QueryTag(seq.device);
        bytes[offsetof(TBatteryInfo, Present)] = tag ? 1 : 0;
        // The texts and the cycle count are stored again below. Temperature is written in this
        // branch only, so for a present battery it keeps what the caller had there.
        if (!tag) {
            kt::StoreCounted(bytes + offsetof(TBatteryInfo, DeviceName), 128, "");
            kt::StoreCounted(bytes + offsetof(TBatteryInfo, ManufacturerName), 128, "");
            kt::StoreCounted(bytes + offsetof(TBatteryInfo, SerialNumber), 128, "");
            kt::StoreCounted(bytes + offsetof(TBatteryInfo, UniqueID), 128, "");
            kt::StoreCounted(bytes + offsetof(TBatteryInfo, Chemistry), 64, "");
            put32(offsetof(TBatteryInfo, Temperature), 0);
            put32(offsetof(TBatteryInfo, CycleCount), 0);
            result = KT_E_NOT_PRESENT;
        }
        const std::uint32_t t = tag.value_or(0);

        BatteryInformationReply info;
        // A failed request leaves the reply zeroed, so the fields stored from it below become 0.
        if (!QueryInformation(seq.device, t, &info)) {
            result = KT_E_IO;
        }
        put32(offsetof(TBatteryInfo, DesignedCapacity), info.DesignedCapacity);
        put32(offsetof(TBatteryInfo, FullChargedCapacity), info.FullChargedCapacity);

        std::uint8_t* chemistry = bytes + offsetof(TBatteryInfo, Chemistry);
        if (const char* text = ChemistryText(info.Chemistry)) {
            kt::StoreCounted(chemistry, 64, text);
        } else {
            // The length is given because the code may contain zero bytes: an empty code is stored
            // as four NULs with length 4, and "LiFe" as it stands.
            kt::StoreCounted(chemistry, 64,
                             std::string_view(reinterpret_cast<const char*>(info.Chemistry), 4));
            result = KT_E_CHEMISTRY;
        }

        put32(offsetof(TBatteryInfo, CycleCount), info.CycleCount);
        bytes[offsetof(TBatteryInfo, CanForceCharge)] =
            (info.Capabilities & kCapSetChargeSupported) ? 1 : 0;
        bytes[offsetof(TBatteryInfo, CanForceDischarge)] =
            (info.Capabilities & kCapSetDischargeSupported) ? 1 : 0;
        bytes[offsetof(TBatteryInfo, RelativeCapacity)] =
            (info.Capabilities & kCapCapacityRelative) ? 1 : 0;

        struct TextRequest {
            InformationLevel level;
            std::size_t offset;
            int32_t failure;
        };
        // The unique ID comes last, so its failure hides the others: without a serial number alone
        // the result is -7, without both it is -6.
        static constexpr TextRequest kTexts[] = {
            {BatteryDeviceName, offsetof(TBatteryInfo, DeviceName), KT_E_IO},
            {BatteryManufactureName, offsetof(TBatteryInfo, ManufacturerName), KT_E_IO},
            {BatterySerialNumber, offsetof(TBatteryInfo, SerialNumber), KT_E_SERIAL},
            {BatteryUniqueID, offsetof(TBatteryInfo, UniqueID), KT_E_UNIQUE_ID},
        };
        for (const TextRequest& r : kTexts) {
            const auto text = QueryText(seq.device, t, r.level);
            // A text that cannot be read is stored as empty, so nothing of the caller's old text
            // shows.
            kt::StoreCounted(bytes + r.offset, 128, text ? std::string_view(*text) : "");
            if (!text) {
                result = r.failure;
            }
        }
    } // the device closes before the nested status call opens its own

    // The status code is dropped on purpose of the result: a failed status shows as zeros in the
    // nested record and does not change what is returned.
    GetStatus(reads, Index,
              reinterpret_cast<TBatteryStatus*>(bytes + offsetof(TBatteryInfo, Status)));
    return result;
}

// A slot without a battery is a valid answer here: KT_OK with Present 0. Only a failed lookup is
// an error.
KT_API int32_t KT_GetBatteryPresence(uint8_t Index, uint8_t* Present) {
    *Present = 0;
    Sequence seq(Index);
    if (!seq.found) {
        return KT_E_HANDLE;
    }
    *Present = QueryTag(seq.device) ? 1 : 0;
    return KT_OK;
}

// Text is left unchanged on failure. Without a tag the text request fails too, so an empty slot
// gives -6 and not the -4 recorded for the tag.
KT_API int32_t KT_GetBatteryUID(uint8_t Index, uint8_t* Text) {
    Sequence seq(Index);
    if (!seq.found) {
        return KT_E_HANDLE;
    }
    int32_t result = KT_OK;
    const std::uint32_t tag = seq.TagOrRecordFailure(result);
    const auto text = QueryText(seq.device, tag, BatteryUniqueID);
    if (!text) {
        return KT_E_UNIQUE_ID;
    }
    // The buffer needs up to 256 bytes: the length byte and 255 characters.
    kt::StoreCounted(Text, 255, *text);
    return result;
}

KT_API int32_t KT_GetBatteryTemperature(uint8_t Index, uint32_t* Temperature) {
    // Stored first, so each failing return below leaves the "unknown" value behind.
    StoreOut(Temperature, 0xFFFFFFFFu);
    Sequence seq(Index);
    if (!seq.found) {
        return KT_E_HANDLE;
    }
    int32_t result = KT_OK;
    const std::uint32_t tag = seq.TagOrRecordFailure(result);
    std::uint32_t tenthsKelvin;
    if (!QueryTemperature(seq.device, tag, &tenthsKelvin)) {
        return KT_E_TEMPERATURE;
    }
    // Tenths of a kelvin: 3028 is 302.8 K, about 29.6 °C.
    StoreOut(Temperature, tenthsKelvin);
    return result;
}

// Unlike the temperature call, this one writes nothing until the reply is there, so on failure the
// caller's date stays as it was.
KT_API int32_t KT_GetBatteryManDate(uint8_t Index, TBatteryManDate* Date) {
    Sequence seq(Index);
    if (!seq.found) {
        return KT_E_HANDLE;
    }
    int32_t result = KT_OK;
    const std::uint32_t tag = seq.TagOrRecordFailure(result);
    ManufactureDateReply reply;
    if (!QueryManufactureDate(seq.device, tag, &reply)) {
        return KT_E_MANUFACTURE_DATE;
    }
    TBatteryManDate d;
    d.Day = reply.Day;
    d.Month = reply.Month;
    d.Year = reply.Year;
    StoreOut(Date, d);
    return result;
}

// Stops at the first failure, so no set request is sent with a tag of 0. An empty slot gives -4,
// while a failed lookup gives KT_OK.
static int32_t SetBattery(uint8_t index, SetLevel level) {
    Sequence seq(index);
    if (!seq.found) {
        return KT_OK; // a missing battery is not reported by the set calls
    }
    const auto tag = QueryTag(seq.device);
    if (!tag) {
        return KT_E_IO;
    }
    if (!SetInformation(seq.device, *tag, level)) {
        return KT_E_IO;
    }
    return KT_OK;
}

KT_API int32_t KT_SetBatteryCharge(uint8_t Index) {
    return SetBattery(Index, BatteryCharge);
}

KT_API int32_t KT_SetBatteryDischarge(uint8_t Index) {
    return SetBattery(Index, BatteryDischarge);
}

// Bytes behind each text keep their old values: "1.00" takes the length byte and four characters,
// and Version[5] is not touched.
KT_API int32_t KT_GetDllInfo(TDllInfo* Info) {
    kt::StoreCounted(Info->Version, "1.00");
    kt::StoreCounted(Info->Author, "KTPro developers");
    kt::StoreCounted(Info->Date, "12.02.2004");
    kt::StoreCounted(Info->OS, "Linux");
    kt::StoreCounted(Info->Description, "Linux power-supply class battery");
    return KT_OK;
}

KT_API void KT_GetErrorCode(uint8_t* Text, int32_t Code) {
    std::string_view text = "Unknown error code";
    // The range is tested before the negation, so INT32_MIN, which has no positive counterpart, is
    // never negated. -10 selects the last of the eleven texts.
    if (Code <= 0 && Code >= -10) {
        text = kErrorTexts[-Code];
    }
    kt::StoreCounted(Text, 255, text);
}

} // extern "C"
