#include "fake_hardware_decoder.h"

#include <gst/gst.h>

namespace videoplay::testing {
namespace {

constexpr const char* kPluginName = "ktfakehardware";

struct FakeDecoder {
    GstElement parent;
    GstPad* sink;
    GstPad* src;
};

struct FakeDecoderClass {
    GstElementClass parent_class;
};

GType FakeDecoderType();

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-h264"));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(parent, STREAM, DECODE, ("the device refused the stream"), (nullptr));
    return GST_FLOW_ERROR;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        gst_event_unref(event); // taken; nothing is ever decoded
        return TRUE;
    }
    return gst_pad_event_default(pad, parent, event);
}

void FakeDecoderInit(FakeDecoder* self) {
    self->sink = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sink, Chain);
    gst_pad_set_event_function(self->sink, SinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    self->src = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_element_add_pad(GST_ELEMENT(self), self->src);
}

void FakeDecoderClassInit(FakeDecoderClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "Failing hardware H.264 decoder",
                                          "Codec/Decoder/Video/Hardware",
                                          "Fails on the first frame", "KTPro tests");
}

// GObject calls these with its own untyped signatures.
void ClassInit(gpointer klass, gpointer) {
    FakeDecoderClassInit(static_cast<FakeDecoderClass*>(klass));
}
void InstanceInit(GTypeInstance* instance, gpointer) {
    FakeDecoderInit(reinterpret_cast<FakeDecoder*>(instance));
}

GType FakeDecoderType() {
    static GType type = g_type_register_static_simple(
        GST_TYPE_ELEMENT, "KtFakeHardwareDecoder", sizeof(FakeDecoderClass), ClassInit,
        sizeof(FakeDecoder), InstanceInit, GTypeFlags(0));
    return type;
}

std::string g_name;

gboolean PluginInit(GstPlugin* plugin) {
    return gst_element_register(plugin, g_name.c_str(), GST_RANK_PRIMARY, FakeDecoderType());
}

} // namespace

FakeHardwareDecoder::FakeHardwareDecoder(const std::string& name) {
    gst_init(nullptr, nullptr);
    g_name = name;
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, kPluginName,
                               "A failing hardware decoder for the tests", PluginInit, "1.0",
                               "LGPL", "ktpro", "ktpro", "https://ktpro.org");
}

FakeHardwareDecoder::~FakeHardwareDecoder() {
    GstRegistry* registry = gst_registry_get();
    if (GstPlugin* plugin = gst_registry_find_plugin(registry, kPluginName)) {
        gst_registry_remove_plugin(registry, plugin);
        gst_object_unref(plugin);
    }
}

} // namespace videoplay::testing
