// The processor's facts: vendor, name, family/model/stepping, caches, the
// extension words and the serial number, decoded from CPUID registers (on
// x86) or read from /proc/cpuinfo and sysfs (elsewhere); and the clock,
// measured with the time-stamp counter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kt::sysinfo {

struct CpuidRegs {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// One CPUID query (leaf, subleaf). A leaf beyond what the processor offers
// is never asked for.
using CpuidFunction = std::function<CpuidRegs(std::uint32_t leaf, std::uint32_t subleaf)>;

// The processor's own CPUID, or an empty function where there is none.
CpuidFunction NativeCpuid();

struct CpuFacts {
    std::string vendor;     // "GenuineIntel"
    std::string name;       // brand string, surrounding blanks removed
    std::string extensions; // "| MMX | SSE2 | HT " ...
    std::string serial;     // processor serial number, or empty
    std::uint8_t family = 0, model = 0, stepping = 0;
    std::uint16_t l1CodeKb = 0, l1DataKb = 0, l2Kb = 0;
};

// The extension words from the feature registers: leaf 1 EDX and ECX and
// leaf 0x80000001 EDX.
std::string ExtensionsText(std::uint32_t edx1, std::uint32_t ecx1, std::uint32_t extEdx);

// Decodes the facts from CPUID. The caches come from the deterministic cache
// leaf 4, else from AMD's leaves 0x80000005/6.
CpuFacts DecodeCpuid(const CpuidFunction& cpuid);

// Reads root/proc/cpuinfo (vendor_id, model name, cpu family, model,
// stepping) for processors without CPUID.
CpuFacts ReadProcCpuinfo(const std::string& root);

// Fills caches that are still 0 from root/sys/devices/system/cpu/cpu0/cache.
void FillCachesFromSysfs(const std::string& root, CpuFacts& facts);

// MHz from a tick count over an interval in nanoseconds, rounded halves to
// even; 0 for an empty interval.
std::uint32_t ClockMhz(std::uint64_t ticks, std::uint64_t nanoseconds);

// The clock in MHz: time-stamp ticks counted over a fixed interval of
// CLOCK_MONOTONIC_RAW on x86; elsewhere the highest frequency the kernel
// names under root (cpufreq, else "cpu MHz" of /proc/cpuinfo); 0 unknown.
std::uint32_t MeasureClockMhz(const std::string& root);

} // namespace kt::sysinfo
