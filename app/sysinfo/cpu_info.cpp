#include "cpu_info.h"

#include "source_files.h"

#include "kt/rounding.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KT_HAVE_CPUID 1
#endif

namespace kt::sysinfo {
namespace {

constexpr bool Bit(std::uint32_t value, int bit) {
    return (value >> bit) & 1u;
}

// Saturates instead of wrapping: 65536 KB would otherwise be stored as 0, which the cache
// fallbacks take for a size not yet found.
std::uint16_t ClampKb(std::uint64_t kb) {
    return kb > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(kb);
}

// Takes the lowest byte first, the order in which CPUID packs its texts: 0x756E6547 appends
// "Genu".
void AppendRegister(std::string& out, std::uint32_t r) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((r >> (8 * i)) & 0xFF));
    }
}

std::string CutAtZero(std::string s) {
    const std::size_t z = s.find('\0');
    if (z != std::string::npos) {
        s.resize(z);
    }
    return s;
}

std::optional<std::uint64_t> ParseLeadingNumber(std::string_view text) {
    text = TrimBlanks(text);
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return v;
}

} // namespace

// Calling an empty std::function throws, so a caller has to test the result before passing it to
// DecodeCpuid, which calls it at once.
CpuidFunction NativeCpuid() {
#ifdef KT_HAVE_CPUID
    return [](std::uint32_t leaf, std::uint32_t subleaf) {
        CpuidRegs r;
        __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    };
#else
    return {};
#endif
}

// Bits 23, 25, 26 and 28 of edx1, with everything else zero, give "| MMX | SSE2 | HT ": SSE2
// replaces SSE and is looked at only when the SSE bit is set.
std::string ExtensionsText(std::uint32_t edx1, std::uint32_t ecx1, std::uint32_t extEdx) {
    std::string text;
    const bool mmx = Bit(edx1, 23);
    const bool mmxExt = Bit(extEdx, 22) || Bit(extEdx, 24);
    if (mmx) {
        text += mmxExt ? "| Ext. MMX " : "| MMX ";
    }
    if (Bit(edx1, 25)) {
        text += Bit(edx1, 26) ? "| SSE2 " : "| SSE ";
    }
    if (Bit(extEdx, 31)) {
        text += Bit(extEdx, 30) ? "| Ext. 3DNow! " : "| 3DNow! ";
    }
    if (Bit(edx1, 28)) {
        text += "| HT ";
    }
    if (Bit(edx1, 22)) {
        // The misspelling is the stored text that reports have always shown.
        text += Bit(ecx1, 7) ? "| Enchanted SpeedStep " : "| APM ";
    }
    // The longest text the words above can form has 59 characters, so the cut takes effect only if
    // a word is added or lengthened.
    if (text.size() > 64) {
        text.resize(64);
    }
    return text;
}

CpuFacts DecodeCpuid(const CpuidFunction& cpuid) {
    CpuFacts f;
    const CpuidRegs leaf0 = cpuid(0, 0);
    const std::uint32_t maxLeaf = leaf0.eax;
    AppendRegister(f.vendor, leaf0.ebx);
    AppendRegister(f.vendor, leaf0.edx);
    AppendRegister(f.vendor, leaf0.ecx);
    f.vendor = std::string(TrimBlanks(CutAtZero(f.vendor)));

    CpuidRegs leaf1;
    if (maxLeaf >= 1) {
        leaf1 = cpuid(1, 0);
        f.stepping = static_cast<std::uint8_t>(leaf1.eax & 0xF);
        f.model = static_cast<std::uint8_t>((leaf1.eax >> 4) & 0xF);
        f.family = static_cast<std::uint8_t>((leaf1.eax >> 8) & 0xF);
    }
    const std::uint32_t maxExt = cpuid(0x80000000u, 0).eax;
    const bool haveExt = maxExt >= 0x80000000u && maxExt <= 0x8000FFFFu;
    const std::uint32_t extEdx = haveExt && maxExt >= 0x80000001u ? cpuid(0x80000001u, 0).edx : 0;
    f.extensions = ExtensionsText(leaf1.edx, leaf1.ecx, extEdx);

    if (haveExt && maxExt >= 0x80000004u) {
        std::string brand;
        for (std::uint32_t leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
            const CpuidRegs r = cpuid(leaf, 0);
            AppendRegister(brand, r.eax);
            AppendRegister(brand, r.ebx);
            AppendRegister(brand, r.ecx);
            AppendRegister(brand, r.edx);
        }
        f.name = std::string(TrimBlanks(CutAtZero(brand)));
    }

    // The processor serial number (leaf 3) exists only where leaf 1 says so.
    if (maxLeaf >= 3 && Bit(leaf1.edx, 18)) {
        const CpuidRegs leaf3 = cpuid(3, 0);
        char text[32];
        (void)std::snprintf(text, sizeof text, "%04X-%04X-%04X-%04X-%04X-%04X", leaf1.eax >> 16,
                            leaf1.eax & 0xFFFF, leaf3.edx >> 16, leaf3.edx & 0xFFFF,
                            leaf3.ecx >> 16, leaf3.ecx & 0xFFFF);
        f.serial = text;
    }

    if (maxLeaf >= 4) {
        // Deterministic cache parameters; the list ends with a null type.
        for (std::uint32_t i = 0; i < 32; ++i) {
            const CpuidRegs r = cpuid(4, i);
            const std::uint32_t type = r.eax & 0x1F;
            if (type == 0) {
                break;
            }
            const std::uint32_t level = (r.eax >> 5) & 0x7;
            const std::uint64_t bytes = (std::uint64_t{(r.ebx >> 22) & 0x3FF} + 1) *
                                        ((std::uint64_t{(r.ebx >> 12) & 0x3FF}) + 1) *
                                        (std::uint64_t{r.ebx & 0xFFF} + 1) *
                                        (std::uint64_t{r.ecx} + 1);
            const std::uint16_t kb = ClampKb(bytes / 1024);
            if (level == 1 && type == 1) {
                f.l1DataKb = kb;
            } else if (level == 1 && type == 2) {
                f.l1CodeKb = kb;
            } else if (level == 2 && (type == 3 || type == 1)) {
                f.l2Kb = kb;
            }
        }
    }
    if (f.l1DataKb == 0 && f.l1CodeKb == 0 && f.l2Kb == 0 && haveExt) {
        if (maxExt >= 0x80000005u) {
            const CpuidRegs r = cpuid(0x80000005u, 0);
            f.l1DataKb = static_cast<std::uint16_t>(r.ecx >> 24);
            f.l1CodeKb = static_cast<std::uint16_t>(r.edx >> 24);
        }
        if (maxExt >= 0x80000006u) {
            f.l2Kb = static_cast<std::uint16_t>(cpuid(0x80000006u, 0).ecx >> 16);
        }
    }
    return f;
}

CpuFacts ReadProcCpuinfo(const std::string& root) {
    CpuFacts f;
    const std::optional<std::string> text = ReadFileBytes(root, "/proc/cpuinfo", 1 << 20);
    if (!text) {
        return f;
    }
    bool haveFamily = false, haveModel = false, haveStepping = false;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // The last line may lack its newline. npos + 1 wraps to 0, so without this test rest would
        // stay whole and the loop would not end.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (TrimBlanks(line).empty()) {
            break; // the first processor is enough
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = TrimBlanks(line.substr(0, colon));
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        // A flag marks a field as taken because 0 is a valid value, for example stepping 0. A
        // value that is not a number leaves the field open for a later line.
        auto number = [&](std::uint8_t& field, bool& have) {
            if (const auto v = ParseLeadingNumber(value); v && !have) {
                field = static_cast<std::uint8_t>(*v);
                have = true;
            }
        };
        if (key == "vendor_id" && f.vendor.empty()) {
            f.vendor = value;
        } else if ((key == "model name" || key == "Processor" || key == "cpu model" ||
                    key == "cpu") &&
                   f.name.empty()) {
            f.name = value;
        } else if (key == "cpu family") {
            number(f.family, haveFamily);
        } else if (key == "model") {
            number(f.model, haveModel);
        } else if (key == "stepping") {
            number(f.stepping, haveStepping);
        }
    }
    return f;
}

void FillCachesFromSysfs(const std::string& root, CpuFacts& f) {
    const std::string base = "/sys/devices/system/cpu/cpu0/cache/";
    for (const std::string& entry : ListFolder(root, base)) {
        if (entry.rfind("index", 0) != 0) {
            continue;
        }
        const std::string dir = base + entry + "/";
        const auto level = ReadValue(root, dir + "level");
        const auto type = ReadValue(root, dir + "type");
        const auto size = ReadValue(root, dir + "size");
        if (!level || !type || !size) {
            continue;
        }
        std::optional<std::uint64_t> kb = ParseLeadingNumber(*size);
        if (!kb) {
            continue;
        }
        // "512K" stays 512, "1M" becomes 1024 and "32768" becomes 32. back() is valid because a
        // number was parsed, so the text is not empty.
        if (size->back() == 'M') {
            *kb *= 1024;
        } else if (size->back() != 'K') {
            *kb /= 1024; // plain bytes
        }
        const std::uint16_t v = ClampKb(*kb);
        if (*level == "1" && *type == "Data" && f.l1DataKb == 0) {
            f.l1DataKb = v;
        } else if (*level == "1" && *type == "Instruction" && f.l1CodeKb == 0) {
            f.l1CodeKb = v;
        } else if (*level == "2" && *type != "Instruction" && f.l2Kb == 0) {
            f.l2Kb = v;
        }
    }
}

// Ticks per nanosecond times 1000 is MHz: 300,000,000 ticks in 100,000,000 ns give 3000. The
// product is formed in floating point, where a large tick count cannot wrap it.
std::uint32_t ClockMhz(std::uint64_t ticks, std::uint64_t nanoseconds) {
    if (nanoseconds == 0) {
        return 0;
    }
    const std::int64_t mhz = kt::RoundHalfEven(static_cast<long double>(ticks) * 1000.0L /
                                               static_cast<long double>(nanoseconds));
    if (mhz < 0) {
        return 0;
    }
    return mhz > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(mhz);
}

std::uint32_t MeasureClockMhz(const std::string& root) {
#ifdef KT_HAVE_CPUID
    (void)root;
    // A busy interval rather than a sleep, so that a processor whose counter
    // follows its clock is measured running, as it is during a benchmark.
    constexpr std::uint64_t kIntervalNs = 100'000'000;
    auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
               static_cast<std::uint64_t>(ts.tv_nsec);
    };
    const std::uint64_t t0 = now();
    // The fence holds the counter read back until the clock read has finished. Both ends read the
    // clock first and the counter second, so the cost of that step largely cancels out.
    _mm_lfence();
    const std::uint64_t c0 = __rdtsc();
    std::uint64_t t1 = t0;
    while ((t1 = now()) - t0 < kIntervalNs) {
    }
    _mm_lfence();
    const std::uint64_t c1 = __rdtsc();
    return ClockMhz(c1 - c0, t1 - t0);
#else
    if (auto khz = ReadValue(root, "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) {
        std::uint64_t v = 0;
        if (std::from_chars(khz->data(), khz->data() + khz->size(), v).ec == std::errc()) {
            // Kilohertz are ticks per millisecond, so the interval is 1,000,000 ns: 3600000 gives
            // 3600.
            return ClockMhz(v, 1'000'000);
        }
    }
    if (const auto text = ReadFileBytes(root, "/proc/cpuinfo", 1 << 20)) {
        const std::size_t at = text->find("cpu MHz");
        if (at != std::string::npos) {
            const std::size_t colon = text->find(':', at);
            if (colon != std::string::npos) {
                double mhz = 0;
                const char* b = text->data() + colon + 1;
                // Needs no end test, because the string's terminating zero is not a blank.
                while (*b == ' ' || *b == '\t') {
                    ++b;
                }
                if (std::from_chars(b, text->data() + text->size(), mhz).ec == std::errc()) {
                    const std::int64_t r = kt::RoundHalfEven(mhz);
                    return r > 0 && r < 0xFFFFFFFFll ? static_cast<std::uint32_t>(r) : 0;
                }
            }
        }
    }
    return 0;
#endif
}

} // namespace kt::sysinfo
