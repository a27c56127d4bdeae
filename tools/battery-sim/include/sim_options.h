// The command line of battery-sim.
#pragma once

#include "sim_model.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ktsim {

enum class Command { Run, Plug, Unplug, Wait, Help };

struct Options {
    Command command = Command::Run;
    std::string dir;
    bool dirChosenByDefault = false;
    SimConfig sim;
    std::optional<pid_t> killAtEmpty;
    std::string machineRoot; // --machine-root; empty: no machine tree
    double waitTimeoutSeconds = 10;
};

struct ParsedOptions {
    std::optional<Options> options; // nullopt: `error` says why
    std::string error;
};

// args without the program name. `defaultDir` is used when --dir is absent.
ParsedOptions ParseOptions(const std::vector<std::string_view>& args,
                           const std::string& defaultDir);

// $XDG_RUNTIME_DIR/battery-sim, else /tmp/battery-sim-UID.
std::string DefaultDir();

std::string Usage();

} // namespace ktsim
