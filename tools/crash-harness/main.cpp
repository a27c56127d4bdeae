// crash-harness saves --app DIR
//     An Idle session whose record grows by a few samples before every save,
//     saved back to back (the two files alternating) until the process is
//     killed.
// crash-harness session --app DIR [--tree DIR] [--mode idle|reader]
//     An Idle (or Reader's) session on the real clock, with the real sampling thread, its
//     record saves every 30 s and its status refresh, until the process is
//     killed (by battery-sim's --kill-at-empty, as a notebook switching
//     itself off). With --tree it first waits for the battery tree.
//
// DIR is the program folder (a `portable` file is put there). Prints
// "begun" on standard output once the session runs.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kt/cp1251.h"
#include "null_session_host.h"
#include "paths.h"
#include "program_state.h"
#include "session_controller.h"
#include "ui_queue.h"

namespace {

using namespace std::chrono_literals;
using kt::session::SessionController;

int Saves(kt::session::NullSessionHost& host, kt::ProgramContext& program) {
    kt::session::ManualTickSource clock(1000);
    kt::session::SessionOptions o;
    o.ticks = &clock;
    o.startSampling = [](std::function<bool()>) {
        return std::make_shared<kt::session::ThreadControl>();
    };
    SessionController s(host, program, std::move(o));
    program.state.TestMode = kt::session::kIdle;
    s.BeginBenchmark();
    if (!s.Benchmarking) {
        return 1;
    }
    std::printf("begun\n");
    (void)std::fflush(stdout);
    for (std::uint32_t i = 0;; ++i) {
        for (int k = 0; k < 40; ++k) { // a few KB more every save
            const std::uint32_t at = (i * 40 + static_cast<std::uint32_t>(k)) * 10000;
            s.Graph->AddSample1(at, 100 - static_cast<std::int32_t>((i * 40 + k) % 100),
                                0xFFFFD8F0);
        }
        clock.Advance(30000);
        s.SessionTime += 30000;
        s.Timer1Timer();
    }
}

int Session(kt::session::NullSessionHost& host, kt::ProgramContext& program,
            const std::string& tree, std::uint8_t mode) {
    if (!tree.empty()) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): set before the session starts any thread
        ::setenv("KTBATTERY_SYSFS", tree.c_str(), 1);
        struct stat st {};
        for (int i = 0; i < 1000 && ::stat((tree + "/BAT0/present").c_str(), &st) != 0; ++i) {
            std::this_thread::sleep_for(10ms);
        }
    }
    kt::session::UiQueue ui;
    kt::session::SessionOptions o;
    o.ui = ui.Call();
    SessionController s(host, program, std::move(o));
    s.Timer2Timer();
    program.state.TestMode = mode;
    s.BeginBenchmark();
    if (!s.Benchmarking) {
        return 1;
    }
    std::printf("begun\n");
    (void)std::fflush(stdout);
    ui.RunSession(s, std::chrono::steady_clock::time_point::max());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        (void)std::fputs(
            "usage: crash-harness saves|session --app DIR [--tree DIR] [--mode idle|reader]\n",
            stderr);
        return 2;
    }
    const std::string command = argv[1];
    std::string app;
    std::string tree;
    std::uint8_t mode = kt::session::kIdle;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mode") == 0) {
            mode =
                std::strcmp(argv[i + 1], "reader") == 0 ? kt::session::kReader : kt::session::kIdle;
        }
        if (std::strcmp(argv[i], "--app") == 0) {
            app = argv[i + 1];
        } else if (std::strcmp(argv[i], "--tree") == 0) {
            tree = argv[i + 1];
        }
    }
    if (app.empty() || (command != "saves" && command != "session")) {
        (void)std::fputs(
            "usage: crash-harness saves|session --app DIR [--tree DIR] [--mode idle|reader]\n",
            stderr);
        return 2;
    }
    std::filesystem::create_directories(app);
    std::ofstream(app + "/portable").flush();
    kt::paths::SetAppDirOverride(app);
    kt::ProgramContext program;
    program.state.GraphWidth = 600;
    program.state.GraphHeight = 420;
    kt::session::NullSessionHost host;
    host.onMessage = [](const std::u16string& caption, const std::u16string& text) {
        (void)std::fprintf(stderr, "crash-harness: %s: %s\n",
                           kt::cp1251::ToUtf8(kt::cp1251::FromUtf16(caption)).c_str(),
                           kt::cp1251::ToUtf8(kt::cp1251::FromUtf16(text)).c_str());
    };
    return command == "saves" ? Saves(host, program) : Session(host, program, tree, mode);
}
