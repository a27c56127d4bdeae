// What the running program keeps of itself: its state record, the true
// memory size that the record's 32-bit field cannot hold, and the interface
// texts. main.cpp makes the one instance for the whole run and hands it by
// reference to whatever reads or writes it (the session controller, the
// windows, the start-up); tests and tools make their own.
#pragma once

#include <cstdint>

#include "language.h"
#include "program_state.h"

namespace kt {

struct ProgramContext {
    TProgramState state{};              // zero-filled at start
    std::uint64_t totalMemoryBytes = 0; // 0 until the machine facts are read
    TLanguage lang;                     // empty until the start-up loads the texts

    ProgramContext() = default;
    // A copy would be a second state that no save and no window sees.
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;
};

} // namespace kt
