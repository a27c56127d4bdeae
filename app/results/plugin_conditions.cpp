/*
 * Gathers the values that plug-ins report under a label and turns them into report rows and JSON.
 * AddPluginLine groups the values by label in order of arrival; PluginSummary condenses one group
 * to a single text for AddPluginRows, while WritePluginConditionsJson writes the values one by one
 * with their times.
 */
#include "plugin_conditions.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "kt/cp1251.h"
#include "kt/json_writer.h"

namespace kt::conditions {
namespace {

// A count as a plug-in writes it: decimal digits, perhaps a minus sign.
std::optional<std::int64_t> Count(const std::string& text) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    // The whole text has to be the number: "12 mW", "+3", an empty text and a value beyond 64 bits
    // all give nothing and are then treated as a state.
    if (text.empty() || r.ec != std::errc() || r.ptr != end) {
        return std::nullopt;
    }
    return v;
}

std::string Times(std::size_t n) {
    return n == 1 ? "once" : std::to_string(n) + " times";
}

} // namespace

// Labels are compared exactly, so a different case or an extra space starts a new condition.
// Conditions stay in the order in which their labels first came, which is also the order of the
// rows and the JSON.
void AddPluginLine(std::vector<PluginCondition>& lines, double t, const std::string& label,
                   const std::string& value) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&label](const PluginCondition& c) { return c.label == label; });
    if (it == lines.end()) {
        lines.push_back({label, {}});
        // push_back may move the vector's storage, so the iterator is taken anew rather than kept
        // from the search.
        it = lines.end() - 1;
    }
    it->values.push_back({t, value});
}

std::string PluginSummary(const PluginCondition& condition) {
    const std::vector<PluginValue>& values = condition.values;
    if (values.empty()) {
        return "unknown";
    }
    const bool same = std::all_of(values.begin(), values.end(), [&values](const PluginValue& v) {
        return v.value == values.front().value;
    });
    // A repeated state is shown once as it stands, but repeated counts go on to be totalled: "3"
    // and "3" give "6 in 2 samples, 3 to 3 per sample".
    if (values.size() == 1 || (same && !Count(values.front().value))) {
        return values.front().value;
    }

    std::vector<std::int64_t> counts;
    for (const PluginValue& v : values) {
        if (const auto n = Count(v.value)) {
            counts.push_back(*n);
        }
    }
    // One value that is no count makes the whole group a list of states, since a total over part
    // of the samples would mislead.
    if (counts.size() == values.size()) {
        std::int64_t total = 0;
        for (const std::int64_t n : counts) {
            total += n;
        }
        const auto [low, high] = std::minmax_element(counts.begin(), counts.end());
        return std::to_string(total) + " in " + std::to_string(counts.size()) + " samples, " +
               std::to_string(*low) + " to " + std::to_string(*high) + " per sample";
    }

    // A state per sample: each value with how often it came, in the order
    // in which each first came.
    std::vector<std::pair<std::string, std::size_t>> seen;
    for (const PluginValue& v : values) {
        auto it = std::find_if(seen.begin(), seen.end(),
                               [&v](const auto& s) { return s.first == v.value; });
        if (it == seen.end()) {
            seen.emplace_back(v.value, 1);
        } else {
            ++it->second;
        }
    }
    std::string text;
    for (const auto& [value, n] : seen) {
        // The values "on", "off", "on" give "on (2 times), off (once)".
        text += (text.empty() ? "" : ", ") + value + " (" + Times(n) + ")";
    }
    return text;
}

void AddPluginRows(kt::report::ReportSection& section, const std::vector<PluginCondition>& lines) {
    for (const PluginCondition& c : lines) {
        std::string label = c.label;
        // Only ASCII letters are raised, because the label is still UTF-8 here and a byte of a
        // longer character must stay as it is.
        if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') {
            label[0] = static_cast<char>(label[0] - 'a' + 'A');
        }
        // The journal is UTF-8, the report's rows are the program's 8-bit texts.
        section.rows.emplace_back(kt::cp1251::FromUtf8(label),
                                  kt::cp1251::FromUtf8(PluginSummary(c)));
    }
}

void WritePluginConditionsJson(JsonWriter& json, const std::vector<PluginCondition>& lines) {
    json.BeginArray();
    for (const PluginCondition& c : lines) {
        json.BeginObject();
        json.Member("label", c.label);
        json.ArrayMember("values", c.values, [&json](const PluginValue& v) {
            json.BeginObject();
            json.Member("t_s", v.t);
            json.Member("value", v.value);
            json.EndObject();
        });
        json.EndObject();
    }
    json.EndArray();
}

} // namespace kt::conditions
