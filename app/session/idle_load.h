// The Idle mode: no load at all, and the slowest status refresh.
#pragma once

#include "session_load.h"

namespace kt::session {

class IdleLoad final : public SessionLoad {
public:
    bool Start(std::u16string&) override { return true; }
    void Stop() override {}
    bool ShowsRenderWindow() const override { return false; }
    int RefreshInterval() const override;
};

} // namespace kt::session
