#include "inhibit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kt::platform {
namespace {

constexpr int kTimeoutMs = 1000; // D-Bus never holds up the start-up for longer

// What a silent bus is replaced by: a socket path that cannot exist, so
// that every connection fails at once and none is started in its place.
constexpr const char* kSilentBus = "unix:path=/dev/null/silent-bus";

// An unset variable and one set to nothing both give an empty string, so callers treat them alike.
QString EnvAddress(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? QString::fromLocal8Bit(v) : QString();
}

QString SocketAddress(const QString& path) {
    return QFileInfo(path).exists() ? QStringLiteral("unix:path=") + path : QString();
}

// The socket of a "unix:path=" or "unix:abstract=" address; false for any
// other transport.
bool UnixSocketAddress(const QString& address, sockaddr_un* sa, socklen_t* length) {
    // Only the first of several addresses, as the library tries it first.
    const QString first = address.section(QLatin1Char(';'), 0, 0);
    if (!first.startsWith(QLatin1String("unix:"))) {
        return false;
    }
    std::memset(sa, 0, sizeof *sa);
    sa->sun_family = AF_UNIX;
    for (const QString& entry : first.mid(5).split(QLatin1Char(','))) {
        const bool abstract = entry.startsWith(QLatin1String("abstract="));
        if (!abstract && !entry.startsWith(QLatin1String("path="))) {
            continue;
        }
        const QByteArray path = QByteArray::fromPercentEncoding(
            entry.mid(entry.indexOf(QLatin1Char('=')) + 1).toLocal8Bit());
        const std::size_t offset = abstract ? 1 : 0; // abstract names begin with a NUL
        if (path.isEmpty() || static_cast<std::size_t>(path.size()) + offset >= sizeof sa->sun_path) {
            return false;
        }
        std::memcpy(sa->sun_path + offset, path.constData(), static_cast<std::size_t>(path.size()));
        *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                         static_cast<std::size_t>(path.size()));
        return true;
    }
    return false;
}

// Whether the bus at `address` answers its first handshake within
// `timeoutMs`. QtDBus waits for the bus's greeting with libdbus's own 25 s
// timeout, once per connection, and longer for a socket whose listener
// never accepts: a bus that hangs would hold the start-up for minutes.
// Addresses of other transports are left to QtDBus.
bool BusAnswers(const QString& address, int timeoutMs, QString* why) {
    sockaddr_un sa{};
    socklen_t length = 0;
    if (!UnixSocketAddress(address, &sa, &length)) {
        return true;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto waitFor = [&](short events) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                return false;
            }
            pollfd p{fd, events, 0};
            const int n = ::poll(&p, 1, static_cast<int>(left));
            if (n > 0) {
                return true;
            }
            if (n < 0 && errno != EINTR) {
                return false;
            }
        }
    };
    bool answered = false;
    bool reached = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), length) == 0 ||
        ((errno == EINPROGRESS || errno == EAGAIN) && waitFor(POLLOUT))) {
        reached = true;
        // The credentials byte, then the EXTERNAL mechanism with our uid in
        // hexadecimal ASCII: any bus answers "OK" or "REJECTED" at once.
        const QByteArray uid = QByteArray::number(static_cast<qulonglong>(::getuid())).toHex();
        const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
        if (::send(fd, hello.constData(), static_cast<std::size_t>(hello.size()), MSG_NOSIGNAL) ==
                hello.size() &&
            waitFor(POLLIN)) {
            char reply[64];
            answered = ::recv(fd, reply, sizeof reply, 0) > 0;
        }
    }
    ::close(fd);
    if (!answered && why != nullptr) {
        *why = reached ? QStringLiteral("does not answer within %1 ms").arg(timeoutMs)
                       : QStringLiteral("cannot be reached");
    }
    return answered;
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
    QString why;
    if (!BusAnswers(address, kBusAnswerMs, &why)) {
        if (error != nullptr) {
            *error = QStringLiteral("the %1 bus at %2 %3").arg(name, address, why);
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
    // Without the check for an empty folder, the socket looked for would be /bus in the root
    // folder.
    return runtime.isEmpty() ? QString() : SocketAddress(runtime + QStringLiteral("/bus"));
}

std::vector<std::string> SkipSilentBuses() {
    struct Bus {
        const char* name;
        const char* variable;
        QString address;
    };
    const Bus buses[] = {{"session", "DBUS_SESSION_BUS_ADDRESS", SessionBusAddress()},
                         {"system", "DBUS_SYSTEM_BUS_ADDRESS", SystemBusAddress()}};
    std::vector<std::string> lines;
    for (const Bus& bus : buses) {
        QString why;
        if (bus.address.isEmpty() || BusAnswers(bus.address, kBusAnswerMs, &why)) {
            continue;
        }
        qputenv(bus.variable, kSilentBus); // under Qt's lock of the environment
        lines.push_back(QStringLiteral("The %1 bus at %2 %3; the program runs without it.")
                            .arg(QLatin1String(bus.name), bus.address, why)
                            .toStdString());
    }
    return lines;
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
        // Marks the lock as gone, so that the destructor after an explicit Release does not close
        // a number that may by then belong to another file.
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
    // Zero stands for no inhibition; any other value must be given back in UnInhibit to end this
    // one.
    cookie_ = reply.value();
    return true;
}

void ScreenSaverInhibitor::Release() {
    if (cookie_ == 0) {
        return;
    }
    // Nobody is told of a failure here: the cookie is cleared in any case and the call is not
    // repeated.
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
