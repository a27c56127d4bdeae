/*
 * Turns the battery library's packed records into JSON members through a JsonWriter that the
 * caller owns. Numbers go straight to Member(), while text fields first pass through
 * CountedTextUtf8, which reads the counted field and converts it to UTF-8. The nested status and
 * date become objects of their own, and nothing here opens or closes the outer object.
 */
#include "battery_json.h"

#include "kt/counted_string.h"
#include "kt/cp1251.h"

// The capacity leaves out one byte of the array: the template overload passes Size - 1, so a
// 33-byte field gives 32. Text is cut while still Windows-1251, one byte per character, so the cut
// cannot split a UTF-8 sequence.
std::string CountedTextUtf8(const std::uint8_t* field, std::size_t capacity) {
    return kt::cp1251::ToUtf8(kt::ReadCountedText(field, capacity));
}

void WriteBatteryInfoJson(JsonWriter& json, const TBatteryInfo& info) {
    // Member() copies each value: the record is packed, and its fields may
    // sit at odd addresses, where no reference may bind.
    const TBatteryStatus& status = info.Status;
    const TBatteryManDate& date = info.ManufactureDate;
    json.Member("Present", info.Present);
    json.Member("CanForceDischarge", info.CanForceDischarge);
    json.Member("CanForceCharge", info.CanForceCharge);
    json.Member("RelativeCapacity", info.RelativeCapacity);
    json.Member("CellCount", info.CellCount);
    json.Member("Temperature", info.Temperature);
    json.Member("DesignedVoltage", info.DesignedVoltage);
    json.Member("DesignedCapacity", info.DesignedCapacity);
    json.Member("FullChargedCapacity", info.FullChargedCapacity);
    json.Member("CycleCount", info.CycleCount);
    // Key() has already written the comma and the colon, so BeginObject() adds no separator of its
    // own.
    json.Key("Status");
    json.BeginObject();
    json.Member("PowerState", status.PowerState);
    json.Member("Capacity", status.Capacity);
    json.Member("Rate", status.Rate);
    json.Member("Voltage", status.Voltage);
    json.EndObject();
    json.Key("ManufactureDate");
    json.BeginObject();
    json.Member("Day", date.Day);
    json.Member("Month", date.Month);
    json.Member("Year", date.Year);
    json.EndObject();
    // These fields must be passed as arrays: the template takes the capacity from the array type,
    // which a plain pointer would lose.
    json.Member("DeviceName", CountedTextUtf8(info.DeviceName));
    json.Member("ManufacturerName", CountedTextUtf8(info.ManufacturerName));
    json.Member("SerialNumber", CountedTextUtf8(info.SerialNumber));
    json.Member("UniqueID", CountedTextUtf8(info.UniqueID));
    json.Member("Chemistry", CountedTextUtf8(info.Chemistry));
}

void WriteDllInfoJson(JsonWriter& json, const TDllInfo& info) {
    json.Member("Version", CountedTextUtf8(info.Version));
    json.Member("Author", CountedTextUtf8(info.Author));
    json.Member("Date", CountedTextUtf8(info.Date));
    json.Member("OS", CountedTextUtf8(info.OS));
    json.Member("Description", CountedTextUtf8(info.Description));
}
