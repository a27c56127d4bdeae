/*
 * Turns the program's arguments into one CommandLine that says whether to run, print something or
 * refuse. ParseBeginOptions goes over the whole list first and takes out the session options; what
 * it leaves is walked once, each argument being the "--" mark, a row of the kOptions table or a
 * record file. Mistakes leave through Refused. Usage joins two texts of its own around the session
 * options' lines.
 */
#include "command_line.h"

namespace kt::app {
namespace {

constexpr const char* kUsageHead = R"(Usage: KTPro [OPTION...] [FIRST_RECORD [SECOND_RECORD]]
       KTPro --begin MODE [--stop-after MINUTES]

A battery benchmark for notebooks. Without arguments it starts its windows:
choose a test mode in Options and press Shift+F3 to begin a session; the
next start after the battery has run empty turns the session's record into
a report, a graph and a table.

With record files ("Discharge.ktg", "_Discharge.ktg") it makes their results
in the folder where it keeps its files, says which folder that is, opens the
report and ends. A record file that is not there is named in a message.

Options:
  --help               show this text and exit
  --version            show the version and exit
  --                   the arguments that follow are record files
)";

// Opens with a line break, so that a blank line closes the option list; kUsageHead stops inside
// that list so that kBeginUsage can continue it.
constexpr const char* kUsageTail = R"(
An unknown option, a wrong mode or number, or a third record file prints
this text to standard error and ends with exit status 2, before any window
opens.

Environment:
  KTBATTERY_SYSFS   a folder used in place of /sys/class/power_supply
)";

constexpr std::size_t kMaxRecords = 2;

// One row of the option table. apply is a plain function pointer, so a row's lambda cannot capture
// and has to work through its arguments.
struct Option {
    std::string_view name;
    bool takesValue;
    // Applies the option; false with `error` set when its value is refused.
    bool (*apply)(CommandLine& line, std::string_view value, std::string& error);
};

constexpr Option kOptions[] = {
    {"--help", false,
     [](CommandLine& line, std::string_view, std::string&) {
         line.action = CommandLine::Action::Help;
         return true;
     }},
    {"-h", false,
     [](CommandLine& line, std::string_view, std::string&) {
         line.action = CommandLine::Action::Help;
         return true;
     }},
    {"--version", false,
     [](CommandLine& line, std::string_view, std::string&) {
         line.action = CommandLine::Action::Version;
         return true;
     }},
};

// Starts from a fresh CommandLine, so records and a session request gathered before the mistake
// are dropped.
CommandLine Refused(std::string error) {
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.error = std::move(error);
    return line;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& given) {
    kt::program::BeginParse begin =
        kt::program::ParseBeginOptions(std::vector<std::string>(given.begin(), given.end()));
    // The session options are checked over the whole line before the table is consulted, so an
    // error in them wins even over an earlier --help.
    if (!begin.error.empty()) {
        return Refused(begin.error);
    }
    const std::vector<std::string>& args = begin.rest;
    CommandLine line;
    line.begin = begin.request;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is too short to be an option and counts as a record file, as does everything
        // after the first "--", a second "--" included.
        if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            const Option* option = nullptr;
            for (const Option& o : kOptions) {
                if (o.name == arg) {
                    option = &o;
                }
            }
            if (option == nullptr) {
                return Refused("unknown option \"" + std::string(arg) + "\"");
            }
            std::string_view value;
            if (option->takesValue) {
                if (i + 1 >= args.size()) {
                    return Refused("option " + std::string(arg) + " needs a value");
                }
                value = args[++i];
            }
            std::string error;
            if (!option->apply(line, value, error)) {
                return Refused(error);
            }
            // --help and --version answer at once, whatever follows.
            if (line.action != CommandLine::Action::Run) {
                return line;
            }
            continue;
        }
        if (line.records.size() == kMaxRecords) {
            return Refused("more than two record files");
        }
        // arg only points into begin.rest, which is gone when this function returns, so the record
        // gets a string of its own.
        line.records.emplace_back(arg);
    }
    return line;
}

// The text is built on the first call and kept in a static, so the returned pointer stays valid
// after the call.
const char* Usage() {
    // The session options' lines come from their parser.
    static const std::string text =
        std::string(kUsageHead) + kt::program::kBeginUsage + kUsageTail;
    return text.c_str();
}

} // namespace kt::app
