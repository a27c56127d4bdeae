// The main program's command line: read as a table of cases without a
// window, and answered by the program itself before any display is needed.
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kt/testing/child_process.h"
#include "kt/testing/scratch_dir.h"

namespace {

using kt::app::CommandLine;
using kt::app::ParseCommandLine;
using Action = CommandLine::Action;

TEST(CommandLine, ReadsRecordFilesAndOptions) {
    struct Case {
        std::vector<std::string_view> args;
        Action action;
        std::vector<std::string> records;
        std::string error;
    };
    const Case cases[] = {
        {{}, Action::Run, {}, ""},
        {{"Discharge.ktg"}, Action::Run, {"Discharge.ktg"}, ""},
        {{"a.ktg", "_a.ktg"}, Action::Run, {"a.ktg", "_a.ktg"}, ""},
        {{"-"}, Action::Run, {"-"}, ""}, // a bare dash is a file name
        {{"--", "--help", "-x.ktg"}, Action::Run, {"--help", "-x.ktg"}, ""},
        {{"--help"}, Action::Help, {}, ""},
        {{"a.ktg", "-h"}, Action::Help, {"a.ktg"}, ""},
        {{"--version", "--bogus"}, Action::Version, {}, ""},
        {{"--bogus"}, Action::UsageError, {}, "unknown option \"--bogus\""},
        {{"a.ktg", "-platform"}, Action::UsageError, {}, "unknown option \"-platform\""},
        {{"a", "b", "c"}, Action::UsageError, {}, "more than two record files"},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        const std::string what = c.args.empty() ? "(none)" : std::string(c.args.front());
        EXPECT_EQ(line.action, c.action) << what;
        EXPECT_EQ(line.records, c.records) << what;
        EXPECT_EQ(line.error, c.error) << what;
    }
}

// Refused before any window: with a platform that cannot start (no X
// server), reaching the windows would abort the process instead.
TEST(CommandLine, TheProgramRefusesAnUnknownOptionWithoutAWindow) {
    const kt::testing::ScratchDir scratch;
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=:9876",
                                          "PATH=/usr/bin:/bin"};
    const kt::testing::ProgramRun bogus =
        kt::testing::RunProgram(KT_PROGRAM, {"--bogus", "Discharge.ktg"}, scratch.folder(), env);
    EXPECT_EQ(bogus.exitCode, kt::app::kUsageExit) << bogus.err;
    EXPECT_EQ(bogus.out, "");
    EXPECT_EQ(bogus.err, std::string("KTPro: unknown option \"--bogus\"\n\n") + kt::app::Usage());

    const kt::testing::ProgramRun help =
        kt::testing::RunProgram(KT_PROGRAM, {"--help"}, scratch.folder(), env);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, kt::app::Usage());
}

} // namespace
