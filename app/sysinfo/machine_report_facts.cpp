/*
 * Takes the report library's current facts and sets the two needs-root flags from
 * FactsNeedingRoot, asked about DefaultRoot(), so that KTSYSINFO_ROOT redirects this check as
 * well.
 */
#include "machine_report_facts.h"

#include "root_only_facts.h"
#include "source_files.h"

namespace kt::sysinfo {

kt::report::ReportFacts MachineReportFacts(const TLanguage& lang,
                                           std::optional<std::uint64_t> totalMemoryBytes) {
    kt::report::ReportFacts facts = kt::report::CurrentFacts(lang, totalMemoryBytes);
    const RootOnlyFacts rootOnly = FactsNeedingRoot(DefaultRoot());
    facts.memoryModulesNeedRoot = rootOnly.memoryModules;
    facts.diskNeedsRoot = rootOnly.disk;
    return facts;
}

} // namespace kt::sysinfo
