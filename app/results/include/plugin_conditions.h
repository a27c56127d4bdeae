// What the mode's plug-in said about its load in the run conditions: lines
// of Session.jsonl of the type "plugin", each a label and a value at a
// session time. A label given once is a fact of the session ("video
// decoder"); one given at every sample is a count or a state per sample
// ("frames shown", "page shown"), which the report sums up and Result.json
// keeps whole.
#pragma once

#include <string>
#include <vector>

#include "report.h"

class JsonWriter;

namespace kt::conditions {

struct PluginValue {
    double t = 0;
    std::string value;
};

struct PluginCondition {
    std::string label;
    std::vector<PluginValue> values; // in the order of the journal
};

// Adds a line to the label it belongs to; labels keep the order in which
// they first came.
void AddPluginLine(std::vector<PluginCondition>& lines, double t, const std::string& label,
                   const std::string& value);

// What a row of the report says about a label: its value when given once
// or always the same; for numbers given more than once, how many, their
// sum and their range; otherwise each value with how often it came.
std::string PluginSummary(const PluginCondition& condition);

// One report row per label: the label with a capital first letter, then
// the summary, in Windows-1251 as every row.
void AddPluginRows(kt::report::ReportSection& section, const std::vector<PluginCondition>& lines);

// [{"label": ..., "values": [{"t_s": ..., "value": ...}, ...]}, ...]
void WritePluginConditionsJson(JsonWriter& json, const std::vector<PluginCondition>& lines);

} // namespace kt::conditions
