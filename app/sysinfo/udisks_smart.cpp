#include "udisks_smart.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace kt::sysinfo {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";

struct ConnectionCloser {
    void operator()(DBusConnection* c) const {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
struct MessageUnref {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// One time budget for all the calls of a question, so that several calls
// together wait no longer than one may.
class Budget {
public:
    explicit Budget(int ms)
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0))) {}
    // What is left in ms; 0 when the budget is spent.
    int Left() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end_ - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

private:
    std::chrono::steady_clock::time_point end_;
};

// org.freedesktop.DBus.Properties.Get on UDisks2; the reply, or null.
Message GetProperty(DBusConnection* bus, const std::string& path, const char* interface,
                    const char* property, const Budget& budget) {
    const int timeoutMs = budget.Left();
    if (timeoutMs <= 0) {
        return nullptr;
    }
    if (!dbus_validate_path(path.c_str(), nullptr)) {
        return nullptr;
    }
    Message call(dbus_message_new_method_call(kService, path.c_str(),
                                              "org.freedesktop.DBus.Properties", "Get"));
    if (!call) {
        return nullptr;
    }
    // A UDisks2 that is not running is not started for a fact in a report.
    dbus_message_set_auto_start(call.get(), FALSE);
    if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                  &property, DBUS_TYPE_INVALID)) {
        return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    Message reply(dbus_connection_send_with_reply_and_block(bus, call.get(), timeoutMs, &error));
    dbus_error_free(&error);
    return reply;
}

// The variant's content of a Get reply, when it has the given type.
bool VariantValue(DBusMessage* reply, int type, void* value) {
    DBusMessageIter args;
    DBusMessageIter variant;
    if (reply == nullptr || !dbus_message_iter_init(reply, &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT) {
        return false;
    }
    dbus_message_iter_recurse(&args, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != type) {
        return false;
    }
    dbus_message_iter_get_basic(&variant, value);
    return true;
}

std::optional<bool> BoolProperty(DBusConnection* bus, const std::string& path,
                                 const char* interface, const char* property,
                                 const Budget& budget) {
    const Message reply = GetProperty(bus, path, interface, property, budget);
    dbus_bool_t value = FALSE;
    if (!VariantValue(reply.get(), DBUS_TYPE_BOOLEAN, &value)) {
        return std::nullopt;
    }
    return value != FALSE;
}

} // namespace

std::optional<bool> UdisksSmartEnabled(const std::string& name, int timeoutMs) {
    // UDisks2 names its block objects after the kernel's device names, with
    // only letters, digits and underscores.
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                            std::string::npos) {
        return std::nullopt;
    }
    const Budget budget(timeoutMs);
    DBusError error;
    dbus_error_init(&error);
    // A private connection: the program's other D-Bus users keep theirs.
    Connection bus(dbus_bus_get_private(DBUS_BUS_SYSTEM, &error));
    dbus_error_free(&error);
    if (!bus) {
        return std::nullopt;
    }
    dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);

    const Message driveReply = GetProperty(bus.get(), "/org/freedesktop/UDisks2/block_devices/" + name,
                                           "org.freedesktop.UDisks2.Block", "Drive", budget);
    const char* drive = nullptr;
    if (!VariantValue(driveReply.get(), DBUS_TYPE_OBJECT_PATH, &drive) || drive == nullptr ||
        std::strcmp(drive, "/") == 0) {
        return std::nullopt;
    }
    const std::string drivePath = drive;
    if (name.rfind("nvme", 0) == 0) {
        // Any property of the controller interface shows it is there.
        const Message state = GetProperty(bus.get(), drivePath, "org.freedesktop.UDisks2.NVMe.Controller",
                                          "State", budget);
        const char* text = nullptr;
        if (VariantValue(state.get(), DBUS_TYPE_STRING, &text)) {
            return true;
        }
    }
    const char* ata = "org.freedesktop.UDisks2.Drive.Ata";
    const std::optional<bool> supported =
        BoolProperty(bus.get(), drivePath, ata, "SmartSupported", budget);
    if (!supported) {
        return std::nullopt;
    }
    if (!*supported) {
        return false;
    }
    return BoolProperty(bus.get(), drivePath, ata, "SmartEnabled", budget);
}

} // namespace kt::sysinfo
