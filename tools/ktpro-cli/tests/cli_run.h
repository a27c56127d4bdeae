// Runs a program as a test's child process and captures what it prints.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct CliRun {
    int exitCode = -1; // -1 when the program could not run or did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args`, standard output and error going to files in
// `scratch`. Without `environment` the child gets the test's environment;
// with it, exactly those NAME=VALUE entries.
CliRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& scratch,
                  const std::optional<std::vector<std::string>>& environment = std::nullopt);
