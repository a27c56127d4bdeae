// The reader's test: the reader window with its page timer.
#pragma once

#include "session_load.h"

namespace kt::session {

class ReaderLoad final : public SessionLoad {
public:
    explicit ReaderLoad(SessionHost& host) : host_(host) {}

    bool Start(std::u16string& why) override;
    void Stop() override;
    bool ShowsRenderWindow() const override { return false; }
    int RefreshInterval() const override;

private:
    SessionHost& host_;
};

} // namespace kt::session
