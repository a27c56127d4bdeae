/*
 * Answers presence queries from GStreamer's registry and writes a decoder choice into it as ranks;
 * GStreamer must be initialised before either is used.
 */
#include "gst_registry.h"

#include <gst/gst.h>

#include <string>

namespace videoplay {

bool GstElementRegistry::Has(std::string_view factory) const {
    GstElementFactory* f = gst_element_factory_find(std::string(factory).c_str());
    if (f == nullptr) {
        return false;
    }
    gst_object_unref(f);
    return true;
}

void ApplyDecoderChoice(const DecoderChoice& choice) {
    for (const std::string& name : choice.candidates) {
        GstPluginFeature* feature = GST_PLUGIN_FEATURE(gst_element_factory_find(name.c_str()));
        if (feature == nullptr) {
            continue;
        }
        // GST_RANK_PRIMARY is 256, so the chosen element gets 356; GST_RANK_NONE keeps the others
        // from being picked automatically.
        gst_plugin_feature_set_rank(feature, name == choice.element ? GST_RANK_PRIMARY + 100
                                                                    : GST_RANK_NONE);
        gst_object_unref(feature);
    }
}

} // namespace videoplay
