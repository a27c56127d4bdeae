// `ktpro-cli battery` run as a process on a small power-supply tree: one
// energy-reporting Li-ion battery without temperature and manufacture date,
// an adapter off line, and no second battery.
#include "json_check.h"
#include "kt/testing/child_process.h"
#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built ktpro-cli as a child process and checks its exit code and its two output streams.
// The fixture keeps a made-up power-supply tree in a scratch folder and names it in
// KTBATTERY_SYSFS; a test fills it with NotebookTree, or points the variable at one of the
// library's fixture folders, before it calls Cli. JSON output goes through ParseJson and is mostly
// compared by the text of its values, so the way a number is written counts too. The variable
// belongs to the whole test process, which is why TearDown removes it.
class BatteryCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.folder();
        fs::create_directories(dir_ / "tree");
        kt::testing::SetEnv("KTBATTERY_SYSFS", (dir_ / "tree").c_str());
    }
    void TearDown() override {
        kt::testing::UnsetEnv("KTBATTERY_SYSFS");
        std::error_code ec;
        // The overload with an error code does not throw when a file cannot be removed, so a
        // cleanup problem does not hide the test's own result.
        fs::remove_all(dir_, ec);
    }

    // Writes one supply the way sysfs shows it: a file for each attribute, ending in a newline,
    // and a uevent file that repeats them all. The attribute energy_now with 15000000 thus also
    // appears as POWER_SUPPLY_ENERGY_NOW=15000000.
    void Supply(const std::string& name, const std::map<std::string, std::string>& attributes) {
        const fs::path folder = dir_ / "tree" / name;
        fs::create_directories(folder);
        std::string uevent = "POWER_SUPPLY_NAME=" + name + "\n";
        for (const auto& [k, v] : attributes) {
            std::ofstream(folder / k, std::ios::binary) << v << "\n";
            std::string key = k;
            for (char& c : key) {
                // toupper is undefined for negative values other than EOF, and a plain char may be
                // negative, hence the step through unsigned char.
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            uevent += "POWER_SUPPLY_" + key + "=" + v + "\n";
        }
        std::ofstream(folder / "uevent", std::ios::binary) << uevent;
    }

    // The values are in the kernel's micro-units, a thousand times those the document reports. The
    // temperature and the manufacture date are left out on purpose, as the tests expect errors for
    // them.
    void NotebookTree() {
        Supply("AC", {{"type", "Mains"}, {"online", "0"}});
        Supply("BAT0", {
                           {"type", "Battery"},
                           {"status", "Discharging"},
                           {"present", "1"},
                           {"technology", "Li-ion"},
                           {"energy_full_design", "24050000"}, // 24050 mWh
                           {"energy_full", "22760000"},        // 22760 mWh
                           {"energy_now", "15000000"},         // 15000 mWh: 65.905 %
                           {"power_now", "9870000"},           // 9870 mW, discharging: -9870
                           {"voltage_now", "11873000"},        // 11873 mV
                           {"voltage_min_design", "10800000"},
                           {"capacity", "66"},
                           {"cycle_count", "312"},
                           {"model_name", "Батарея X1"},
                           {"manufacturer", R"(Acme "Power" \ Co)"},
                           {"serial_number", "SN-01"},
                       });
    }

    // Runs the program named by KT_CLI, which the build defines. The child sees the tree through
    // the environment, so KTBATTERY_SYSFS must be set before the call.
    kt::testing::ProgramRun Cli(const std::vector<std::string>& args) {
        return kt::testing::RunProgram(KT_CLI, args, dir_);
    }

    kt::testing::ScratchDir scratch_;
    fs::path dir_;
};

TEST_F(BatteryCommand, JsonHoldsBothBatteriesInRecordOrder) {
    NotebookTree();
    const kt::testing::ProgramRun r = Cli({"battery", "--json", "--elapsed", "1800000"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string error;
    const auto doc = ParseJson(r.out, &error);
    // Stops the test here, since the lines below dereference the document; the message carries the
    // parser's error and the raw output.
    ASSERT_TRUE(doc) << error << "\n" << r.out;

    // Comparing with a vector checks the order as well as the names, so an added, missing or moved
    // key fails.
    EXPECT_EQ(doc->keys(), (std::vector<std::string>{"Library", "Batteries", "ElapsedMs", "TotalMs",
                                                     "TotalResult"}));
    EXPECT_EQ((*doc)["Library"].keys(),
              (std::vector<std::string>{"Version", "Author", "Date", "OS", "Description"}));
    EXPECT_EQ((*doc)["Library"]["Version"].text, "1.00");
    EXPECT_EQ((*doc)["Library"]["OS"].text, "Linux");

    const JsonValue& b0 = (*doc)["Batteries"][0];
    EXPECT_EQ(b0.keys(), (std::vector<std::string>{"Index",
                                                   "Present",
                                                   "CanForceDischarge",
                                                   "CanForceCharge",
                                                   "RelativeCapacity",
                                                   "CellCount",
                                                   "Temperature",
                                                   "DesignedVoltage",
                                                   "DesignedCapacity",
                                                   "FullChargedCapacity",
                                                   "CycleCount",
                                                   "Status",
                                                   "ManufactureDate",
                                                   "DeviceName",
                                                   "ManufacturerName",
                                                   "SerialNumber",
                                                   "UniqueID",
                                                   "Chemistry",
                                                   "DesCapacity",
                                                   "LifePercent",
                                                   "LifePercentEx",
                                                   "Presence",
                                                   "Results"}));
    // Numbers are numbers, written exactly (no quotes, no exponent, no locale).
    const std::map<std::string, std::string> numbers = {
        {"Index", "0"},
        {"Present", "1"},
        {"CellCount", "3"},
        {"Temperature", "4294967295"},
        {"DesignedVoltage", "10800"},
        {"DesignedCapacity", "24050"},
        {"FullChargedCapacity", "22760"},
        {"CycleCount", "312"},
        {"DesCapacity", "2227"},
        {"LifePercent", "66"},
        {"Presence", "1"},
    };
    // The text is compared rather than a parsed number, so 24050 written as 24050.0 or 2.405e4
    // would fail. The expected DesCapacity agrees with 24050 mWh at 10.8 V, which is 2226.9 mAh,
    // rounded to 2227.
    for (const auto& [key, text] : numbers) {
        EXPECT_EQ(b0[key].type, JsonValue::Type::Number) << key;
        EXPECT_EQ(b0[key].text, text) << key;
    }
    // 15000 of 22760 mWh is 65.9051 %, a fraction without a short decimal form, so this one value
    // is compared with a tolerance.
    EXPECT_NEAR(b0["LifePercentEx"].number, 65.905, 1e-3);
    EXPECT_EQ(b0["Status"]["PowerState"].text, "2");
    EXPECT_EQ(b0["Status"]["Capacity"].text, "15000");
    // The tree gives the power as a positive 9870000; the expected sign comes from the status,
    // which says the battery is discharging.
    EXPECT_EQ(b0["Status"]["Rate"].text, "-9870");
    EXPECT_EQ(b0["Status"]["Voltage"].text, "11873");
    EXPECT_EQ(b0["ManufactureDate"]["Year"].text, "0");
    // Texts went Windows-1251 and back to UTF-8, escaped where JSON needs it.
    EXPECT_EQ(b0["DeviceName"].text, "Батарея X1");
    EXPECT_EQ(b0["ManufacturerName"].text, R"(Acme "Power" \ Co)");
    EXPECT_EQ(b0["Chemistry"].text, "Lithium Ion");
    // Searches the raw output, because the parsed value has its escapes already undone and could
    // not show how they were written.
    EXPECT_NE(r.out.find(R"("Acme \"Power\" \\ Co")"), std::string::npos);

    // Every export called for the battery, in call order, with its result.
    const std::vector<std::pair<std::string, std::string>> calls0 = {
        {"KT_GetBatteryInfo", "0"},        {"KT_GetBatteryTemperature", "-8"},
        {"KT_GetBatteryManDate", "-9"},    {"KT_GetBatteryCellCount", "0"},
        {"KT_GetBatteryDesVoltage", "0"},  {"KT_GetBatteryDesCapacity", "0"},
        {"KT_GetBatteryLifePercent", "0"}, {"KT_GetBatteryLifePercentEx", "0"},
        {"KT_GetBatteryPresence", "0"},
    };
    // A wrong count has to end the test before the loop indexes the members by position.
    ASSERT_EQ(b0["Results"].members.size(), calls0.size());
    for (std::size_t i = 0; i < calls0.size(); ++i) {
        EXPECT_EQ(b0["Results"].members[i].first, calls0[i].first);
        EXPECT_EQ(b0["Results"].members[i].second.text, calls0[i].second) << calls0[i].first;
    }

    // The missing second battery: unknown values, its chemistry's four zero
    // bytes cut away, and the failures of each call.
    const JsonValue& b1 = (*doc)["Batteries"][1];
    EXPECT_EQ(b1["Index"].text, "1");
    EXPECT_EQ(b1["Present"].text, "0");
    EXPECT_EQ(b1["Chemistry"].text, "");
    // 4294967295 is a 32-bit number with all bits set, the same value battery 0 shows for its
    // missing temperature; 255 below is the 8-bit counterpart.
    EXPECT_EQ(b1["Temperature"].text, "4294967295");
    EXPECT_EQ(b1["CellCount"].text, "255");
    EXPECT_EQ(b1["DesignedVoltage"].text, "-1");
    EXPECT_EQ(b1["LifePercent"].text, "255");
    EXPECT_EQ(b1["LifePercentEx"].text, "255");
    // The information call fails with a code of its own, -6, while the temperature and presence
    // calls are expected to give -3.
    EXPECT_EQ(b1["Results"]["KT_GetBatteryInfo"].text, "-6");
    EXPECT_EQ(b1["Results"]["KT_GetBatteryTemperature"].text, "-3");
    EXPECT_EQ(b1["Results"]["KT_GetBatteryPresence"].text, "-3");

    // One battery at 66 %: 1800000 / 34 = 52941.18 ms per percent, rounded, times 100.
    EXPECT_EQ((*doc)["ElapsedMs"].text, "1800000");
    EXPECT_EQ((*doc)["TotalMs"].text, "5294100");
    EXPECT_EQ((*doc)["TotalResult"].text, "0");
}

// Looks for fragments instead of the whole output, so the layout may change as long as both
// batteries, the names and the error texts stay. It covers a success text as well as several
// failures.
TEST_F(BatteryCommand, TextNamesEveryCallWithItsErrorText) {
    NotebookTree();
    const kt::testing::ProgramRun r = Cli({"battery"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* part :
         {"Battery 0", "Battery 1", "Lithium Ion", "Батарея X1", "KT_GetBatteryTemperature",
          "Can't get battery Temperature", "Can't get battery Unique ID", "No errors",
          "There is error during handle battery"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
}

// Leaving the option out must still give both keys, with an elapsed time of 0 and, from it, an
// estimate of 0.
TEST_F(BatteryCommand, EstimateIsAskedWithZeroWithoutElapsed) {
    NotebookTree();
    const kt::testing::ProgramRun r = Cli({"battery", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto doc = ParseJson(r.out);
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["ElapsedMs"].text, "0");
    EXPECT_EQ((*doc)["TotalMs"].text, "0");
}

// Every machine variant of the battery library's fixtures, damaged ones
// included, gives a well-formed document in both output forms.
TEST_F(BatteryCommand, EveryFixtureTreeGivesAWellFormedDocument) {
    std::vector<fs::path> fixtures;
    for (const auto& e : fs::directory_iterator(KT_BATTERY_FIXTURES)) {
        if (e.is_directory()) {
            fixtures.push_back(e.path());
        }
    }
    // An empty or wrong fixture folder would otherwise let the loop run zero times and the test
    // pass without checking anything.
    ASSERT_FALSE(fixtures.empty());
    for (const fs::path& f : fixtures) {
        // Replaces the tree chosen in SetUp; the next round overwrites it again, and TearDown
        // clears the last one.
        kt::testing::SetEnv("KTBATTERY_SYSFS", f.c_str());
        // 4294967295 is the largest elapsed time the command takes; one more is refused, as the
        // test of wrong command lines shows.
        const kt::testing::ProgramRun text = Cli({"battery", "--elapsed", "4294967295"});
        EXPECT_EQ(text.exitCode, 0) << f << text.err;
        const kt::testing::ProgramRun json = Cli({"battery", "--json", "--elapsed", "1800000"});
        ASSERT_EQ(json.exitCode, 0) << f << json.err;
        std::string error;
        const auto doc = ParseJson(json.out, &error);
        ASSERT_TRUE(doc) << f << ": " << error << "\n" << json.out;
        // Both batteries must be listed even for a machine that has one or none.
        EXPECT_EQ((*doc)["Batteries"].items.size(), 2u) << f;
        if (f.filename() == "two_batteries") {
            // 90 % and 81 % give 85: 1800000 / 15 = 120000 ms per percent.
            EXPECT_EQ((*doc)["TotalMs"].text, "12000000");
            EXPECT_EQ((*doc)["Batteries"][1]["Present"].text, "1");
        }
        if (f.filename() == "one_energy") {
            const JsonValue& b0 = (*doc)["Batteries"][0];
            EXPECT_EQ(b0["Temperature"].text, "3028"); // 29.6 °C + 273.2 K in tenths
            EXPECT_EQ(b0["ManufactureDate"]["Day"].text, "17");
            EXPECT_EQ(b0["ManufactureDate"]["Month"].text, "4");
            EXPECT_EQ(b0["ManufactureDate"]["Year"].text, "2023");
            EXPECT_EQ(b0["Results"]["KT_GetBatteryTemperature"].text, "0");
        }
    }
}

// The power-supply shapes whose units are easy to get wrong, as the
// document shows them (the arithmetic is beside the library's fixture rows).
TEST_F(BatteryCommand, PowerSupplyShapesGiveTheirValuesInTheDocument) {
    // The expected values are strings because they are compared with the JSON text as written,
    // sign included.
    struct Case {
        const char* fixture;
        const char* relative;
        const char* designed;
        const char* full;
        const char* capacity;
        const char* rate;
        const char* lifePercent;
    };
    const Case cases[] = {
        // charge_* without a design voltage: relative, 3.0 / 4.0 Ah = 75.
        {"charge_no_voltage", "1", "100", "100", "75", "0", "75"},
        // A stray energy_now beside charge_*: mWh from charge, 40 % of full.
        {"stray_energy_now", "0", "56160", "54000", "21600", "-11000", "40"},
        // capacity 60 % and no charge_now: 60 % of 44400 mWh.
        {"capacity_no_now", "0", "48840", "44400", "26640", "-17100", "60"},
        // power_now 0 means no draw, whatever the current beside it.
        {"idle_power_zero", "0", "55000", "50000", "40000", "0", "80"},
        {"power_zero", "0", "60000", "48000", "24000", "0", "50"},
    };
    for (const Case& c : cases) {
        // The temporary path lives until the end of this statement, so the pointer is valid
        // throughout the call.
        kt::testing::SetEnv("KTBATTERY_SYSFS", (fs::path(KT_BATTERY_FIXTURES) / c.fixture).c_str());
        const kt::testing::ProgramRun r = Cli({"battery", "--json"});
        ASSERT_EQ(r.exitCode, 0) << c.fixture << r.err;
        const auto doc = ParseJson(r.out);
        ASSERT_TRUE(doc) << c.fixture;
        const JsonValue& b0 = (*doc)["Batteries"][0];
        EXPECT_EQ(b0["RelativeCapacity"].text, c.relative) << c.fixture;
        EXPECT_EQ(b0["DesignedCapacity"].text, c.designed) << c.fixture;
        EXPECT_EQ(b0["FullChargedCapacity"].text, c.full) << c.fixture;
        EXPECT_EQ(b0["Status"]["Capacity"].text, c.capacity) << c.fixture;
        EXPECT_EQ(b0["Status"]["Rate"].text, c.rate) << c.fixture;
        EXPECT_EQ(b0["LifePercent"].text, c.lifePercent) << c.fixture;
        // These unusual shapes are valid input: the information call has to succeed, not merely
        // give the right numbers.
        EXPECT_EQ(b0["Results"]["KT_GetBatteryInfo"].text, "0") << c.fixture;
    }
}

// A control byte in a kernel text reaches neither the document nor the text
// output: it is a "?" as a character the code page lacks would be.
TEST_F(BatteryCommand, ControlBytesInKernelTextsBecomeQuestionMarks) {
    NotebookTree();
    // Replaces the attribute file alone; uevent still holds the name from NotebookTree. The values
    // expected below therefore also show that the name is taken from the attribute file.
    std::ofstream(dir_ / "tree/BAT0/model_name", std::ios::binary) << "X1\x01\x1b[2J\n";
    // The literal is split because a hexadecimal escape takes all the hex digits that follow it:
    // "\x7f01" would be read as one character too large for a char.
    std::ofstream(dir_ / "tree/BAT0/serial_number", std::ios::binary) << "SN\x7f" "01\n";
    const kt::testing::ProgramRun json = Cli({"battery", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto doc = ParseJson(json.out);
    ASSERT_TRUE(doc);
    const JsonValue& b0 = (*doc)["Batteries"][0];
    // The bytes 0x01 and 0x1b become one question mark each, while the printable "[2J" after them
    // stays, since the replacement works on single bytes.
    EXPECT_EQ(b0["DeviceName"].text, "X1??[2J");
    EXPECT_EQ(b0["SerialNumber"].text, "SN?01");
    // The identifier is the manufacturer, the device name and the serial number joined without a
    // separator, so it has to show the replaced characters as well.
    EXPECT_EQ(b0["UniqueID"].text, R"(Acme "Power" \ CoX1??[2JSN?01)");
    EXPECT_EQ(json.out.find("\\u00"), std::string::npos) << "no escaped control character";

    const kt::testing::ProgramRun text = Cli({"battery"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char c : text.out) {
        // Without the cast, the bytes of UTF-8 letters would be negative where char is signed and
        // would fail the comparison with 0x20.
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 || b == '\n') << "byte " << int{b};
    }
}

TEST_F(BatteryCommand, WrongCommandLinesExitWithTwoAndSayWhy) {
    // The elapsed times probe both ends of the 32-bit range: -1 lies below it and 4294967296,
    // which is 2 to the 32nd, just above. The others are a missing value, an empty one and a
    // number with a letter after it.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nosuch"},
        {"battery", "--bogus"},
        {"battery", "--elapsed"},
        {"battery", "--elapsed", "-1"},
        {"battery", "--elapsed", "4294967296"},
        {"battery", "--elapsed=12x"},
        {"battery", "--elapsed", ""},
        {"battery", "--json", "extra"},
    };
    for (const auto& c : cases) {
        const kt::testing::ProgramRun r = Cli(c);
        EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(c);
        // Nothing may reach standard output on a wrong command line, so a script that reads it
        // does not mistake the usage text for data.
        EXPECT_TRUE(r.out.empty()) << ::testing::PrintToString(c);
        EXPECT_FALSE(r.err.empty()) << ::testing::PrintToString(c);
    }
    // Help that was asked for is a success and goes to standard output, the opposite of the cases
    // above, both for the program and for a command.
    for (const std::vector<std::string>& help :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"battery", "--help"}}) {
        const kt::testing::ProgramRun r = Cli(help);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("Usage: ktpro-cli"), std::string::npos);
    }
}

} // namespace
