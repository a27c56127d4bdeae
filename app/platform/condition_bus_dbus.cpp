#include "condition_bus_dbus.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

#include "inhibit.h"

namespace kt::platform {
namespace {

// At every 10-s sample: a missing service answers at once, a hung one must
// not hold up the session's tick for long.
constexpr int kProfileTimeoutMs = 300;
constexpr int kBrightnessTimeoutMs = 1000;

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kConnectionName = QStringLiteral("kt-conditions");

QDBusConnection Connect() {
    const QString address = SystemBusAddress();
    if (address.isEmpty()) {
        return QDBusConnection(QString());
    }
    return QDBusConnection::connectToBus(address, kConnectionName);
}

} // namespace

DBusConditionBus::DBusConditionBus(QObject* parent) : QObject(parent), bus_(Connect()) {
    if (bus_.isConnected()) {
        bus_.connect(kLogin1, QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"),
                     QStringLiteral("PrepareForSleep"), this, SLOT(PrepareForSleep(bool)));
    }
}

DBusConditionBus::~DBusConditionBus() {
    QDBusConnection::disconnectFromBus(kConnectionName);
}

void DBusConditionBus::PrepareForSleep(bool start) {
    if (start) {
        ++sleeps_;
    }
}

std::optional<std::string> DBusConditionBus::PowerProfile() {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    // The daemon's older name first, then the name it has had since 0.20.
    const std::pair<QString, QString> services[] = {
        {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles")},
        {QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
         QStringLiteral("/org/freedesktop/UPower/PowerProfiles")},
    };
    for (const auto& [service, path] : services) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        call << service << QStringLiteral("ActiveProfile");
        const QDBusReply<QDBusVariant> reply = bus_.call(call, QDBus::Block, kProfileTimeoutMs);
        if (reply.isValid()) {
            const QString profile = reply.value().variant().toString();
            if (!profile.isEmpty()) {
                return profile.toStdString();
            }
        }
    }
    return std::nullopt;
}

int DBusConditionBus::TakeSleepAnnouncements() {
    const int n = sleeps_;
    sleeps_ = 0;
    return n;
}

bool DBusConditionBus::SetBrightness(const std::string& device, std::uint32_t value,
                                     std::string* error) {
    if (!bus_.isConnected()) {
        if (error != nullptr) {
            *error = "no system bus";
        }
        return false;
    }
    // "auto" is the caller's own session.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kLogin1, QStringLiteral("/org/freedesktop/login1/session/auto"),
        QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetBrightness"));
    call << QStringLiteral("backlight") << QString::fromStdString(device) << value;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kBrightnessTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error != nullptr) {
            *error = "logind refused SetBrightness: " + reply.errorMessage().toStdString();
        }
        return false;
    }
    return true;
}

} // namespace kt::platform
