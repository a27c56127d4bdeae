// CollectSystemInfo over a table of fixture machines: a full notebook, a
// bare tree with no sources at all, damaged firmware tables and more
// memory modules than the record holds.
#include "collect.h"

#include "fixture_tree.h"
#include "machine_sources.h"
#include "root_only_facts.h"
#include "smbios_builder.h"

#include "kt/counted_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace kt::sysinfo {
namespace {

using namespace kt::sysinfo::testing;

// The field starts with its length byte, so the result ends at the stored length and not at a zero
// byte. The default n fits the 64-character fields; a shorter field needs its own limit.
std::string Text(const std::uint8_t* field, std::size_t n = 64) {
    return std::string(kt::ReadCounted(field, n));
}

// Packed fields are compared as values (+field): a reference to one could
// be misaligned.
std::uint32_t Slot(const TProgramState& s, int k) {
    std::uint32_t v = 0;
    // Slot k starts 4 * k bytes into SlotSize, so k = 2 copies bytes 8 to 11. Copying bytes works
    // at any alignment.
    std::memcpy(&v, reinterpret_cast<const char*>(&s.SlotSize) + 4 * k, 4);
    return v;
}

// A drive that never answers, so that no test reaches a real disk.
class SilentDisk : public DiskAccess {
public:
    std::optional<std::array<std::uint8_t, 512>> AtaIdentify(const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> NvmeIdentify(const std::string&) override {
        return std::nullopt;
    }
};

// Answers as a small Intel processor. Leaf 0 gives 1 as the highest leaf and spells the vendor in
// the order EBX, EDX, ECX, which is why edx is filled before ecx. In leaf 1, 0x6F6 reads from the
// low digit up as stepping 6, model 0xF and family 6; EDX bits 23, 25 and 26 stand for MMX, SSE
// and SSE2.
CpuidFunction SimpleCpu() {
    return [](std::uint32_t leaf, std::uint32_t) {
        CpuidRegs r;
        if (leaf == 0) {
            r.eax = 1;
            std::memcpy(&r.ebx, "Genu", 4);
            std::memcpy(&r.edx, "ineI", 4);
            std::memcpy(&r.ecx, "ntel", 4);
        } else if (leaf == 1) {
            r.eax = 0x6F6;
            r.edx = (1u << 23) | (1u << 25) | (1u << 26);
        }
        return r;
    };
}

// What one run leaves behind. The state starts zeroed, so a field the collector does not fill
// compares as zero or as an empty text; steps keeps the progress calls in the order they came.
struct Collected {
    TProgramState state{};
    std::uint64_t trueMemory = 0;
    std::vector<std::pair<std::string, int>> steps;
};

// Runs the collector on a fixture root with the processor, clock, battery, drive and SMART answers
// replaced by fixed ones, so that results do not depend on the machine running the test. The
// callbacks and the disk pointer refer to locals of this function, which outlive the
// CollectSystemInfo call.
Collected Collect(const std::string& root, std::function<void(CollectOptions&)> adjust = {}) {
    Collected c;
    SilentDisk disk;
    CollectOptions o;
    o.root = root;
    o.progress = [&](const char* text, int percent) { c.steps.emplace_back(text, percent); };
    o.cpuid = SimpleCpu();
    o.clockMhz = [] { return 2400u; };
    o.powerStatus = [] {
        kt::platform::SystemPowerStatus p;
        p.ACLineStatus = 0;
        p.BatteryFlag = 1;
        p.BatteryLifePercent = 87;
        p.BatteryLifeTime = 7200;
        return p;
    };
    o.disk = &disk;
    o.smartState = [](const std::string&) { return std::optional<bool>(); }; // no UDisks2
    // Runs after the defaults, so a test can replace any of them. The check is needed because
    // calling an empty std::function throws.
    if (adjust) {
        adjust(o);
    }
    CollectSystemInfo(c.state, c.trueMemory, o);
    return c;
}

// Lays out a complete machine, with decoys beside the entries that should be found.
// NotebookFixture expects exact values from these files, so a change here has to be matched there.
void PutNotebook(FixtureTree& t) {
    t.Put("/sys/firmware/dmi/tables/DMI",
          Bios("Insyde Corp.", "1.24", "08/12/2021") + System("Acme", "Aero 15", "V1.0") +
              MemoryDevice(8192) + MemoryDevice(8192) + EndOfTable());
    // MemAvailable is exactly half of MemTotal (2 * 8151642 = 16303284), which makes the expected
    // load 50 whatever MemFree and Buffers say.
    t.Put("/proc/meminfo", "MemTotal:       16303284 kB\nMemFree:         1000000 kB\n"
                           "MemAvailable:    8151642 kB\nBuffers:          100 kB\n");
    t.Put("/etc/os-release", "NAME=\"Debian GNU/Linux\"\n"
                             "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    t.Put("/proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    t.Put("/sys/class/drm/card0/device/class", "0x030000\n");
    t.Put("/sys/class/drm/card0/device/vendor", "0x8086\n");
    t.Put("/sys/class/drm/card0/device/device", "0x5917\n");
    t.Put("/sys/class/drm/card0-eDP-1/status", "connected\n");
    t.Put("/sys/class/drm/card0-eDP-1/modes", "1920x1080\n1280x720\n");
    // A connector with nothing attached and no modes: the resolution has to come from the
    // connected eDP panel.
    t.Put("/sys/class/drm/card0-HDMI-A-1/status", "disconnected\n");
    t.Put("/sys/class/drm/card0-HDMI-A-1/modes", "");
    // Device 5917 also appears under vendor 1002, so a search by device number alone would return
    // "Wrong". A device line counts only below its own vendor; the lines with two tabs are
    // subsystems and not devices.
    t.Put("/usr/share/misc/pci.ids", "# comment\n1002  Advanced Micro Devices\n\t5917  Wrong\n"
                                     "8086  Intel Corporation\n\t1234  Other\n"
                                     "\t5917  UHD Graphics 620\n\t\t1028 0001  Sub\n");
    // The blank before the line end is deliberate: the expected model has none.
    t.Put("/sys/block/sda/device/model", "Samsung SSD 860 \n");
    t.Put("/sys/block/sda/device/rev", "RVT0\n");
}

// Checks each group of fields against PutNotebook's files and Collect's fixed answers. Only the
// OpenGL facts are added here, and both shader fields are expected to show the one shading
// language version.
TEST(CollectSystemInfo, NotebookFixture) {
    FixtureTree t;
    PutNotebook(t);
    const Collected c = Collect(t.root(), [](CollectOptions& o) {
        o.openGl = [] {
            return std::optional<GlFacts>(GlFacts{"llvmpipe (LLVM 15.0.6, 256 bits)",
                                                  "4.5 (Compatibility Profile) Mesa 22.3.6",
                                                  "4.50"});
        };
    });
    const TProgramState& s = c.state;
    EXPECT_STREQ(s.AdapterName, "Intel Corporation UHD Graphics 620");
    EXPECT_EQ(Text(s.GLRenderer), "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(Text(s.GLVersion), "4.5 (Compatibility Profile) Mesa 22.3.6");
    EXPECT_EQ(Text(s.PixelShaderVersion), "4.50");
    EXPECT_EQ(Text(s.VertexShaderVersion), "4.50");
    // No screenSize callback is set in this test, so the size comes from the first mode of the
    // connected panel.
    EXPECT_EQ(Text(s.ScreenResolution), "1920x1080");
    EXPECT_EQ(s.PowerFlags[0], 0);
    EXPECT_EQ(s.PowerFlags[1], 1);
    EXPECT_EQ(s.PowerFlags[2], 87);
    EXPECT_EQ(+s.BatteryLifeTime, 7200u);
    // The battery callback does not set this field; all ones is the Win32 value for an unknown
    // time.
    EXPECT_EQ(+s.BatteryFullLifeTime, 0xFFFFFFFFu);
    // 16,303,284 kB, half of it available: 50 % in use.
    EXPECT_EQ(c.trueMemory, 16303284ull * 1024);
    EXPECT_EQ(+s.TotalMemory, 0xFFFFFFFFu) << "saturated in the 32-bit field";
    EXPECT_EQ(+s.MemoryLoad, 50u);
    EXPECT_EQ(s.SlotCount, 2);
    EXPECT_EQ(Slot(s, 0), 8192u);
    EXPECT_EQ(Slot(s, 1), 8192u);
    EXPECT_EQ(Slot(s, 2), 0u);
    EXPECT_EQ(Text(s.BIOSVendor), "Insyde Corp.");
    EXPECT_EQ(Text(s.BIOSVersion), "1.24");
    EXPECT_EQ(Text(s.BIOSDate), "08/12/2021");
    EXPECT_EQ(Text(s.SystemManufacturer), "Acme");
    EXPECT_EQ(Text(s.SystemModel), "Aero 15");
    EXPECT_EQ(Text(s.SystemVersion), "V1.0");
    EXPECT_EQ(Text(s.CPUVendor), "GenuineIntel");
    // The SSE bit is set in SimpleCpu as well, but the expected text names only MMX and SSE2.
    EXPECT_EQ(Text(s.CPUExtensions), "| MMX | SSE2 ");
    EXPECT_EQ(s.CPUFamily, 6);
    EXPECT_EQ(s.CPUModel, 0xF);
    EXPECT_EQ(s.CPUStepping, 6);
    EXPECT_EQ(+s.CPUClock, 2400u);
    EXPECT_EQ(Text(s.OSName), "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64");
    EXPECT_EQ(s.SmartOk, 0);
    EXPECT_EQ(Text(s.HDDModel), "Samsung SSD 860");
    EXPECT_EQ(Text(s.HDDFirmware), "RVT0");
    // The vectors are compared as a whole, so a missing, extra or reordered progress step fails
    // the test.
    const std::vector<std::pair<std::string, int>> steps = {{"Extracting Video Info...", 40},
                                                            {"Extracting Memory Info...", 50},
                                                            {"Extracting SMBIOS Info...", 60},
                                                            {"Extracting CPU Info...", 70},
                                                            {"Extracting HDD Info...", 80}};
    EXPECT_EQ(c.steps, steps);
}

// What a user without root reads on a machine with udev: the firmware's
// table and the drive's own commands are refused, udev's database is not.
void PutUdevNotebook(FixtureTree& t) {
    // Sizes are in bytes here and in megabytes in the record: 8589934592 / 1048576 = 8192. The
    // last keys are damaged on purpose: X is no number, and the twenty-digit index does not fit in
    // 64 bits.
    t.Put("/run/udev/data/+dmi:id",
          "E:MEMORY_ARRAY_LOCATION=System Board Or Motherboard\n"
          "E:MEMORY_DEVICE_0_PRESENT=1\n"
          "E:MEMORY_DEVICE_0_SIZE=8589934592\n"
          "E:MEMORY_DEVICE_0_MANUFACTURER=Samsung\n"
          "E:MEMORY_DEVICE_1_PRESENT=0\n"
          "E:MEMORY_DEVICE_2_SIZE=4294967296\n"
          "E:MEMORY_DEVICE_X_SIZE=1\n"
          "E:MEMORY_DEVICE_99999999999999999999_SIZE=1\n"
          "E:broken line without its value\n");
    t.Folder("/sys/block/nvme0n1/device");
    // The device number links the disk to its udev record: 259:0 leads to the file b259:0 below.
    t.Put("/sys/block/nvme0n1/dev", "259:0\n");
    t.Put("/sys/block/nvme0n1/device/firmware_rev", "SYSFS\n");
    // ID_MODEL has underscores where the encoded form has \x20 for blanks. The expected "WDC PC
    // SN530" therefore needs the encoded text, decoded and with its last blank trimmed.
    t.Put("/run/udev/data/b259:0", "S:disk/by-id/nvme-eui.0025\n"
                                    "E:ID_MODEL=WDC_PC_SN530\n"
                                    "E:ID_MODEL_ENC=WDC\\x20PC\\x20SN530\\x20\n"
                                    "E:ID_SERIAL_SHORT=2036XY\n");
    t.Put("/sys/class/drm/card0/device/class", "0x030000\n");
    t.Put("/sys/class/drm/card0/device/vendor", "0x8086\n");
    t.Put("/sys/class/drm/card0/device/device", "0x9a49\n");
    // PCI_SLOT_NAME is the key to the udev record written next. This tree has no pci.ids, so the
    // adapter's name can come only from there.
    t.Put("/sys/class/drm/card0/device/uevent", "DRIVER=i915\nPCI_SLOT_NAME=0000:00:02.0\n");
    t.Put("/run/udev/data/+pci:0000:00:02.0",
          "E:ID_VENDOR_FROM_DATABASE=Intel Corporation\n"
          "E:ID_MODEL_FROM_DATABASE=TigerLake-LP GT2 [Iris Xe Graphics]\n");
}

TEST(CollectSystemInfo, FactsThatUdevAndUdisksGiveWithoutRoot) {
    FixtureTree t;
    PutUdevNotebook(t);
    std::string askedFor;
    const Collected c = Collect(t.root(), [&](CollectOptions& o) {
        // Records the argument to show that the SMART query gets the bare kernel name, without a
        // /dev/ prefix.
        o.smartState = [&](const std::string& device) {
            askedFor = device;
            return std::optional<bool>(true);
        };
    });
    const TProgramState& s = c.state;
    // Slot 1 is empty; slot 2 holds 4 GB; damaged keys are no slots.
    EXPECT_EQ(s.SlotCount, 3);
    EXPECT_EQ(Slot(s, 0), 8192u);
    EXPECT_EQ(Slot(s, 1), 0u);
    EXPECT_EQ(Slot(s, 2), 4096u);
    EXPECT_EQ(Text(s.HDDModel), "WDC PC SN530");
    EXPECT_EQ(Text(s.HDDSerial), "2036XY");
    EXPECT_EQ(Text(s.HDDFirmware), "SYSFS") << "what udev lacks comes from sysfs";
    EXPECT_EQ(askedFor, "nvme0n1");
    EXPECT_EQ(s.SmartOk, 1);
    EXPECT_STREQ(s.AdapterName, "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics]");

    // No answer from UDisks2 leaves the state unknown, as before.
    EXPECT_EQ(Collect(t.root()).state.SmartOk, 0);

    // udev's list wins over the table, which only root can read anyway.
    t.Put("/sys/firmware/dmi/tables/DMI", MemoryDevice(2048) + EndOfTable());
    EXPECT_EQ(Collect(t.root()).state.SlotCount, 3);
    // Put replaces the earlier record. This one names no memory device, so the firmware table's
    // single 2048 MB module has to be used instead.
    t.Put("/run/udev/data/+dmi:id", "E:MEMORY_ARRAY_LOCATION=System Board\n");
    const Collected table = Collect(t.root());
    EXPECT_EQ(table.state.SlotCount, 1);
    EXPECT_EQ(Slot(table.state, 0), 2048u);
}

TEST(FactsNeedingRoot, OnlyWhatThisUserIsRefusedAndNoOneElseGives) {
    FixtureTree t;
    t.Put("/sys/firmware/dmi/tables/DMI", MemoryDevice(2048) + EndOfTable());
    t.Folder("/sys/block/sda/device");
    t.Put("/dev/sda", "");
    const std::string table = t.root() + "/sys/firmware/dmi/tables/DMI";
    const std::string node = t.root() + "/dev/sda";
    // Builds a readable check that refuses just the listed paths. The inner lambda keeps its own
    // copy of the list, because the parameter is gone once refuse returns. Paths are compared as
    // whole strings, so they must be spelled as FactsNeedingRoot joins them.
    const auto refuse = [](std::vector<std::string> refused) {
        return [refused](const std::string& path) {
            return std::find(refused.begin(), refused.end(), path) == refused.end();
        };
    };
    const auto noUdisks = [](const std::string&) { return std::optional<bool>(); };
    const auto udisksSaysOff = [](const std::string&) { return std::optional<bool>(false); };

    RootOnlyFacts f = FactsNeedingRoot(t.root(), refuse({table, node}), noUdisks);
    EXPECT_TRUE(f.memoryModules);
    EXPECT_TRUE(f.disk);
    // Root, or a user in the disk group, reads both itself.
    f = FactsNeedingRoot(t.root(), refuse({}), noUdisks);
    EXPECT_FALSE(f.memoryModules);
    EXPECT_FALSE(f.disk);
    // UDisks2's answer, even "off", is the state: nothing is missing.
    EXPECT_FALSE(FactsNeedingRoot(t.root(), refuse({node}), udisksSaysOff).disk);
    // udev's module list stands in for the table.
    t.Put("/run/udev/data/+dmi:id", "E:MEMORY_DEVICE_0_SIZE=2147483648\n");
    EXPECT_FALSE(FactsNeedingRoot(t.root(), refuse({table}), noUdisks).memoryModules);
    // A machine without a table or a disk lacks nothing that root could read.
    FixtureTree bare;
    f = FactsNeedingRoot(bare.root(), refuse({}), noUdisks);
    EXPECT_FALSE(f.memoryModules);
    EXPECT_FALSE(f.disk);
}

// Each row builds a tree, and its check looks at what the collector made of it. An absent or
// damaged source must lead to a fallback or an empty field and leave the other facts intact.
TEST(CollectSystemInfo, MachinesWithMissingOrDamagedSources) {
    struct Case {
        const char* name;
        std::function<void(FixtureTree&)> build;
        std::function<void(const Collected&)> check;
    };
    const Case cases[] = {
        {"nothing at all", [](FixtureTree&) {},
         [](const Collected& c) {
             const TProgramState& s = c.state;
             EXPECT_EQ(s.AdapterName[0], 0);
             EXPECT_EQ(Text(s.GLRenderer), "");
             // Without OpenGL facts the shader versions still get a text, while the renderer stays
             // empty.
             EXPECT_EQ(Text(s.PixelShaderVersion), "0.0");
             EXPECT_EQ(Text(s.VertexShaderVersion), "0.0");
             EXPECT_EQ(Text(s.ScreenResolution), "");
             EXPECT_EQ(+s.TotalMemory, 0u);
             EXPECT_EQ(s.SlotCount, 0);
             EXPECT_EQ(Text(s.BIOSVendor), "");
             EXPECT_EQ(Text(s.SystemModel), "");
             EXPECT_EQ(Text(s.OSName), "Linux");
             EXPECT_EQ(Text(s.HDDModel), "");
         }},
        {"more than five memory modules",
         [](FixtureTree& t) {
             std::string table = Bios("B", "1", "D");
             // Seven different sizes, so that a slot filled from the wrong module shows up.
             for (std::uint16_t mb : {1024, 2048, 3072, 4096, 5120, 6144, 7168}) {
                 table += MemoryDevice(mb);
             }
             t.Put("/sys/firmware/dmi/tables/DMI", table + EndOfTable());
         },
         [](const Collected& c) {
             // The count reports all seven modules although only five sizes are stored; slot 4,
             // the last, holds 1024 * 5 = 5120.
             EXPECT_EQ(c.state.SlotCount, 7);
             for (int k = 0; k < 5; ++k) {
                 EXPECT_EQ(Slot(c.state, k), 1024u * (k + 1));
             }
             // The battery library's record follows the sizes untouched.
             EXPECT_EQ(c.state.LibraryInfo.Version[0], 0);
         }},
        {"damaged table, kernel files for the texts",
         [](FixtureTree& t) {
             std::string broken = MemoryDevice(4096);
             // Byte 1 of an SMBIOS structure is its length. With 0xFF there the second module must
             // not be counted, while the one before it stays valid.
             broken[1] = static_cast<char>(0xFF);
             t.Put("/sys/firmware/dmi/tables/DMI", MemoryDevice(2048) + broken);
             t.Put("/sys/class/dmi/id/sys_vendor", "Fallback Inc.\n");
         },
         [](const Collected& c) {
             EXPECT_EQ(c.state.SlotCount, 1);
             EXPECT_EQ(Slot(c.state, 0), 2048u);
             EXPECT_EQ(Text(c.state.SystemManufacturer), "Fallback Inc.");
         }},
        {"no MemAvailable, texts beyond their field",
         [](FixtureTree& t) {
             // Without MemAvailable, the free, buffer and cache figures add up to 524288 + 0 +
             // 524288 = 1048576 kB, half of the total, hence a load of 50. The total, 2147483648
             // bytes, still fits the 32-bit field.
             t.Put("/proc/meminfo", "MemTotal: 2097152 kB\nMemFree: 524288 kB\n"
                                    "Buffers: 0 kB\nCached: 524288 kB\n");
             t.Put("/etc/os-release", "PRETTY_NAME='An operating system whose name is much "
                                      "longer than sixty-four characters'\n");
         },
         [](const Collected& c) {
             EXPECT_EQ(+c.state.TotalMemory, 2147483648u);
             EXPECT_EQ(+c.state.MemoryLoad, 50u);
             // The first byte is the length, capped at the field's 64 characters; the text is cut
             // in the middle of "characters".
             EXPECT_EQ(c.state.OSName[0], 64);
             EXPECT_EQ(Text(c.state.OSName),
                       "An operating system whose name is much longer than sixty-four ch");
         }},
        {"adapter without a names file",
         [](FixtureTree& t) {
             // PCI class 0x03 is display, so card1 qualifies although card0 has the lower number.
             // With neither pci.ids nor a udev record, the name is made from the vendor and device
             // numbers.
             t.Put("/sys/class/drm/card1/device/class", "0x030200\n");
             t.Put("/sys/class/drm/card1/device/vendor", "0x10de\n");
             t.Put("/sys/class/drm/card1/device/device", "0x1f9d\n");
             t.Put("/sys/class/drm/card0/device/class", "0x0c0330\n"); // not a display
             t.Put("/sys/class/drm/card0/device/vendor", "0x8086\n");
             t.Put("/sys/class/drm/card0/device/device", "0x0001\n");
         },
         [](const Collected& c) { EXPECT_STREQ(c.state.AdapterName, "PCI device 10de:1f9d"); }},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // A new tree for each row keeps one case's files from reaching the next.
        FixtureTree t;
        cs.build(t);
        cs.check(Collect(t.root()));
    }
}

TEST(CollectSystemInfo, ScreenSizeAndNoCpuid) {
    FixtureTree t;
    t.Put("/proc/cpuinfo", "processor : 0\nmodel name : Some RISC-V Core  \n\n");
    t.Put("/sys/class/drm/card0-eDP-1/status", "connected\n");
    t.Put("/sys/class/drm/card0-eDP-1/modes", "1920x1080\n");
    const Collected c = Collect(t.root(), [](CollectOptions& o) {
        // An empty function takes the place of SimpleCpu, as on a processor without CPUID. The
        // name then comes from /proc/cpuinfo, without its trailing blanks, and there are no
        // extensions to list.
        o.cpuid = {};
        o.screenSize = [] { return std::optional<std::pair<int, int>>({2560, 1440}); };
    });
    EXPECT_EQ(Text(c.state.ScreenResolution), "2560x1440") << "the desktop wins over DRM";
    EXPECT_EQ(Text(c.state.CPUName), "Some RISC-V Core");
    EXPECT_EQ(Text(c.state.CPUExtensions), "");
}

TEST(ShaderVersionText, MajorAndMinorOfTheLanguageVersion) {
    // Text after the number is dropped, as in "4.60 NVIDIA". Input without both a major and a
    // minor part, such as "4", gives "0.0".
    const std::pair<const char*, const char*> cases[] = {
        {"4.60 NVIDIA", "4.60"},   {"1.10", "1.10"}, {"2.0", "2.0"}, {"", "0.0"},
        {"OpenGL ES GLSL", "0.0"}, {"4", "0.0"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ShaderVersionText(in), out) << in;
    }
}

TEST(DisplayModes, EveryKernelModeInBothDepths) {
    FixtureTree t;
    t.Put("/sys/class/drm/card0-eDP-1/modes", "1920x1080\n1280x720\n1920x1080\n");
    // The interlace mark is dropped from 1024x768i, and a line that is no size is skipped.
    t.Put("/sys/class/drm/card0-HDMI-A-1/modes", "1024x768i\nbogus\n");
    // HDMI-A-1 comes before eDP-1 because capitals sort first in byte order. The repeated
    // 1920x1080 appears once, and each size is listed with 32 bits before 16.
    EXPECT_EQ(ListDisplayModes(t.root()),
              (std::vector<std::string>{"1024x768x32", "1024x768x16", "1920x1080x32",
                                        "1920x1080x16", "1280x720x32", "1280x720x16"}));
    FixtureTree none;
    // With no modes at all a single fixed size is offered, here with 16 bits first.
    EXPECT_EQ(ListDisplayModes(none.root()),
              (std::vector<std::string>{"800x600x16", "800x600x32"}));
}

} // namespace
} // namespace kt::sysinfo
