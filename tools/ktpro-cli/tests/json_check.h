// A strict JSON reader for the tests: it accepts exactly the JSON grammar
// (RFC 8259) with valid UTF-8, and keeps members in document order, so a
// test can check both that a document is well formed and what it holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonMember;

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text; // a string's value, or a number as written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members; // in document order

    // A member or item; a null value when there is none.
    const JsonValue& operator[](std::string_view key) const;
    const JsonValue& operator[](std::size_t index) const;
    bool has(std::string_view key) const;
    std::vector<std::string> keys() const;
};

// A member of an object; pair-like so that tests read .first and .second.
struct JsonMember {
    std::string first;
    JsonValue second;
};

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error = nullptr);
