// The battery library's records as JSON members, shared by every ktpro-cli
// command that prints batteries (`battery`, and the batteries of a record
// file).
#pragma once

#include "KTbattery.h"
#include "kt/json_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A counted string's text in UTF-8: Windows-1251 converted, cut at its first
// zero byte (an unknown chemistry is four zero bytes).
std::string CountedTextUtf8(const std::uint8_t* field, std::size_t capacity);

template <std::size_t Size> std::string CountedTextUtf8(const std::uint8_t (&field)[Size]) {
    return CountedTextUtf8(field, Size - 1);
}

// Writes the fields of the record from "Present" to "Chemistry" in record
// order, as members of the object that the caller has opened (so that the
// caller can put its own members before and after them).
void WriteBatteryInfoJson(JsonWriter& json, const TBatteryInfo& info);

// The members "Version" ... "Description" of the library's description.
void WriteDllInfoJson(JsonWriter& json, const TDllInfo& info);
