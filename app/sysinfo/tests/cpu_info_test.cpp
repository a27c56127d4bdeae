// The processor facts from tables of CPUID answers, /proc/cpuinfo and the
// cache folders, and the extension words for a table of feature sets.
#include "cpu_info.h"

#include "fixture_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace kt::sysinfo {
namespace {

using testing::FixtureTree;

// Bits of the feature registers.
constexpr std::uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26, kHt = 1u << 28,
                        kTm = 1u << 22, kPsn = 1u << 18;
constexpr std::uint32_t kEst = 1u << 7; // leaf 1 ECX
constexpr std::uint32_t kAmdMmxExt = 1u << 22, kFxsrAlias = 1u << 24, k3dNowExt = 1u << 30,
                        k3dNow = 1u << 31; // leaf 0x80000001 EDX

// Some words depend on two bits. SSE2 counts only together with SSE and then replaces it, the
// extended MMX and 3DNow! words need their base bit, and kEst changes the kTm word but gives
// nothing by itself. The order of the words is fixed, as the last row shows with all of them
// present.
TEST(CpuExtensions, WordsInTheirOrder) {
    struct Case {
        std::uint32_t edx1, ecx1, extEdx;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, ""},
        {kMmx, 0, 0, "| MMX "},
        {kMmx, 0, kAmdMmxExt, "| Ext. MMX "},
        {kMmx, 0, kFxsrAlias, "| Ext. MMX "},
        {0, 0, kAmdMmxExt, ""}, // extensions without MMX itself
        {kSse, 0, 0, "| SSE "},
        {kSse | kSse2, 0, 0, "| SSE2 "},
        {kSse2, 0, 0, ""}, // SSE2 alone is not reported
        {0, 0, k3dNow, "| 3DNow! "},
        {0, 0, k3dNow | k3dNowExt, "| Ext. 3DNow! "},
        {0, 0, k3dNowExt, ""},
        {kTm, 0, 0, "| APM "},
        {kTm, kEst, 0, "| Enchanted SpeedStep "},
        {0, kEst, 0, ""},
        {kMmx | kSse | kSse2 | kHt, 0, 0, "| MMX | SSE2 | HT "},
        {kMmx | kSse | kSse2 | kHt | kTm, kEst, kAmdMmxExt | k3dNow | k3dNowExt,
         "| Ext. MMX | SSE2 | Ext. 3DNow! | HT | Enchanted SpeedStep "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtensionsText(c.edx1, c.ecx1, c.extEdx), c.text)
            << std::hex << c.edx1 << " " << c.ecx1 << " " << c.extEdx;
    }
}

// A processor as a table of (leaf, subleaf) answers; anything else is zero.
struct FakeCpu {
    std::map<std::pair<std::uint32_t, std::uint32_t>, CpuidRegs> leaves;

    // Stores 16 characters as a brand-string leaf returns them, in the order EAX, EBX, ECX, EDX.
    // Sixteen bytes are copied whatever the text holds, so the literal must be at least that long,
    // counting its closing zero.
    void Text(std::uint32_t leaf, const char* text16) {
        CpuidRegs r;
        std::memcpy(&r.eax, text16, 4);
        std::memcpy(&r.ebx, text16 + 4, 4);
        std::memcpy(&r.ecx, text16 + 8, 4);
        std::memcpy(&r.edx, text16 + 12, 4);
        leaves[{leaf, 0}] = r;
    }
    void Vendor(std::uint32_t maxLeaf, const char* v12) {
        CpuidRegs r;
        r.eax = maxLeaf;
        std::memcpy(&r.ebx, v12, 4);
        // EDX comes before ECX here, unlike in Text, because leaf 0 gives the vendor in that
        // order.
        std::memcpy(&r.edx, v12 + 4, 4);
        std::memcpy(&r.ecx, v12 + 8, 4);
        leaves[{0, 0}] = r;
    }
    CpuidFunction Function() const {
        // The returned function keeps a pointer to this object, so the FakeCpu has to outlive it.
        return [this](std::uint32_t leaf, std::uint32_t sub) {
            const auto it = leaves.find({leaf, sub});
            if (it == leaves.end()) {
                // Asking for a leaf that was not set up fails the test. The cases below therefore
                // also prove that DecodeCpuid respects the leaf limits the processor reports; an
                // answer that may be asked for has to be entered even when it is all zeros.
                ADD_FAILURE_AT(__FILE__, __LINE__) << "unexpected leaf " << std::hex << leaf;
                return CpuidRegs{};
            }
            return it->second;
        };
    }
};

// Leaf 4 answer: cache type and level, ways, line size and sets.
CpuidRegs CacheLeaf(std::uint32_t type, std::uint32_t level, std::uint32_t ways, std::uint32_t line,
                    std::uint32_t sets) {
    // Ways, line size and sets are stored minus one, and the partition field stays 0, meaning one.
    // For 8 ways, 64-byte lines and 64 sets the decoder gets 7, 63 and 63, and 8 * 64 * 64 gives
    // 32768 bytes, or 32 KB.
    return {type | (level << 5), ((ways - 1) << 22) | (line - 1), sets - 1, 0};
}

TEST(CpuidDecode, IntelStyleProcessor) {
    FakeCpu cpu;
    cpu.Vendor(4, "GenuineIntel");
    // Family 6, model 0xE (base fields only), stepping 9; extended model 9
    // in bits 16-19 must not leak into the model.
    cpu.leaves[{1, 0}] = {0x000906E9, 0, kEst, kMmx | kSse | kSse2 | kHt | kTm};
    cpu.leaves[{4, 0}] = CacheLeaf(1, 1, 8, 64, 64);    // 32 KB data
    cpu.leaves[{4, 1}] = CacheLeaf(2, 1, 8, 64, 64);    // 32 KB code
    cpu.leaves[{4, 2}] = CacheLeaf(3, 2, 4, 64, 1024);  // 256 KB
    cpu.leaves[{4, 3}] = CacheLeaf(3, 3, 16, 64, 8192); // L3, not kept
    // Type 0 ends the cache list. Subleaf 5 is not set up, so reading on past this entry would
    // fail the test.
    cpu.leaves[{4, 4}] = {};
    cpu.leaves[{0x80000000u, 0}] = {0x80000004u, 0, 0, 0};
    cpu.leaves[{0x80000001u, 0}] = {};
    // The blanks that pad the front of the brand string must be gone from the decoded name.
    cpu.Text(0x80000002u, "      Intel(R) C");
    cpu.Text(0x80000003u, "ore(TM) i7-7700H");
    cpu.Text(0x80000004u, "Q CPU @ 2.80GHz\0");
    const CpuFacts f = DecodeCpuid(cpu.Function());
    EXPECT_EQ(f.vendor, "GenuineIntel");
    EXPECT_EQ(f.name, "Intel(R) Core(TM) i7-7700HQ CPU @ 2.80GHz");
    EXPECT_EQ(f.family, 6);
    EXPECT_EQ(f.model, 0xE);
    EXPECT_EQ(f.stepping, 9);
    EXPECT_EQ(f.l1DataKb, 32);
    EXPECT_EQ(f.l1CodeKb, 32);
    EXPECT_EQ(f.l2Kb, 256);
    EXPECT_EQ(f.extensions, "| MMX | SSE2 | HT | Enchanted SpeedStep ");
    EXPECT_EQ(f.serial, "");
}

TEST(CpuidDecode, AmdStyleProcessorWithLegacyCacheLeaves) {
    FakeCpu cpu;
    // A highest leaf of 1 rules out leaf 4, so the cache sizes have to come from the extended
    // leaves 0x80000005 and 0x80000006.
    cpu.Vendor(1, "AuthenticAMD");
    // 0xF48 splits into family 0xF, model 4 and stepping 8.
    cpu.leaves[{1, 0}] = {0x00000F48, 0, 0, kMmx | kSse | kSse2};
    cpu.leaves[{0x80000000u, 0}] = {0x80000006u, 0, 0, 0};
    cpu.leaves[{0x80000001u, 0}] = {0, 0, 0, kAmdMmxExt | k3dNow | k3dNowExt};
    cpu.Text(0x80000002u, "AMD Athlon(tm) 6");
    cpu.Text(0x80000003u, "4 Processor 3200");
    // The name stops at the first zero byte, so "garbage" is ignored, and the blanks before that
    // zero are then trimmed, leaving "3200+".
    cpu.Text(0x80000004u, "+    \0garbage\0\0\0\0");
    // The top byte of ECX is the data cache in KB and that of EDX the code cache.
    cpu.leaves[{0x80000005u, 0}] = {0, 0, 64u << 24, 64u << 24};
    // The level 2 size in KB sits in the upper 16 bits of ECX.
    cpu.leaves[{0x80000006u, 0}] = {0, 0, 512u << 16, 0};
    const CpuFacts f = DecodeCpuid(cpu.Function());
    EXPECT_EQ(f.name, "AMD Athlon(tm) 64 Processor 3200+");
    EXPECT_EQ(f.family, 0xF);
    EXPECT_EQ(f.model, 4);
    EXPECT_EQ(f.stepping, 8);
    EXPECT_EQ(f.l1DataKb, 64);
    EXPECT_EQ(f.l1CodeKb, 64);
    EXPECT_EQ(f.l2Kb, 512);
    EXPECT_EQ(f.extensions, "| Ext. MMX | SSE2 | Ext. 3DNow! ");
}

TEST(CpuidDecode, SerialNumberOnlyWhereLeafOneOffersIt) {
    FakeCpu cpu;
    cpu.Vendor(3, "GenuineIntel");
    cpu.leaves[{1, 0}] = {0x00000686, 0, 0, kMmx | kSse | kPsn};
    // The serial joins three registers: leaf 1 EAX (0000-0686), then leaf 3 EDX (1234-5678), then
    // leaf 3 ECX (9ABC-DEF0). Leaf 3 is consulted because kPsn is set in leaf 1.
    cpu.leaves[{3, 0}] = {0, 0, 0x9ABCDEF0, 0x12345678};
    cpu.leaves[{0x80000000u, 0}] = {}; // no extended leaves at all
    const CpuFacts f = DecodeCpuid(cpu.Function());
    EXPECT_EQ(f.serial, "0000-0686-1234-5678-9ABC-DEF0");
    EXPECT_EQ(f.name, "");
    EXPECT_EQ(f.extensions, "| MMX | SSE ");
}

TEST(CpuidDecode, ProcessorWithNothingBeyondLeafZero) {
    FakeCpu cpu;
    // With 0 as the highest leaf even leaf 1 is out of bounds. It is not set up, so the family and
    // the extension words must stay at their defaults without a query.
    cpu.Vendor(0, "CyrixInstead");
    cpu.leaves[{0x80000000u, 0}] = {};
    const CpuFacts f = DecodeCpuid(cpu.Function());
    EXPECT_EQ(f.vendor, "CyrixInstead");
    EXPECT_EQ(f.extensions, "");
    EXPECT_EQ(f.family, 0);
    EXPECT_EQ(f.l2Kb, 0);
}

TEST(ProcCpuinfo, FirstProcessorOnly) {
    FixtureTree tree;
    tree.Put("/proc/cpuinfo",
             "processor\t: 0\nvendor_id\t: ARM\nmodel name\t: Cortex-A76\ncpu family\t: 8\n"
             "model\t\t: 13\nstepping\t: 1\n\nprocessor\t: 1\nmodel name\t: Cortex-A55\n");
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index0/level", "1\n");
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index0/type", "Data\n");
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index0/size", "64K\n");
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index1/level", "1\n");
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index1/type", "Instruction\n");
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index1/size", "64K\n");
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index2/level", "2\n");
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index2/type", "Unified\n");
    // A size may carry a K or M suffix; 1M becomes 1024 KB. The next entry, also level 2 but
    // without a size, must not overwrite that result.
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index2/size", "1M\n");
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index3/level", "2\n"); // damaged: no size
    tree.Put("/sys/devices/system/cpu/cpu0/cache/index3/type", "Unified\n");
    CpuFacts f = ReadProcCpuinfo(tree.root());
    // Works on the facts read just before and adds the cache sizes to them, so it comes second.
    FillCachesFromSysfs(tree.root(), f);
    EXPECT_EQ(f.vendor, "ARM");
    EXPECT_EQ(f.name, "Cortex-A76");
    EXPECT_EQ(f.family, 8);
    EXPECT_EQ(f.model, 13);
    EXPECT_EQ(f.stepping, 1);
    EXPECT_EQ(f.l1DataKb, 64);
    EXPECT_EQ(f.l1CodeKb, 64);
    EXPECT_EQ(f.l2Kb, 1024);

    FixtureTree empty;
    CpuFacts none = ReadProcCpuinfo(empty.root());
    FillCachesFromSysfs(empty.root(), none);
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.l2Kb, 0);
}

// The second argument is in nanoseconds: 280,000,000 ticks in 100,000,000 ns are 2.8 per ns, or
// 2800 MHz. Exact halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. An interval of
// zero gives 0 instead of a division by zero.
TEST(CpuClock, TicksOverTheIntervalRoundHalvesToEven) {
    EXPECT_EQ(ClockMhz(280'000'000, 100'000'000), 2800u);
    EXPECT_EQ(ClockMhz(2'500, 1'000), 2500u);
    EXPECT_EQ(ClockMhz(25, 10'000), 2u); // 2.5 MHz
    EXPECT_EQ(ClockMhz(35, 10'000), 4u); // 3.5 MHz
    EXPECT_EQ(ClockMhz(123, 0), 0u);
}

} // namespace
} // namespace kt::sysinfo
