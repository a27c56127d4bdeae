// GNOME's display-off timeout through GIO's GSettings.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstring>
#include <memory>

#include "power_scheme.h"

namespace wattplan {

namespace {

constexpr char kSchema[] = "org.gnome.desktop.session";
constexpr char kKey[] = "idle-delay";

// These deleters let unique_ptr hold one GLib reference each; every kind of object has its own
// unref function.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct UnrefSource {
    void operator()(GSettingsSchemaSource* s) const { g_settings_schema_source_unref(s); }
};
struct UnrefSchema {
    void operator()(GSettingsSchema* s) const { g_settings_schema_unref(s); }
};
struct UnrefVariant {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};

} // namespace

Timeouts GnomeDisplay(const Context& context) {
    std::unique_ptr<GSettingsSchemaSource, UnrefSource> source;
    if (context.root.empty()) {
        GSettingsSchemaSource* system = g_settings_schema_source_get_default();
        if (system != nullptr) {
            // The default source is only borrowed, so a reference is added for the deleter to give
            // back.
            source.reset(g_settings_schema_source_ref(system));
        }
    } else {
        const std::string dir = context.Path("/usr/share/glib-2.0/schemas");
        GError* error = nullptr;
        // A missing or unreadable schema folder gives a null source. That is handled below like no
        // GNOME at all, so the error text is dropped.
        source.reset(g_settings_schema_source_new_from_directory(dir.c_str(), nullptr, FALSE, &error));
        g_clear_error(&error);
    }
    if (!source) {
        return {};
    }
    // Without the schema GSettings would abort the program, so look first.
    std::unique_ptr<GSettingsSchema, UnrefSchema> schema(
        g_settings_schema_source_lookup(source.get(), kSchema, TRUE));
    // Reading a key that the schema lacks would abort as well, so the key is checked too.
    if (!schema || !g_settings_schema_has_key(schema.get(), kKey)) {
        return {};
    }

    std::unique_ptr<GSettingsBackend, Unref> backend;
    if (context.root.empty()) {
        // This call hands over a reference, unlike the default schema source, so none is added.
        backend.reset(g_settings_backend_get_default());
        // The memory backend stands in when no real one is installed; its
        // values are the schema's defaults, not what the desktop uses.
        if (!backend || std::strcmp(G_OBJECT_TYPE_NAME(backend.get()), "GMemorySettingsBackend") == 0) {
            return {};
        }
    } else {
        const std::string keyfile =
            context.Path(context.configHome + "/glib-2.0/settings/keyfile");
        // Under another root the value comes from that tree's keyfile. With "/" as the root path,
        // the group is named after the schema's path, without the outer slashes.
        backend.reset(g_keyfile_settings_backend_new(keyfile.c_str(), "/", nullptr));
    }

    std::unique_ptr<GSettings, Unref> settings(g_settings_new_full(schema.get(), backend.get(), nullptr));
    // A key that the user never set gives the schema's default.
    std::unique_ptr<GVariant, UnrefVariant> value(g_settings_get_value(settings.get(), kKey));
    Timeout seconds;
    // A signed value is taken only from 0 up, since -1 would turn into 4294967295 in the cast.
    // Other types leave seconds as it was constructed.
    if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
        seconds = g_variant_get_uint32(value.get());
    } else if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32) &&
               g_variant_get_int32(value.get()) >= 0) {
        seconds = static_cast<std::uint32_t>(g_variant_get_int32(value.get()));
    }
    return {seconds, seconds};
}

} // namespace wattplan
