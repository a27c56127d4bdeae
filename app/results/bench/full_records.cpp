// Writes the two record files of a session at their largest (65,535 samples
// for each battery) into a folder, the second one saved later, for the
// measurement of `ktpro-cli results` (tools/bench/results_cost.sh).
//
//   full_records FOLDER
#include <cstdio>
#include <filesystem>

#include "full_record.h"
#include "program_state.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fputs("Usage: full_records FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    ProgramState.GraphWidth = 600;
    ProgramState.GraphHeight = 420;
    TKTgraph g;
    FillFullRecord(g);
    for (const char* name : {"Discharge.ktg", "_Discharge.ktg"}) {
        if (const kt::FileResult r = g.SaveRecord(folder / name); !r) {
            (void)std::fprintf(stderr, "full_records: %s\n", r.message.c_str());
            return 1;
        }
    }
    return 0;
}
