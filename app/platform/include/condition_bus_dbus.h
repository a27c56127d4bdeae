// The run conditions that come over D-Bus, for the program: the profile of
// power-profiles-daemon, logind's PrepareForSleep announcements, and
// logind's SetBrightness on the user's own session (no root needed). Every
// call has a short timeout and starts no bus; where a bus or service is
// missing each answer is "unknown" or a refusal with its reason.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include "condition_bus.h"

namespace kt::platform {

class DBusConditionBus : public QObject, public kt::conditions::ConditionBus {
    Q_OBJECT
public:
    // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the
    // standard socket) and listens for PrepareForSleep. Announcements are
    // counted on this object's thread, when its event loop runs.
    explicit DBusConditionBus(QObject* parent = nullptr);
    ~DBusConditionBus() override;

    std::optional<std::string> PowerProfile() override;
    int TakeSleepAnnouncements() override;
    bool SetBrightness(const std::string& device, std::uint32_t value, std::string* error) override;

    bool connected() const { return bus_.isConnected(); }

private Q_SLOTS:
    void PrepareForSleep(bool start);

private:
    QDBusConnection bus_;
    int sleeps_ = 0;
};

} // namespace kt::platform
