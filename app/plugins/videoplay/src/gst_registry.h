// The decoder choice applied to GStreamer's own registry.
#pragma once

#include "decoder_choice.h"

namespace videoplay {

// GStreamer's registry of element factories.
class GstElementRegistry final : public ElementRegistry {
public:
    bool Has(std::string_view factory) const override;
};

// Ranks the chosen decoder above every other and takes the rest of the
// codec's candidates out of autoplugging, so that playbin builds its
// pipeline with the chosen one. The ranks last for the process.
void ApplyDecoderChoice(const DecoderChoice& choice);

} // namespace videoplay
