/*
 * Connects the program to the system bus for three things: counting announcements of sleep,
 * reading the active power profile and setting the backlight. Signals only change small pieces of
 * state, sleeps_ and profileKnown_, and the caller collects the results by polling. The profile is
 * cached and asked for again only after a signal or a failed answer, so most polls cost no bus
 * call. Without a connection nothing is subscribed, and the requests return no value or false.
 */
#include "condition_bus_dbus.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "inhibit.h"

namespace kt::platform {
namespace {

// At a sample after the daemon announced a change: a missing service
// answers at once, a hung one must not hold up the session's tick for long.
constexpr int kProfileTimeoutMs = 300;
constexpr int kBrightnessTimeoutMs = 1000;

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kConnectionName = QStringLiteral("kt-conditions");

// For these daemons the service name is also the name of the interface that holds ActiveProfile,
// so name serves for both in the property call.
struct ProfileService {
    QString name;
    QString path;
};

// The daemon's older name first, then the name it has had since 0.20.
const ProfileService kProfileServices[] = {
    {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles")},
    {QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
     QStringLiteral("/org/freedesktop/UPower/PowerProfiles")},
};

QDBusConnection Connect() {
    const QString address = SystemBusAddress();
    if (address.isEmpty()) {
        // A default connection of this kind reports isConnected() as false, which is what the
        // methods test before using the bus.
        return QDBusConnection(QString());
    }
    return QDBusConnection::connectToBus(address, kConnectionName);
}

} // namespace

DBusConditionBus::DBusConditionBus(QObject* parent) : QObject(parent), bus_(Connect()) {
    if (bus_.isConnected()) {
        // The slot is looked up by its text at run time. Renaming PrepareForSleep or changing its
        // parameter would still compile, but the signal would no longer arrive.
        bus_.connect(kLogin1, QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"),
                     QStringLiteral("PrepareForSleep"), this, SLOT(PrepareForSleep(bool)));
        // A property changed, or the daemon started, ended or was replaced:
        // the next answer asks again.
        auto* watcher = new QDBusServiceWatcher(this);
        watcher->setConnection(bus_);
        watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        for (const ProfileService& service : kProfileServices) {
            bus_.connect(service.name, service.path,
                         QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(ProfileMayHaveChanged()));
            watcher->addWatchedService(service.name);
        }
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &DBusConditionBus::ProfileMayHaveChanged);
    }
}

DBusConditionBus::~DBusConditionBus() {
    // Qt keeps a named connection open beyond the QDBusConnection objects that refer to it, so it
    // has to be released by name.
    QDBusConnection::disconnectFromBus(kConnectionName);
}

void DBusConditionBus::PrepareForSleep(bool start) {
    // logind sends true before the machine sleeps and false after it wakes. Counting only true
    // makes one sleep count once.
    if (start) {
        ++sleeps_;
    }
}

void DBusConditionBus::ProfileMayHaveChanged() {
    profileKnown_ = false;
}

std::optional<std::string> DBusConditionBus::PowerProfile() {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    if (!profileKnown_) {
        bool answered = true;
        profile_ = AskPowerProfile(&answered);
        // A daemon that did not answer in time is asked again next time, as
        // it would announce nothing when it recovers.
        profileKnown_ = answered;
    }
    return profile_;
}

std::optional<std::string> DBusConditionBus::AskPowerProfile(bool* answered) {
    // The first service with a non-empty profile wins. An error such as an unknown service counts
    // as an answer, so "no profile" is cached until a daemon appears. A timeout clears answered
    // even if the next service replies: its profile is returned but not cached.
    for (const ProfileService& service : kProfileServices) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service.name, service.path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        call << service.name << QStringLiteral("ActiveProfile");
        const QDBusReply<QDBusVariant> reply = bus_.call(call, QDBus::Block, kProfileTimeoutMs);
        if (reply.isValid()) {
            const QString profile = reply.value().variant().toString();
            if (!profile.isEmpty()) {
                return profile.toStdString();
            }
        } else if (const QDBusError::ErrorType e = reply.error().type();
                   e == QDBusError::NoReply || e == QDBusError::Timeout ||
                   e == QDBusError::TimedOut || e == QDBusError::Disconnected) {
            *answered = false;
        }
    }
    return std::nullopt;
}

int DBusConditionBus::TakeSleepAnnouncements() {
    // Reading also resets: after two sleeps between polls the caller gets 2, and then 0 until the
    // next one.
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
    // The D-Bus signature must be two strings and an unsigned 32-bit number. A signed int here
    // would be sent as another type and not match the method.
    call << QStringLiteral("backlight") << QString::fromStdString(device) << value;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kBrightnessTimeoutMs);
    // A call that gets no reply within the timeout also ends up here, as Qt reports it as an error
    // message.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error != nullptr) {
            *error = "logind refused SetBrightness: " + reply.errorMessage().toStdString();
        }
        return false;
    }
    return true;
}

} // namespace kt::platform
