// What a mode costs the processor: runs one plug-in mode (or none, for the
// bare render window) in a session for a while, as the program would, and
// prints the processor time of this process and the processes it started
// (the web engine's renderers) over the wall time, after a warm-up.
//
//   mode_cpu_bench PLUGIN_FOLDER "Mode name" SECONDS [RESOLUTION]
//   mode_cpu_bench - "" SECONDS            the render window alone
//
// Run on an X display (xvfb-run); tools/mode-cpu-bench.sh runs every mode.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "mode_session_fixture.h"

namespace {

// Processor time in clock ticks of the process `root` and its descendants.
long long TreeTicks(int root) {
    std::map<int, int> parent;
    std::map<int, long long> ticks;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    while (dirent* e = ::readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        int ppid = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 4) ppid = std::atoi(field.c_str());
            if (i == 14) utime = std::atoll(field.c_str());
            if (i == 15) stime = std::atoll(field.c_str());
        }
        parent[pid] = ppid;
        ticks[pid] = utime + stime;
    }
    ::closedir(proc);
    long long sum = 0;
    for (const auto& [pid, t] : ticks) {
        for (int p = pid; p > 0; p = parent.count(p) ? parent[p] : 0) {
            if (p == root) {
                sum += t;
                break;
            }
        }
    }
    return sum;
}

class Bench final : public kt::modekit::testing::ModeSessionTest {
public:
    void TestBody() override {}
    int Run(const std::string& folder, const std::string& mode, int seconds,
            const std::string& resolution) {
        SetUp();
        if (folder != "-") {
            SetUpFolder(folder);
        }
        if (!mode.empty() && !Choose(mode, resolution)) {
            (void)std::fprintf(stderr, "no mode \"%s\" in %s\n", mode.c_str(), folder.c_str());
            return 1;
        }
        if (mode.empty()) {
            // A plug-in mode list entry without a plug-in would be refused;
            // the bare window is what every mode opens first.
            kt::StoreCounted(program.state.RenderMode, resolution);
            std::string why;
            std::u16string error;
            renderHost.ShowRenderWindow(kt::session::kRenderCaption, false, &error);
        } else {
            MakeSession().BeginBenchmark();
        }
        QTest::qWait(5000); // start-up and the first loads are not the steady state
        const long long before = TreeTicks(::getpid());
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(seconds * 1000);
        const double cpu = double(TreeTicks(::getpid()) - before) / double(::sysconf(_SC_CLK_TCK));
        const double elapsed = double(wall.elapsed()) / 1000.0;
        std::printf("%-20s %6.1f s wall %7.1f s processor  %5.1f %% of one core\n",
                    mode.empty() ? "render window" : mode.c_str(), elapsed, cpu,
                    elapsed > 0 ? 100.0 * cpu / elapsed : 0.0);
        TearDown();
        return 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        (void)std::fprintf(stderr, "usage: %s PLUGIN_FOLDER|- \"Mode name\" SECONDS [RESOLUTION]\n",
                           argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    Bench bench;
    return bench.Run(argv[1], argv[2], std::atoi(argv[3]), argc > 4 ? argv[4] : "1280x720x32");
}
