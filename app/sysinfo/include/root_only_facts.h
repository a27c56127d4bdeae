// Which of the machine facts this user cannot read on this machine because
// only root may: the report says so in their rows instead of leaving them
// empty.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kt::sysinfo {

struct RootOnlyFacts {
    // The firmware's memory table exists but cannot be read, and udev lists
    // no modules.
    bool memoryModules = false;
    // The first disk refuses its identify commands to this user, and no
    // UDisks2 answered for it.
    bool disk = false;
};

// `readable` tells whether this process may open a file for reading (the
// real check by default; tests refuse what they need refused). `smartState`
// is the UDisks2 question the collection asks.
RootOnlyFacts FactsNeedingRoot(
    const std::string& root,
    const std::function<bool(const std::string& path)>& readable = {},
    const std::function<std::optional<bool>(const std::string& device)>& smartState = {});

} // namespace kt::sysinfo
