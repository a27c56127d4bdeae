// Result.json: one session's results as a JSON document for scripts and for
// comparing runs ("schema": "ktpro-result/1", described by
// Data/result.schema.json). Units are part of the key names, and a value
// that is not known is null: the record's "unknown" markers (255, -1, all
// bits set, zero capacities) never reach the file.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "ktgraph.h"

namespace kt::results {

inline constexpr std::string_view kResultName = "Result.json";
inline constexpr std::string_view kResultSchemaId = "ktpro-result/1";

// The stable mode identifier ("classic", "reader", "idle", "plugin") and the
// report's mode text of a state record's TestMode.
std::string_view ModeId(std::uint8_t testMode);
std::string ModeText(const TProgramState& state); // UTF-8

// When the session began, in UTC: the record's last save less the running
// time, so within the 30 s between saves; nullopt when the record file's
// time cannot be read.
std::optional<std::time_t> SessionBegin(const kt::LoadedRecord& rec);

// "2026-12-24T10:00:00Z".
std::string Rfc3339(std::time_t utc);

// The document for a record whose results go to `folder` (the run
// conditions are read from there).
std::string ResultJson(const kt::LoadedRecord& rec, const std::filesystem::path& folder);

// Writes folder/Result.json atomically.
kt::FileResult WriteResultJson(const kt::LoadedRecord& rec, const std::filesystem::path& folder,
                               kt::FileOps& ops = kt::SystemFileOps());

} // namespace kt::results
