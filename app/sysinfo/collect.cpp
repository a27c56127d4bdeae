#include "collect.h"

#include "machine_sources.h"
#include "smbios.h"
#include "source_files.h"
#include "udev_facts.h"

#include "kt/counted_string.h"
#include "kt/cp1251.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace kt::sysinfo {
namespace {

// The field's size is deduced from the array type, so callers cannot pass a wrong one; a pointer
// does not compile.
template <std::size_t Size> void StoreText(std::uint8_t (&field)[Size], const std::string& utf8) {
    kt::StoreCounted(field, kt::cp1251::FromUtf8(utf8));
}

void Step(const CollectOptions& o, const char* text, int percent) {
    if (o.progress) {
        o.progress(text, percent);
    }
}

} // namespace

std::string ShaderVersionText(const std::string& shadingLanguage) {
    const std::string_view s = TrimBlanks(shadingLanguage);
    unsigned major = 0;
    unsigned minor = 0;
    const char* end = s.data() + s.size();
    const auto a = std::from_chars(s.data(), end, major);
    // The major number must be followed directly by a dot: "4" and "v4.60" both give "0.0". A
    // number too large for unsigned is also an error here.
    if (a.ec != std::errc() || a.ptr == end || *a.ptr != '.') {
        return "0.0";
    }
    // Parsed just to check it and to find where its digits end; the value in `minor` is not used.
    const auto b = std::from_chars(a.ptr + 1, end, minor);
    if (b.ec != std::errc()) {
        return "0.0";
    }
    // The minor part keeps its digits as written: "4.60" stays "4.60".
    return std::to_string(major) + "." + std::string(a.ptr + 1, b.ptr);
}

std::optional<bool> MachineSmartState(const std::string& device) {
    // A fixture tree (KTSYSINFO_ROOT) stands in for the whole machine: the
    // system bus belongs to the real one, so it is asked only when a bus for
    // the tree is named.
    if (!DefaultRoot().empty() && std::getenv("DBUS_SYSTEM_BUS_ADDRESS") == nullptr) {
        return std::nullopt;
    }
    return UdisksSmartEnabled(device);
}

void StoreMemoryModules(TProgramState& state, const std::vector<std::uint32_t>& sizesMb) {
    // The record has room for five sizes and one count byte: the count says
    // how many modules there are, the sizes are those of the first five.
    state.SlotCount = static_cast<std::uint8_t>(std::min<std::size_t>(sizesMb.size(), 255));
    // Writes five entries whatever the list's length: sizes 4096 and 8192 are followed by three
    // zeros, so no old size remains. With seven modules the count says 7 and the last two sizes
    // are left out.
    for (std::size_t k = 0; k < 5; ++k) {
        const std::uint32_t size = k < sizesMb.size() ? sizesMb[k] : 0;
        // Copied as bytes at offsets 0, 4, 8, 12 and 16 from the start of `SlotSize`, which avoids
        // aligned access through a cast pointer.
        std::memcpy(reinterpret_cast<char*>(&state.SlotSize) + 4 * k, &size, 4);
    }
}

void CollectSystemInfo(TProgramState& state, std::uint64_t& trueMemoryBytes,
                       const CollectOptions& o) {
    const std::string& root = o.root;

    Step(o, "Extracting Video Info...", 40);
    std::optional<GlFacts> gl;
    if (o.openGl) {
        gl = o.openGl();
    }
    if (gl) {
        StoreText(state.GLRenderer, gl->renderer);
        StoreText(state.GLVersion, gl->version);
    }
    const std::string shader = ShaderVersionText(gl ? gl->shadingLanguage : std::string());
    StoreText(state.PixelShaderVersion, shader);
    StoreText(state.VertexShaderVersion, shader);
    {
        const std::string adapter = kt::cp1251::FromUtf8(ReadAdapterName(root));
        std::memset(state.AdapterName, 0, sizeof state.AdapterName);
        std::memcpy(state.AdapterName, adapter.data(),
                    std::min(adapter.size(), sizeof state.AdapterName - 1));
    }
    std::optional<std::pair<int, int>> screen;
    if (o.screenSize) {
        screen = o.screenSize();
    }
    if (screen && screen->first > 0 && screen->second > 0) {
        StoreText(state.ScreenResolution,
                  std::to_string(screen->first) + "x" + std::to_string(screen->second));
    } else if (const std::string drm = ReadDrmScreenSize(root); !drm.empty()) {
        StoreText(state.ScreenResolution, drm);
    }

    if (o.powerStatus) {
        const kt::platform::SystemPowerStatus power = o.powerStatus();
        static_assert(sizeof power == 12);
        std::memcpy(state.PowerFlags, &power, sizeof power);
    }

    Step(o, "Extracting Memory Info...", 50);
    if (const std::optional<MemoryFacts> memory = ReadMemory(root)) {
        kt::SetTotalMemory(state, trueMemoryBytes, memory->totalBytes);
        state.MemoryLoad = memory->loadPercent;
    }

    Step(o, "Extracting SMBIOS Info...", 60);
    const SmbiosFacts smbios = ReadSmbios(root);
    // udev reads the module list as root at boot and gives it to everyone;
    // the raw table is readable by root only.
    const std::optional<std::vector<std::uint32_t>> udevModules = ReadUdevMemoryModules(root);
    StoreMemoryModules(state, udevModules ? *udevModules : smbios.moduleSizesMb);
    StoreText(state.BIOSVendor, smbios.biosVendor);
    StoreText(state.BIOSVersion, smbios.biosVersion);
    StoreText(state.BIOSDate, smbios.biosDate);

    Step(o, "Extracting CPU Info...", 70);
    CpuFacts cpu = o.cpuid ? DecodeCpuid(o.cpuid) : ReadProcCpuinfo(root);
    FillCachesFromSysfs(root, cpu);
    StoreText(state.CPUName, cpu.name);
    StoreText(state.CPUVendor, cpu.vendor);
    state.CPUClock = o.clockMhz ? o.clockMhz() : MeasureClockMhz(root);
    StoreText(state.CPUExtensions, cpu.extensions);
    state.CPUFamily = cpu.family;
    state.CPUModel = cpu.model;
    state.CPUStepping = cpu.stepping;
    state.L1CodeCache = cpu.l1CodeKb;
    state.L1DataCache = cpu.l1DataKb;
    state.L2Cache = cpu.l2Kb;
    StoreText(state.CPUSerial, cpu.serial);

    StoreText(state.SystemManufacturer, smbios.systemManufacturer);
    StoreText(state.SystemModel, smbios.systemModel);
    StoreText(state.SystemVersion, smbios.systemVersion);
    StoreText(state.OSName, ReadOsName(root));

    Step(o, "Extracting HDD Info...", 80);
    if (o.disk) {
        const DiskIdentity disk = IdentifyFirstDisk(root, *o.disk);
        bool smart = disk.identified;
        if (!smart && !disk.device.empty() && o.smartState) {
            smart = o.smartState(disk.device).value_or(false);
        }
        state.SmartOk = smart ? 1 : 0;
        StoreText(state.HDDModel, disk.model);
        StoreText(state.HDDSerial, disk.serial);
        StoreText(state.HDDFirmware, disk.firmware);
    }
}

} // namespace kt::sysinfo
