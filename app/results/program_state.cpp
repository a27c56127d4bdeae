/*
 * Defines the zero-filled state record and byte count shared by the program.
 */
#include "program_state.h"

TProgramState ProgramState{};
std::uint64_t TotalMemoryBytes = 0;
