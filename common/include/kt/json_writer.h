// A small streaming JSON writer for every JSON the system writes (the
// command-line tool, the results, the session stream). Values are
// written in the order the caller gives them; the writer puts the commas and
// the colons. Texts are UTF-8: control characters, quotes and backslashes
// are escaped, and bytes that are not valid UTF-8 become U+FFFD, so the
// output is always a well-formed document whatever the input holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();

    // The name of the next member; only inside an object.
    void Key(std::string_view utf8);

    void String(std::string_view utf8);
    void Int(std::int64_t v);
    void UInt(std::uint64_t v);
    // The shortest text that reads back as the same value; NaN and
    // infinities, which JSON cannot hold, are written as null.
    void Double(double v);
    void Float(float v);
    void Bool(bool v);
    void Null();

    // Key followed by a value. The value is taken by copy, so that a field
    // of a packed record can be handed over directly.
    template <typename T> void Member(std::string_view key, T value) {
        Key(key);
        Value(value);
    }

    // Key followed by the value, or by null when there is none.
    template <typename T> void Member(std::string_view key, const std::optional<T>& value) {
        Key(key);
        if (value) {
            Value(*value);
        } else {
            Null();
        }
    }

    // Key followed by an array with one element per item, each written by
    // `each(item)`.
    template <typename Items, typename Each>
    void ArrayMember(std::string_view key, const Items& items, Each each) {
        Key(key);
        BeginArray();
        for (const auto& item : items) {
            each(item);
        }
        EndArray();
    }

    // The document so far; complete once every object and array is closed.
    const std::string& str() const { return out_; }

    // Hands the text written since the last drain to `sink` and forgets it,
    // so that a long document can go out piece by piece; the writer goes on
    // where it was.
    template <typename Sink> void Drain(Sink&& sink) {
        sink(std::string_view(out_));
        out_.clear();
    }

private:
    void Value(std::string_view v) { String(v); }
    void Value(const char* v) { String(v); }
    void Value(const std::string& v) { String(v); }
    void Value(bool v) { Bool(v); }
    void Value(double v) { Double(v); }
    void Value(float v) { Float(v); }
    template <typename T> void Value(T v) requires std::is_integral_v<T> {
        if constexpr (std::is_signed_v<T>) {
            Int(v);
        } else {
            UInt(v);
        }
    }

    void BeforeValue();
    void Raw(std::string_view text);

    struct Level {
        bool object;
        bool empty = true;
    };
    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

// Appends text as a JSON string literal (with its quotes) to out.
void AppendJsonString(std::string& out, std::string_view utf8);
