// The access layer on trees that change under it, and the library's promise
// that nothing stays open and that calls may run in parallel.
#include "KTbattery.h"
#include "KTbattery_snapshot.h"
#include "access.h"
#include "kt/counted_string.h"
#include "kt/sysfs.h"
#include "sysfs_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The iterator's own descriptor is in the count as well. It is there each time, so two results can
// be compared, but one alone is not the exact number.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// White space around a number and a leading sign are accepted; anything else beside the digits
// makes it damaged.
TEST(ParseNumber, TellsDamagedValuesFromNumbers) {
    using S = kt::sysfs::Number::State;
    // A damaged value also has to read 0, so no partly parsed number such as the 12 of "12.5" gets
    // through. The last row has more digits than 64 bits can hold.
    const std::pair<const char*, kt::sysfs::Number> cases[] = {
        {"15000000\n", {S::Ok, 15000000}},
        {" -42 ", {S::Ok, -42}},
        {"+7", {S::Ok, 7}},
        {"", {S::Damaged, 0}},
        {"\n", {S::Damaged, 0}},
        {"12.5", {S::Damaged, 0}},
        {"abc", {S::Damaged, 0}},
        {"1 2", {S::Damaged, 0}},
        {"0x10", {S::Damaged, 0}},
        {"99999999999999999999", {S::Damaged, 0}},
    };
    for (const auto& [text, expected] : cases) {
        const kt::sysfs::Number n = kt::sysfs::ParseNumber(text);
        EXPECT_EQ(n.state, expected.state) << text;
        EXPECT_EQ(n.value, expected.value) << text;
    }
}

// Index n is the n-th battery by folder name, and an index past the last one fails.
TEST(Lookup, FindsBatteriesInNameOrderAndRejectsPathsThatDoNotFit) {
    SysfsTree tree("two_batteries");
    char path[ktb::kDevicePathBuffer];
    ASSERT_TRUE(ktb::GetDevicePath(0, path, ktb::kDevicePathGreatest));
    EXPECT_EQ(std::string(path), (tree.root() / "BAT0").string());
    ASSERT_TRUE(ktb::GetDevicePath(1, path, ktb::kDevicePathGreatest));
    EXPECT_EQ(std::string(path), (tree.root() / "BAT1").string());
    EXPECT_FALSE(ktb::GetDevicePath(2, path, ktb::kDevicePathGreatest));

    // A path of exactly the greatest length fits with its NUL; one more
    // character would name another folder if it were cut, so it fails.
    const std::size_t base = (tree.root() / "").string().size();
    // base includes the slash after the root, so root, slash and this name together come to
    // exactly the greatest length.
    const std::string exact(ktb::kDevicePathGreatest - base, 'B');
    tree.Write(exact + "/type", "Battery\n");
    // Both sort before the long name ('A' comes before 'B' in the second character), so they must
    // go for it to become index 0.
    tree.Remove("BAT0");
    tree.Remove("BAT1");
    ASSERT_TRUE(ktb::GetDevicePath(0, path, ktb::kDevicePathGreatest));
    EXPECT_EQ(std::strlen(path), ktb::kDevicePathGreatest);
    tree.Remove(exact);
    tree.Write(exact + "B/type", "Battery\n");
    // The only battery left has a path one character too long, so the lookup fails instead of
    // returning a shortened path, and the export below reports it as -3.
    EXPECT_FALSE(ktb::GetDevicePath(0, path, ktb::kDevicePathGreatest));
    uint8_t present = 9;
    EXPECT_EQ(KT_GetBatteryPresence(0, &present), -3);
}

// The stray file and the folder without a type both sort before "AAA" ('.' and '0' come before
// 'A'). If either were counted, index 0 would not be AAA.
TEST(Lookup, SkipsEntriesThatAreNoPowerSupplyFolders) {
    SysfsTree tree("one_energy");
    tree.Write(".battery-sim.pid", "123\n");
    tree.Write("AAA/type", "Battery\n"); // sorts first: a battery without anything else
    tree.Write("0-not-a-supply/readme", "x\n");
    char path[ktb::kDevicePathBuffer];
    ASSERT_TRUE(ktb::GetDevicePath(0, path, ktb::kDevicePathGreatest));
    EXPECT_EQ(std::string(path), (tree.root() / "AAA").string());
    ASSERT_TRUE(ktb::GetDevicePath(1, path, ktb::kDevicePathGreatest));
    EXPECT_EQ(std::string(path), (tree.root() / "BAT0").string());

    TBatteryInfo info;
    // A battery folder with nothing but its type: present, but its
    // information request has no capacity to report.
    EXPECT_EQ(KT_GetBatteryInfo(0, &info), -6);
    // The unary plus makes a copy, since the macro takes references and those cannot bind to
    // fields of a packed record. It also turns the byte into an int, which prints as a number.
    EXPECT_EQ(+info.Present, 1);
    EXPECT_EQ(+info.FullChargedCapacity, 0u);
}

// A call reads each attribute once; what it has not read yet when the
// folder vanishes cannot be read, and every request that needs it fails.
TEST(Device, AFolderThatVanishesMidCallFailsEveryRequestStillToRead) {
    SysfsTree tree("one_energy");
    char path[ktb::kDevicePathBuffer];
    ASSERT_TRUE(ktb::GetDevicePath(0, path, ktb::kDevicePathGreatest));
    // Opened directly and not through an export, so the same device and its reads live on across
    // the removal below.
    ktb::Device device(path);
    ASSERT_TRUE(device.valid());
    const auto tag = ktb::QueryTag(device);
    ASSERT_TRUE(tag);

    tree.Remove("BAT0");
    EXPECT_EQ(ktb::QueryTag(device), tag) << "the tag was read before: the same answer";
    ktb::BatteryInformationReply info;
    // Filled with a pattern first, so the zeros found afterwards must come from the failed
    // request.
    std::memset(&info, 0x55, sizeof info);
    EXPECT_FALSE(ktb::QueryInformation(device, *tag, &info));
    const ktb::BatteryInformationReply zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0) << "a failed request leaves zeros";
    ktb::BatteryStatusReply status;
    EXPECT_FALSE(ktb::QueryStatus(device, *tag, &status));
    uint32_t temp;
    EXPECT_FALSE(ktb::QueryTemperature(device, *tag, &temp));
    EXPECT_FALSE(ktb::QueryText(device, *tag, ktb::BatteryUniqueID));

    // Between two calls: the next call finds no battery.
    TBatteryInfo record;
    // The record call goes on after the failed lookup and ends with the unique ID's -6. The status
    // call further down returns at the lookup, hence its -3.
    EXPECT_EQ(KT_GetBatteryInfo(0, &record), -6);
    EXPECT_EQ(+record.Present, 0);
    TBatteryStatus s;
    EXPECT_EQ(KT_GetBatteryStatus(0, &s), -3);
}

// Results are ignored here; what counts is that success and failure paths alike give their
// descriptors back.
TEST(Device, NoDescriptorStaysOpenAfterAnyCall) {
    for (const char* fixture : {"one_energy", "empty_slot", "damaged", ""}) {
        SysfsTree tree(fixture);
        // Taken after the tree is set up, so anything the fixture itself holds open is in both
        // counts.
        const int before = OpenDescriptors();
        // one_energy has a single battery, so indexes 1 and 2 take the exports through their
        // failed lookups.
        for (uint8_t index : {0, 1, 2}) {
            TBatteryInfo info;
            TBatteryStatus status;
            TBatteryManDate date{};
            uint8_t u8;
            uint16_t u16;
            int32_t i32;
            uint32_t u32;
            float f;
            // Room for the length byte and the 255 characters KT_GetBatteryUID may store.
            uint8_t text[256];
            KT_GetBatteryInfo(index, &info);
            KT_GetBatteryStatus(index, &status);
            KT_GetBatteryPresence(index, &u8);
            KT_GetBatteryManDate(index, &date);
            KT_GetBatteryTemperature(index, &u32);
            KT_GetBatteryUID(index, text);
            KT_GetBatteryCellCount(index, &u8);
            KT_GetBatteryDesVoltage(index, &i32);
            KT_GetBatteryDesCapacity(index, &u16);
            KT_GetBatteryLifePercent(index, &u8);
            KT_GetBatteryLifePercentEx(index, &f);
            KT_SetBatteryCharge(index);
            KT_SetBatteryDischarge(index);
        }
        int32_t total;
        KT_CalculateResultTime(1000, &total);
        EXPECT_EQ(OpenDescriptors(), before) << fixture;
    }
}

// The kernel's open events count the reads: within one record call (its own
// sequence and the nested status call) each attribute file is opened once,
// and the next call opens them all again, since nothing is kept between calls.
// An export that takes records through other exports (the derived values,
// the total time over both batteries) reads each file once as well, and so
// do all the calls made while a reading snapshot lives.
TEST(CallReads, ACallOpensEachAttributeOnceAndTheNextCallAgain) {
    SysfsTree tree("two_batteries");
    // Non-blocking, so that reading an empty queue fails at once and ends the loop in opens; a
    // blocking read would wait there forever. The tree already exists, so its setup is not
    // counted.
    const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    std::map<int, std::string> folders;
    for (const char* folder : {"AC", "BAT0", "BAT1"}) {
        // A watch on a folder reports the files directly inside it, by name. The root itself is
        // not watched, so listing it adds nothing to the counts.
        const int wd = inotify_add_watch(in, (tree.root() / folder).c_str(), IN_OPEN);
        ASSERT_GE(wd, 0);
        folders[wd] = folder;
    }
    // Drains the queue and counts the opens by "folder/file". Since the events are consumed, each
    // round starts again from zero.
    const auto opens = [&] {
        std::map<std::string, int> counted;
        // Aligned because the bytes are read in place as inotify_event.
        alignas(inotify_event) char buf[16384];
        ssize_t n;
        while ((n = read(in, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // Events about the watched folder itself carry no name, and IN_ISDIR marks
                // folders. Skipping both leaves the opens of attribute files.
                if (e->len > 0 && (e->mask & IN_ISDIR) == 0) {
                    ++counted[folders[e->wd] + "/" + e->name];
                }
                // Events vary in size: len counts the name with its padding, so the next header
                // starts right behind it.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return counted;
    };

    const struct {
        const char* name;
        std::function<void()> call;
        // The list need not be complete: it guards against a call that passes because it read
        // nothing, while the check for a single open covers each file counted.
        std::vector<std::string> files; // among those it opens
    } calls[] = {
        {"KT_GetBatteryInfo",
         [] {
             TBatteryInfo info;
             ASSERT_EQ(KT_GetBatteryInfo(0, &info), 0);
         },
         {"AC/type", "AC/online", "BAT0/type", "BAT0/present", "BAT0/energy_now",
          "BAT0/model_name", "BAT0/status", "BAT0/power_now", "BAT1/type"}},
        {"KT_GetBatteryDesCapacity",
         [] {
             uint16_t mah;
             KT_GetBatteryDesCapacity(0, &mah);
         },
         {"BAT0/energy_full_design", "BAT0/voltage_now"}},
        {"KT_CalculateResultTime",
         [] {
             int32_t total;
             KT_CalculateResultTime(1800000, &total);
         },
         {"BAT0/present", "BAT1/present", "BAT0/energy_now", "BAT1/energy_now"}},
        {"a window's refresh in a snapshot",
         [] {
             // Lives until the lambda returns, so the exports in the loop share one set of reads
             // and the second round has to read anew.
             const ktb::ReadingSnapshot snapshot;
             uint8_t present;
             TBatteryStatus status;
             float percent;
             TBatteryInfo info;
             // Index 2 is past the last battery. Its failed lookups must not open the type files a
             // second time either.
             for (uint8_t index = 0; index < 3; ++index) {
                 KT_GetBatteryPresence(index, &present);
                 KT_GetBatteryStatus(index, &status);
                 KT_GetBatteryLifePercentEx(index, &percent);
                 KT_GetBatteryInfo(index, &info);
             }
         },
         {"AC/online", "BAT0/present", "BAT1/present", "BAT0/status", "BAT1/energy_now"}},
    };
    for (const auto& c : calls) {
        // The second round must see the files opened again, once each. A value kept from the first
        // call would show as a missing file.
        for (int call = 1; call <= 2; ++call) {
            c.call();
            const auto counted = opens();
            for (const std::string& file : c.files) {
                EXPECT_TRUE(counted.count(file)) << c.name << ": " << file << " in call " << call;
            }
            for (const auto& [file, times] : counted) {
                EXPECT_EQ(times, 1) << c.name << ": " << file << " in call " << call;
            }
        }
    }
    close(in);
}

TEST(Concurrency, ParallelCallsGiveTheSameAnswers) {
    SysfsTree tree("two_batteries");
    TBatteryInfo reference[2];
    // Taken before the threads start, and only read by them afterwards.
    KT_GetBatteryInfo(0, &reference[0]);
    KT_GetBatteryInfo(1, &reference[1]);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Neighbouring threads start on different batteries and each alternates, so both
                // folders are read by several threads throughout.
                const uint8_t index = static_cast<uint8_t>((t + i) % 2);
                TBatteryInfo info;
                // Only the status and the unique ID are compared. The whole record would not do:
                // the call leaves some fields and the bytes behind the texts unwritten, and here
                // those are uninitialized.
                if (KT_GetBatteryInfo(index, &info) != 0 ||
                    std::memcmp(&info.Status, &reference[index].Status, sizeof info.Status) != 0 ||
                    kt::ReadCounted(info.UniqueID) != kt::ReadCounted(reference[index].UniqueID)) {
                    ++mismatches;
                }
                int32_t total;
                // The charges are 90 % and 81 %, halved to 85, so 15 % is used: 1800000 / 15 =
                // 120000 ms per percent, times 100 gives 12000000.
                if (KT_CalculateResultTime(1800000, &total) != 0 || total != 12000000) {
                    ++mismatches;
                }
            }
        });
    }
    // Joined before the tree and the reference records, which the threads use, go out of scope.
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Exports, WriteThroughUnalignedPointersIntoPackedRecords) {
    SysfsTree tree("one_energy");
    TBatteryInfo info;
    std::memset(&info, 0, sizeof info);
    // For a present battery this call leaves the three fields below alone, so they are still 0
    // from the memset and their final values come from the single-value exports.
    KT_GetBatteryInfo(0, &info);
    // The program fills its record field by field, at odd offsets.
    auto* bytes = reinterpret_cast<uint8_t*>(&info);
    EXPECT_EQ(KT_GetBatteryTemperature(
                  0, reinterpret_cast<uint32_t*>(bytes + offsetof(TBatteryInfo, Temperature))),
              0);
    EXPECT_EQ(KT_GetBatteryDesVoltage(
                  0, reinterpret_cast<int32_t*>(bytes + offsetof(TBatteryInfo, DesignedVoltage))),
              0);
    EXPECT_EQ(KT_GetBatteryManDate(0, &info.ManufactureDate), 0);
    // 29.6 °C in tenths of a kelvin: 296 + 2732 = 3028.
    EXPECT_EQ(+info.Temperature, 3028u);
    // Three cells of 3.6 V each, in millivolts.
    EXPECT_EQ(+info.DesignedVoltage, 10800);
    EXPECT_EQ(+info.ManufactureDate.Year, 2023);
}

} // namespace
