#include "root_only_facts.h"

#include "collect.h"
#include "disk_identify.h"
#include "source_files.h"
#include "udev_facts.h"

#include <unistd.h>

namespace kt::sysinfo {

RootOnlyFacts FactsNeedingRoot(
    const std::string& root, const std::function<bool(const std::string& path)>& readable,
    const std::function<std::optional<bool>(const std::string& device)>& smartState) {
    const auto mayRead = [&](const std::string& path) {
        return readable ? readable(path) : ::access(path.c_str(), R_OK) == 0;
    };
    RootOnlyFacts facts;
    const std::string table = root + "/sys/firmware/dmi/tables/DMI";
    facts.memoryModules = Exists(root, "/sys/firmware/dmi/tables/DMI") && !mayRead(table) &&
                          !ReadUdevMemoryModules(root);
    const std::string disk = FirstDisk(root);
    if (!disk.empty() && !mayRead(root + "/dev/" + disk)) {
        const auto& ask = smartState ? smartState : MachineSmartState;
        // Even an answer of false counts as known; only an empty optional marks the disk's state
        // as missing.
        facts.disk = !ask(disk).has_value();
    }
    return facts;
}

} // namespace kt::sysinfo
