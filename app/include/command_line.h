// The main program's command line, read before any window or display is
// needed: `KTPro [OPTION...] [FIRST_RECORD [SECOND_RECORD]]`.
//
// Options are looked up in one table (command_line.cpp); an option that
// takes a value gets the next argument. "--" ends the options, so that a
// record file whose name begins with '-' can still be named. The session
// options (--begin, --stop-after) are read first by their own parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "begin_option.h"

namespace kt::app {

struct CommandLine {
    enum class Action {
        Run,       // start the windows (with the record files, when named)
        Help,      // print Usage() to standard output and end
        Version,   // print the version and end
        UsageError // print `error` and Usage() to standard error, end with kUsageExit
    };
    Action action = Action::Run;
    // The record files as given: none, the first, or the first and second.
    std::vector<std::string> records;
    // --begin MODE [--stop-after MINUTES]: a session to begin by itself.
    std::optional<kt::program::BeginRequest> begin;
    std::string error;
};

inline constexpr int kUsageExit = 2;

// `args` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

// The usage text, ending with a newline.
const char* Usage();

} // namespace kt::app
