// The commands of ktpro-cli. Each takes the arguments after its own name and
// returns the process's exit code.
#pragma once

#include <string_view>
#include <vector>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2; // wrong command line

using CommandArgs = std::vector<std::string_view>;

struct CliCommand {
    std::string_view name;
    std::string_view summary;
    int (*run)(const CommandArgs& args);
};
