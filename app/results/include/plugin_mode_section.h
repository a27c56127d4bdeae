// The report's section for a session in a plug-in's mode: which plug-in and
// version ran it and what it said about its load, taken from the lines that
// the plug-in wrote into the session's log.
//
// A mode plug-in writes its facts as "<name> <version>: <label>: <value>"
// (for example "videoplay 1.0: video decoder: software H.264 (avdec_h264)");
// per-sample lines ("sample 12: ...") are summed up by the last one, which
// carries the totals.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "report.h"

namespace kt::report {

// The section from the text of a session log; nothing when no line of that
// form is in it.
std::optional<ReportSection> PluginModeSection(std::string_view logText);

// The same from the file Log.txt in `sessionFolder`; nothing when it cannot
// be read.
std::optional<ReportSection> PluginModeSectionOf(const std::filesystem::path& sessionFolder);

} // namespace kt::report
