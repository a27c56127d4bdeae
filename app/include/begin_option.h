// The command line's "--begin MODE [--stop-after MINUTES]": begin a session
// in a mode as soon as the main window is up and the machine is on battery,
// for scripted comparisons and fleets. Checked before any window, so that a
// script's typo ends with the usage rather than a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt::program {

struct BeginRequest {
    std::uint8_t testMode = 0;                     // 0 classic, 1 reader, 2 idle, 3 a plug-in mode
    std::size_t pluginMode = 0;                    // the N of "plugin:N", counted from 1
    std::optional<std::uint32_t> stopAfterMinutes; // a quick session of this length
};

struct BeginParse {
    std::optional<BeginRequest> request; // none: no --begin
    std::vector<std::string> rest;       // the other arguments, in order
    std::string error;                   // not empty: the command line is wrong
};

// Reads the options from `args` (without the program name). Each takes its
// value as the next argument or after "=".
BeginParse ParseBeginOptions(const std::vector<std::string>& args);

// The options' lines of the usage text.
inline constexpr const char* kBeginUsage =
    "  --begin MODE         begin a session once the main window is up and the\n"
    "                       machine is on battery (on mains: at the unplug); MODE\n"
    "                       is classic, reader, idle or plugin:N (the N-th\n"
    "                       plug-in mode)\n"
    "  --stop-after MINUTES with --begin: end the session after 2 to 600 minutes\n"
    "                       and estimate the running time\n";

} // namespace kt::program
