// ktpro-cli: the program's functions from the command line, for scripts,
// tests and machines without a display.
#include "commands.h"
#include "kt_version.h"

#include <cstdio>
#include <string>

// The commands' functions, declared and then tabled from the generated list
// (see CMakeLists.txt).
#define KT_CLI_COMMAND(name, function, summary) int function(const CommandArgs& args);
#include "cli_commands.inc"
#undef KT_CLI_COMMAND

namespace {

// Picks a command by the first argument and hands the rest to the function tabled for it, whose
// return value becomes the exit code. The same list is included twice with a different
// KT_CLI_COMMAND, first to declare the functions and then to fill this table, so the usage text
// and the dispatch loop share its entries and order.
constexpr CliCommand kCommands[] = {
#define KT_CLI_COMMAND(name, function, summary) {name, summary, function},
#include "cli_commands.inc"
#undef KT_CLI_COMMAND
};

void PrintUsage(std::FILE* out) {
    (void)std::fputs("Usage: ktpro-cli COMMAND [OPTIONS]\n\nCommands:\n", out);
    for (const CliCommand& c : kCommands) {
        (void)std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                           static_cast<int>(c.summary.size()), c.summary.data());
    }
    (void)std::fputs("\nktpro-cli COMMAND --help describes a command; ktpro-cli --version prints\n"
                     "the version.\n",
                     out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string_view name = argv[1];
    if (name == "--version") {
        std::printf("ktpro-cli %s\n", KT_VERSION);
        return kExitOk;
    }
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    for (const CliCommand& c : kCommands) {
        if (c.name == name) {
            // The arguments run from argv + 2 to argv + argc, so the vector is empty when the
            // command name stands alone. Its views point into argv, which outlives the call.
            return c.run(CommandArgs(argv + 2, argv + argc));
        }
    }
    (void)std::fprintf(stderr, "ktpro-cli: unknown command \"%s\"\n\n", argv[1]);
    PrintUsage(stderr);
    return kExitUsage;
}
