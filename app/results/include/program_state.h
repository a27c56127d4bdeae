// The program state record: everything a results report needs about the
// machine, the batteries, the load counters, the scores and the benchmark
// options. The record file stores it as one raw block, so its packed layout
// is a file format and must stay byte for byte as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KTbattery.h"

#pragma pack(push, 1)
struct TProgramState {
    char AdapterName[512];                // zero-terminated; all zero without an adapter name
    std::uint8_t GLRenderer[65];          // counted string[64]
    std::uint8_t GLVersion[65];           // counted string[64]
    std::uint8_t ScreenResolution[65];    // counted string[64], "1920x1080"
    std::uint8_t PixelShaderVersion[65];  // counted string[64], "0.0" when none
    std::uint8_t VertexShaderVersion[65]; // counted string[64], "0.0" when none
    std::uint8_t CPUFamily;
    std::uint8_t CPUModel;
    std::uint8_t CPUStepping;
    std::uint16_t L1CodeCache;      // KB
    std::uint16_t L1DataCache;      // KB
    std::uint16_t L2Cache;          // KB
    std::uint32_t CPUClock;         // MHz
    std::uint8_t CPUVendor[65];     // counted string[64]
    std::uint8_t CPUName[65];       // counted string[64]
    std::uint8_t CPUExtensions[65]; // counted string[64]
    std::uint8_t CPUSerial[65];     // counted string[64]
    std::uint32_t TotalMemory;      // bytes, saturated at 0xFFFFFFFF; see TotalMemoryBytes
    std::uint32_t MemoryLoad;       // percent in use
    std::uint8_t SlotCount;         // modules listed by SMBIOS; may exceed the five sizes held
    std::uint32_t SlotSize[5];      // MB
    TDllInfo LibraryInfo;
    TBatteryInfo Battery1;
    TBatteryInfo Battery2;
    std::uint8_t SmartOk;                // 1 when the disk answered the identify command
    std::uint8_t HDDModel[65];           // counted string[64]
    std::uint8_t HDDSerial[65];          // counted string[64]
    std::uint8_t HDDFirmware[65];        // counted string[64]
    std::uint8_t SystemManufacturer[65]; // counted string[64]
    std::uint8_t SystemModel[65];        // counted string[64]
    std::uint8_t SystemVersion[65];      // counted string[64]
    std::uint8_t OSName[65];             // counted string[64]
    std::uint8_t PowerFlags[4];          // AC line, battery flag, life percent, reserved
    std::uint32_t BatteryLifeTime;       // seconds; 0xFFFFFFFF unknown
    std::uint32_t BatteryFullLifeTime;   // seconds; 0xFFFFFFFF unknown
    std::uint8_t BIOSVendor[65];         // counted string[64]
    std::uint8_t BIOSVersion[65];        // counted string[64]
    std::uint8_t BIOSDate[65];           // counted string[64]
    std::uint32_t DiskWork;
    std::uint32_t FramesRendered;
    std::uint32_t CPUWork;
    std::uint32_t CPUMarks;
    std::uint32_t GPUMarks;
    std::uint32_t RAMMarks;
    std::uint32_t HDDMarks;
    std::uint8_t RenderMode[17]; // counted string[16], "800x600x32"
    std::uint8_t FullScreen;
    std::uint8_t TestMode; // 0 Classic, 1 Reader's test, 2 Idle, 3+ plug-in mode
    std::uint8_t PluginIndex;
    std::uint8_t PluginModeName[33]; // counted string[32]
    std::uint8_t ChargeGraph;        // 1: record a charging graph after the benchmark
    std::uint16_t GraphWidth;        // graph size at the last save
    std::uint16_t GraphHeight;
};
#pragma pack(pop)

static_assert(sizeof(TProgramState) == 3337);
static_assert(offsetof(TProgramState, AdapterName) == 0);
static_assert(offsetof(TProgramState, GLRenderer) == 512);
static_assert(offsetof(TProgramState, GLVersion) == 577);
static_assert(offsetof(TProgramState, ScreenResolution) == 642);
static_assert(offsetof(TProgramState, PixelShaderVersion) == 707);
static_assert(offsetof(TProgramState, VertexShaderVersion) == 772);
static_assert(offsetof(TProgramState, CPUFamily) == 837);
static_assert(offsetof(TProgramState, CPUModel) == 838);
static_assert(offsetof(TProgramState, CPUStepping) == 839);
static_assert(offsetof(TProgramState, L1CodeCache) == 840);
static_assert(offsetof(TProgramState, L1DataCache) == 842);
static_assert(offsetof(TProgramState, L2Cache) == 844);
static_assert(offsetof(TProgramState, CPUClock) == 846);
static_assert(offsetof(TProgramState, CPUVendor) == 850);
static_assert(offsetof(TProgramState, CPUName) == 915);
static_assert(offsetof(TProgramState, CPUExtensions) == 980);
static_assert(offsetof(TProgramState, CPUSerial) == 1045);
static_assert(offsetof(TProgramState, TotalMemory) == 1110);
static_assert(offsetof(TProgramState, MemoryLoad) == 1114);
static_assert(offsetof(TProgramState, SlotCount) == 1118);
static_assert(offsetof(TProgramState, SlotSize) == 1119);
static_assert(offsetof(TProgramState, LibraryInfo) == 1139);
static_assert(offsetof(TProgramState, Battery1) == 1336);
static_assert(offsetof(TProgramState, Battery2) == 1962);
static_assert(offsetof(TProgramState, SmartOk) == 2588);
static_assert(offsetof(TProgramState, HDDModel) == 2589);
static_assert(offsetof(TProgramState, HDDSerial) == 2654);
static_assert(offsetof(TProgramState, HDDFirmware) == 2719);
static_assert(offsetof(TProgramState, SystemManufacturer) == 2784);
static_assert(offsetof(TProgramState, SystemModel) == 2849);
static_assert(offsetof(TProgramState, SystemVersion) == 2914);
static_assert(offsetof(TProgramState, OSName) == 2979);
static_assert(offsetof(TProgramState, PowerFlags) == 3044);
static_assert(offsetof(TProgramState, BatteryLifeTime) == 3048);
static_assert(offsetof(TProgramState, BatteryFullLifeTime) == 3052);
static_assert(offsetof(TProgramState, BIOSVendor) == 3056);
static_assert(offsetof(TProgramState, BIOSVersion) == 3121);
static_assert(offsetof(TProgramState, BIOSDate) == 3186);
static_assert(offsetof(TProgramState, DiskWork) == 3251);
static_assert(offsetof(TProgramState, FramesRendered) == 3255);
static_assert(offsetof(TProgramState, CPUWork) == 3259);
static_assert(offsetof(TProgramState, CPUMarks) == 3263);
static_assert(offsetof(TProgramState, GPUMarks) == 3267);
static_assert(offsetof(TProgramState, RAMMarks) == 3271);
static_assert(offsetof(TProgramState, HDDMarks) == 3275);
static_assert(offsetof(TProgramState, RenderMode) == 3279);
static_assert(offsetof(TProgramState, FullScreen) == 3296);
static_assert(offsetof(TProgramState, TestMode) == 3297);
static_assert(offsetof(TProgramState, PluginIndex) == 3298);
static_assert(offsetof(TProgramState, PluginModeName) == 3299);
static_assert(offsetof(TProgramState, ChargeGraph) == 3332);
static_assert(offsetof(TProgramState, GraphWidth) == 3333);
static_assert(offsetof(TProgramState, GraphHeight) == 3335);

// The one state record of the running program, zero-filled at start.
extern TProgramState ProgramState;

// The true total memory in bytes. The record's 32-bit TotalMemory cannot hold
// today's sizes; the record file carries this value in its trailer.
extern std::uint64_t TotalMemoryBytes;

namespace kt {

// The largest value the record's TotalMemory field can hold.
inline constexpr std::uint32_t kMaxRecordMemory = 0xFFFFFFFFu;

// Stores a memory size: saturated into `state.TotalMemory`, and in full into
// `trueBytes`.
inline void SetTotalMemory(TProgramState& state, std::uint64_t& trueBytes, std::uint64_t bytes) {
    state.TotalMemory =
        bytes > kMaxRecordMemory ? kMaxRecordMemory : static_cast<std::uint32_t>(bytes);
    trueBytes = bytes;
}

// The same for the program's own record.
inline void SetTotalMemory(std::uint64_t bytes) {
    SetTotalMemory(ProgramState, TotalMemoryBytes, bytes);
}

} // namespace kt
