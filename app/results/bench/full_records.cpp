// Writes the two record files of a session at their largest (65,535 samples
// for each battery) into a folder, the second one saved later, for the
// measurement of `ktpro-cli results` (tools/bench/results_cost.py). With a
// serial and a full capacity in mWh, the first battery is a known one (of
// 57,000 mWh design), so that runs of it have a health to follow.
//
//   full_records FOLDER [SERIAL FULL-MWH]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "full_record.h"
#include "kt/counted_string.h"
#include "program_state.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        (void)std::fputs("Usage: full_records FOLDER [SERIAL FULL-MWH]\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    TProgramState state{};
    if (argc == 4) {
        TBatteryInfo& b = state.Battery1;
        b.Present = 1;
        b.DesignedCapacity = 57000;
        b.FullChargedCapacity = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
        kt::StoreCounted(b.ManufacturerName, "SMP");
        kt::StoreCounted(b.SerialNumber, argv[2]);
    }
    TKTgraph g;
    FillFullRecord(g);
    for (const char* name : {"Discharge.ktg", "_Discharge.ktg"}) {
        if (const kt::FileResult r = g.SaveRecord(folder / name, state, 0); !r) {
            (void)std::fprintf(stderr, "full_records: %s\n", r.message.c_str());
            return 1;
        }
    }
    return 0;
}
