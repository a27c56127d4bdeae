// `ktpro-cli sysinfo` and `ktpro-cli bench memory` run as processes: the
// collection on a fixture tree, and the command lines that must be refused.
#include "json_check.h"
#include "kt/testing/child_process.h"
#include "kt/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the command-line program against a made-up machine and checks its exit status and output.
// Put writes files under a fake root folder, and Run starts the program with environment variables
// that point it to that root and to a power folder left empty. The tests therefore put their files
// in place before they call Run. They cover the JSON and text reports, environments that name
// unreachable displays, refused command lines and a small memory benchmark.
class SysinfoCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.folder();
        fs::create_directories(dir_ / "root");
        fs::create_directories(dir_ / "power");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(dir_, ec);
    }
    // `path` must start with a slash, which is cut off: an absolute path joined to a folder
    // replaces it, and the write would go to the machine's own /proc or /sys. "/proc/meminfo"
    // lands in root/proc/meminfo under the scratch folder.
    void Put(const std::string& path, const std::string& bytes) {
        const fs::path p = dir_ / "root" / path.substr(1);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Runs ktpro-cli with the fixture root and no display.
    kt::testing::ProgramRun Run(const std::vector<std::string>& args) {
        return kt::testing::RunProgram(
            KT_CLI, args, dir_,
            std::vector<std::string>{"KTSYSINFO_ROOT=" + (dir_ / "root").string(),
                                     "KTBATTERY_SYSFS=" + (dir_ / "power").string(),
                                     "PATH=/usr/bin:/bin"});
    }

    kt::testing::ScratchDir scratch_;
    fs::path dir_;
};

TEST_F(SysinfoCommand, JsonOfAFixtureMachine) {
    // A table with one BIOS structure ("Firmware Ltd." etc.) and the end
    // marker, written byte by byte.
    std::string dmi = {0, 10, 0, 0, 1, 2, 0, 0, 3, 0};
    // The length is given because the text holds zero bytes: 14 + 5 + 12 = 31. The literals must
    // stay split after each zero, since a digit right behind it would join the escape and swallow
    // a character of the next string.
    dmi += std::string("Firmware Ltd.\0"
                       "2.31\0"
                       "07/01/2023\0\0",
                       31);
    dmi += std::string("\x7f\x04\x01\x00\0\0", 6);
    Put("/sys/firmware/dmi/tables/DMI", dmi);
    Put("/sys/class/dmi/id/product_name", "Zeta Book\n");
    Put("/proc/meminfo", "MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\n");
    Put("/etc/os-release", "PRETTY_NAME=\"Fixture Linux 1.0\"\n");
    Put("/proc/sys/kernel/osrelease", "6.9.0-test\n");
    Put("/sys/block/sda/device/model", "Fixture Disk \xd0\x94\n"); // UTF-8 Cyrillic De
    const kt::testing::ProgramRun r = Run({"sysinfo", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string error;
    const auto doc = ParseJson(r.out, &error);
    ASSERT_TRUE(doc) << error << "\n" << r.out;
    const JsonValue& j = *doc;
    EXPECT_EQ(j["BIOSVendor"].text, "Firmware Ltd.");
    EXPECT_EQ(j["BIOSVersion"].text, "2.31");
    EXPECT_EQ(j["BIOSDate"].text, "07/01/2023");
    EXPECT_EQ(j["SystemModel"].text, "Zeta Book");
    EXPECT_EQ(j["TotalMemoryBytes"].number, 8589934592.0);
    // 8388608 kB is 8 GiB, too much for 32 bits, so this field stops at the largest 32-bit value
    // while TotalMemoryBytes carries the full size.
    EXPECT_EQ(j["TotalMemory"].number, 4294967295.0);
    // The share that is not available: (8388608 - 2097152) / 8388608 = 0.75.
    EXPECT_EQ(j["MemoryLoad"].number, 75);
    // PRETTY_NAME without its quotes, a space, and the kernel release without its line end.
    EXPECT_EQ(j["OSName"].text, "Fixture Linux 1.0 6.9.0-test");
    EXPECT_EQ(j["HDDModel"].text, "Fixture Disk \xd0\x94");
    EXPECT_EQ(j["SmartOk"].number, 0);
    EXPECT_EQ(j["PixelShaderVersion"].text, "0.0");
    EXPECT_EQ(j["GLRenderer"].text, "");
    EXPECT_EQ(j["SlotSize"].items.size(), 5u);
    // No supplies in the power tree: AC line and battery flag unknown.
    EXPECT_EQ(j["PowerFlags"][0].number, 255);
    EXPECT_EQ(j["PowerFlags"][1].number, 128);

    const kt::testing::ProgramRun text = Run({"sysinfo", "--no-gl"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("BIOSVendor           Firmware Ltd.\n"), std::string::npos) << text.out;
}

// No display that can be reached, whatever the environment names: the
// OpenGL texts stay empty and everything else is reported.
TEST_F(SysinfoCommand, NeedsNoDisplay) {
    Put("/sys/class/dmi/id/product_name", "Zeta Book\n");
    const std::vector<std::vector<std::string>> environments = {
        {},
        {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=kt-no-compositor"},
        {"QT_QPA_PLATFORM=wayland", "DISPLAY=:9876"},
        {"QT_QPA_PLATFORM=xcb", "DISPLAY=:9876"},
        {"DISPLAY=:9876", "WAYLAND_DISPLAY=kt-no-compositor"},
    };
    for (const auto& extra : environments) {
        // Built here because Run has a fixed environment. XDG_RUNTIME_DIR is the scratch folder,
        // so the Wayland display name leads to a socket that does not exist there.
        std::vector<std::string> env = {"KTSYSINFO_ROOT=" + (dir_ / "root").string(),
                                        "KTBATTERY_SYSFS=" + (dir_ / "power").string(),
                                        "XDG_RUNTIME_DIR=" + dir_.string(), "PATH=/usr/bin:/bin"};
        env.insert(env.end(), extra.begin(), extra.end());
        const std::string what = extra.empty() ? "nothing" : extra.front() + " " + extra.back();
        const kt::testing::ProgramRun r =
            kt::testing::RunProgram(KT_CLI, {"sysinfo", "--json"}, dir_, env);
        ASSERT_EQ(r.exitCode, 0) << what << "\n" << r.err;
        std::string error;
        const auto doc = ParseJson(r.out, &error);
        ASSERT_TRUE(doc) << what << ": " << error;
        EXPECT_EQ((*doc)["GLRenderer"].text, "") << what;
        EXPECT_EQ((*doc)["SystemModel"].text, "Zeta Book") << what;
    }
}

TEST_F(SysinfoCommand, RefusedCommandLines) {
    // Each of these must give status 2 and some text on stderr. The long number is past the 64-bit
    // limit of about 1.8e19 even before its G is applied.
    const std::vector<std::vector<std::string>> lines = {
        {"sysinfo", "--bogus"},
        {"bench"},
        {"bench", "disk"},
        {"bench", "memory", "--region"},
        {"bench", "memory", "--region", "12Q"},
        {"bench", "memory", "--region", "4"},
        {"bench", "memory", "--region", "99999999999999999999G"},
        {"bench", "memory", "--fast"},
    };
    for (const auto& args : lines) {
        const kt::testing::ProgramRun r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args.back() << "\n" << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    // A region larger than half of the fixture machine's memory is refused
    // before anything is allocated.
    Put("/proc/meminfo", "MemTotal: 1048576 kB\n");
    // 1G is all of the 1048576 kB that the fixture reports. The status is 1 and not 2, since the
    // command line itself is well formed.
    const kt::testing::ProgramRun big = Run({"bench", "memory", "--region", "1G"});
    EXPECT_EQ(big.exitCode, 1);
    EXPECT_NE(big.err.find("more than half"), std::string::npos) << big.err;
}

TEST_F(SysinfoCommand, BenchMemoryOverASmallRegion) {
    // 64K means 64 * 1024 bytes. This test puts no meminfo in the tree, so the benchmark has to
    // run without one.
    const kt::testing::ProgramRun r = Run({"bench", "memory", "--region", "64K"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Region: 65536 bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 1  RAM - 64bit block write "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("11  RAM - 8bit block read "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GB/s"), std::string::npos);
}

} // namespace
