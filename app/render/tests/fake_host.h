// A session host that records what the render window asks of it.
#pragma once

#include "language.h"
#include "load_threads.h"
#include "program_state.h"
#include "render_host.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kt::render {

class FakeHost final : public RenderSessionHost {
public:
    bool benchmarking = true;
    int aborts = 0;
    int saves = 0;
    int testsFinished = 0; // the throughput tests' `finished` counts here
    std::uint32_t sessionTime = 0;
    std::optional<float> charge1;
    std::optional<float> charge2;
    std::vector<std::pair<std::string, std::string>> messages;
    // The render thread that an abort stops, as the controller does.
    std::shared_ptr<session::ThreadControl> thread;
    // What the window reads and the throughput test fills in.
    TProgramState state{};
    TLanguage lang = kt::lang::Defaults();

    bool Benchmarking() const override { return benchmarking; }
    void AbortBenchmark() override {
        ++aborts;
        benchmarking = false;
        if (thread) {
            thread->RunCount = 0;
        }
    }
    std::uint32_t SessionTime() const override { return sessionTime; }
    void SaveRecordNow() override { ++saves; }
    std::optional<float> BatteryCharge(int battery) const override {
        return battery == 1 ? charge1 : charge2;
    }
    void ShowMessage(std::string_view title, std::string_view text) override {
        messages.emplace_back(std::string(title), std::string(text));
    }
    TProgramState& State() override { return state; }
    const TLanguage& Texts() const override { return lang; }
};

} // namespace kt::render
