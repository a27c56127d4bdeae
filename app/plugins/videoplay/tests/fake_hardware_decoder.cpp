/*
 * Registers a GStreamer element that accepts compressed video and then reports a decode error on
 * the first buffer. The constructor makes the GObject type, leaves name and type in two file
 * globals and registers a static plug-in, whose init function reads them back. GStreamer later
 * runs ClassInit and InstanceInit when the element is first used, and Chain when data arrives. The
 * destructor removes the plug-in, while the type stays for reuse.
 */
#include "fake_hardware_decoder.h"

#include <gst/gst.h>

namespace videoplay::testing {
namespace {

struct FakeDecoder {
    // Must stay first: GObject treats a pointer to the instance as a pointer to its parent, and
    // InstanceInit casts on that basis.
    GstElement parent;
    GstPad* sink;
    GstPad* src;
};

struct FakeDecoderClass {
    GstElementClass parent_class;
};

// The pad hands over ownership of the buffer, so it is released here before failing. The element
// error goes to the pipeline's bus as a message; the return value stops the upstream flow.
GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(parent, STREAM, DECODE, ("the device refused the stream"), (nullptr));
    return GST_FLOW_ERROR;
}

// Accepts the caps without forwarding them, since the default handler would send the compressed
// format on through the raw video source pad. Other events take the default path.
gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        gst_event_unref(event); // taken; nothing is ever decoded
        return TRUE;
    }
    return gst_pad_event_default(pad, parent, event);
}

void AddTemplate(GstElementClass* element, const char* name, GstPadDirection direction,
                 const char* capsText) {
    GstCaps* caps = gst_caps_from_string(capsText);
    gst_element_class_add_pad_template(
        element, gst_pad_template_new(name, direction, GST_PAD_ALWAYS, caps));
    // The template holds its own reference to the caps, so ours is dropped.
    gst_caps_unref(caps);
}

// GObject calls these with its own untyped signatures. The class data is
// the caps text the decoder takes: one type per decoder name.
void ClassInit(gpointer klass, gpointer caps) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    AddTemplate(element, "sink", GST_PAD_SINK, static_cast<const char*>(caps));
    AddTemplate(element, "src", GST_PAD_SRC, "video/x-raw");
    gst_element_class_set_static_metadata(element, "Failing hardware decoder",
                                          "Codec/Decoder/Video/Hardware",
                                          "Fails on the first frame", "KTPro tests");
}

void InstanceInit(GTypeInstance* instance, gpointer klass) {
    auto* self = reinterpret_cast<FakeDecoder*>(instance);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    self->sink =
        gst_pad_new_from_template(gst_element_class_get_pad_template(element, "sink"), "sink");
    gst_pad_set_chain_function(self->sink, Chain);
    gst_pad_set_event_function(self->sink, SinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    self->src = gst_pad_new_from_template(gst_element_class_get_pad_template(element, "src"), "src");
    gst_element_add_pad(GST_ELEMENT(self), self->src);
}

// The type of the decoder `name` that takes `caps`, made once per name.
GType FakeDecoderType(const std::string& name, const std::string& caps) {
    const std::string typeName = "KtFakeHardware_" + name;
    // GObject cannot register a type name twice or unregister a static type. A second decoder of
    // the same name therefore keeps the caps of the first.
    if (const GType known = g_type_from_name(typeName.c_str())) {
        return known;
    }
    GTypeInfo info{};
    info.class_size = sizeof(FakeDecoderClass);
    info.class_init = ClassInit;
    info.class_data = g_strdup(caps.c_str()); // the class lives as long as the process
    info.instance_size = sizeof(FakeDecoder);
    info.instance_init = InstanceInit;
    return g_type_register_static(GST_TYPE_ELEMENT, typeName.c_str(), &info, GTypeFlags(0));
}

// The plug-in init callback has no user data argument, so the constructor must set both before
// registering.
std::string g_name;
GType g_type = 0;

gboolean PluginInit(GstPlugin* plugin) {
    return gst_element_register(plugin, g_name.c_str(), GST_RANK_PRIMARY, g_type);
}

std::string PluginName(const std::string& element) {
    return "ktfake" + element;
}

} // namespace

FakeHardwareDecoder::FakeHardwareDecoder(const std::string& name, const std::string& caps)
    : name_(name) {
    gst_init(nullptr, nullptr);
    g_name = name;
    g_type = FakeDecoderType(name, caps);
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, PluginName(name).c_str(),
                               "A failing hardware decoder for the tests", PluginInit, "1.0",
                               "LGPL", "ktpro", "ktpro", "https://ktpro.org");
}

FakeHardwareDecoder::~FakeHardwareDecoder() {
    GstRegistry* registry = gst_registry_get();
    if (GstPlugin* plugin = gst_registry_find_plugin(registry, PluginName(name_).c_str())) {
        // Removal drops the registry's reference; the lookup returned another, released next.
        gst_registry_remove_plugin(registry, plugin);
        gst_object_unref(plugin);
    }
}

} // namespace videoplay::testing
