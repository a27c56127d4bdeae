#include "inhibit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kt::platform {
namespace {

constexpr int kTimeoutMs = 1000; // D-Bus never holds up the start-up for longer

QString EnvAddress(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? QString::fromLocal8Bit(v) : QString();
}

QString SocketAddress(const QString& path) {
    return QFileInfo(path).exists() ? QStringLiteral("unix:path=") + path : QString();
}

// A private connection to an explicit address: QDBusConnection's own bus
// lookup may fall back to launching a session bus, which must not happen.
QDBusConnection Connect(const QString& address, const QString& name, QString* error) {
    if (address.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("no %1 bus").arg(name);
        }
        return QDBusConnection(QString());
    }
    QDBusConnection c = QDBusConnection::connectToBus(address, QStringLiteral("kt-") + name);
    if (!c.isConnected() && error != nullptr) {
        *error = QStringLiteral("cannot connect to the %1 bus: %2").arg(name, c.lastError().message());
    }
    return c;
}

} // namespace

QString SystemBusAddress() {
    const QString env = EnvAddress("DBUS_SYSTEM_BUS_ADDRESS");
    return !env.isEmpty() ? env : SocketAddress(QStringLiteral("/run/dbus/system_bus_socket"));
}

QString SessionBusAddress() {
    const QString env = EnvAddress("DBUS_SESSION_BUS_ADDRESS");
    if (!env.isEmpty()) {
        return env;
    }
    const QString runtime = EnvAddress("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : SocketAddress(runtime + QStringLiteral("/bus"));
}

SleepInhibitor::~SleepInhibitor() {
    Release();
}

bool SleepInhibitor::Acquire(QString* error) {
    if (held()) {
        return true;
    }
    QDBusConnection bus = Connect(SystemBusAddress(), QStringLiteral("system"), error);
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:shutdown:idle:handle-lid-switch") << QStringLiteral("KTPro")
         << QStringLiteral("A battery benchmark measures this machine") << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (!reply.isValid()) {
        if (error != nullptr) {
            *error = QStringLiteral("logind refused the inhibitor lock: ") + reply.error().message();
        }
        return false;
    }
    // The reply's copy closes with it. Ours is close-on-exec: a browser or
    // any other child that inherited the lock would keep the machine from
    // suspending long after the program has ended.
    fd_ = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    return fd_ >= 0;
}

void SleepInhibitor::Release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    Release();
}

bool ScreenSaverInhibitor::Inhibit(QString* error) {
    if (active()) {
        return true;
    }
    QDBusConnection bus = Connect(SessionBusAddress(), QStringLiteral("session"), error);
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    call << QStringLiteral("KTPro") << QStringLiteral("A battery benchmark is running");
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (!reply.isValid()) {
        if (error != nullptr) {
            *error = QStringLiteral("the screen saver cannot be held off: ") + reply.error().message();
        }
        return false;
    }
    cookie_ = reply.value();
    return true;
}

void ScreenSaverInhibitor::Release() {
    if (cookie_ == 0) {
        return;
    }
    QDBusConnection bus = Connect(SessionBusAddress(), QStringLiteral("session"), nullptr);
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        call << cookie_;
        bus.call(call, QDBus::Block, kTimeoutMs);
    }
    cookie_ = 0;
}

} // namespace kt::platform
