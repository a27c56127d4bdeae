// A host without windows, for the tests and tools that run sessions where
// nobody looks: every window "opens", none is ever reported as made, and
// what the controller asked for is only counted. A message goes to
// `onMessage` when one is set.
#pragma once

#include <functional>
#include <string>

#include "session_host.h"

namespace kt::session {

class NullSessionHost : public SessionHost {
public:
    bool ShowRenderWindow(const std::string&, bool, std::u16string*) override { return true; }
    void CloseRenderWindow() override {}
    bool HasRenderWindow() const override { return false; }
    void StopRenderThread() override {}
    void ShowReaderWindow() override {}
    void HideReaderWindow() override { ++readerHides; }
    void SetElapsedLabel(const std::u16string&) override {}
    void SetTotalLabel(const std::u16string&) override {}
    void RepaintGauges() override {}
    void ShowPowerState() override {}
    void SetTimer1(bool) override {}
    void SetTimer2Interval(int) override {}
    void ShowMessage(const std::u16string& caption, const std::u16string& text) override {
        ++messages;
        if (onMessage) {
            onMessage(caption, text);
        }
    }
    void OpenWithShell(const std::string&) override {}
    void EndProgram() override {}

    int readerHides = 0;
    int messages = 0;
    std::function<void(const std::u16string& caption, const std::u16string& text)> onMessage;
};

} // namespace kt::session
