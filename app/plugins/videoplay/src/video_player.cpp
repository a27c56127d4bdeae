/*
 * Plays a clip in a loop through a GStreamer playbin whose video ends in an appsink. Frames arrive
 * on a GStreamer thread, wait in a one-frame slot guarded by mutex_, and are handed to the sink
 * callback by a call queued to context_'s thread. Bus messages take the same route, so pipelines
 * are looped, replaced and torn down there. The first error under a hardware decoder rebuilds the
 * pipeline with a software one; a later error ends playback.
 */
#include "video_player.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <QMetaObject>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "gst_registry.h"

namespace videoplay {

// The C callbacks GStreamer calls with the player as user data. They may run on its streaming
// threads, so they touch shared state under mutex_ or queue work to context_.
struct PlayerCallbacks {
    static GstFlowReturn NewSample(GstAppSink* sink, gpointer data) {
        auto* self = static_cast<VideoPlayer*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (sample == nullptr) {
            return GST_FLOW_EOS;
        }
        GstVideoInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstVideoFrame frame;
        // A sample whose caps or buffer cannot be read is skipped, and the flow result stays OK so
        // that one bad frame does not stop the stream.
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
            gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            // BGRx in memory is what QImage calls RGB32 on a little-endian
            // machine; the copy lets GStreamer have its buffer back at once.
            const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                              GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                              GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
            // The view only borrows the mapped plane, so the copy has to be made before the unmap
            // below.
            self->OnSample(view.copy());
            gst_video_frame_unmap(&frame);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    static void ElementSetup(GstElement*, GstElement* element, gpointer data) {
        auto* self = static_cast<VideoPlayer*>(data);
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory == nullptr) {
            return;
        }
        const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
        const std::string k = klass != nullptr ? klass : "";
        // The class metadata is a path such as "Codec/Decoder/Video/Hardware", so both words are
        // searched for separately. This excludes audio decoders and video filters.
        if (k.find("Decoder") != std::string::npos && k.find("Video") != std::string::npos) {
            std::lock_guard lock(self->mutex_);
            self->decoderUsed_ = GST_OBJECT_NAME(factory);
            // If several video decoders are set up, the last one wins. The player holds its own
            // reference, so ReadFacts can still query the element later.
            if (self->decoderElement_ != nullptr) {
                gst_object_unref(self->decoderElement_);
            }
            self->decoderElement_ = GST_ELEMENT(gst_object_ref(element));
        }
    }

    // Runs on whichever thread posted the message. The three kinds that matter are passed on to
    // context_'s thread; nothing is left queued on the bus, so no GLib main loop has to watch it.
    static GstBusSyncReply BusSync(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<VideoPlayer*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_ERROR:
        case GST_MESSAGE_ASYNC_DONE:
            gst_message_ref(message);
            QMetaObject::invokeMethod(
                &self->context_,
                [self, message, pipeline = self->pipelines_.load()] {
                    // A pipeline torn down by a fall-back may leave messages
                    // on their way (the error that follows the decoder's
                    // own); they must not stop the pipeline that replaced it.
                    if (pipeline == self->pipelines_.load()) {
                        self->OnMessage(message);
                    }
                    gst_message_unref(message);
                },
                Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return GST_BUS_DROP;
    }
};

VideoPlayer::VideoPlayer(std::string clipPath, std::string codec, QSize frameSize, FrameSink sink,
                         Log log, Fact fact)
    : clip_(std::move(clipPath)), codec_(std::move(codec)), size_(frameSize),
      sink_(std::move(sink)), log_(std::move(log)), fact_(std::move(fact)) {}

// The callbacks hold a raw pointer to this object, so the pipeline has to stop before the members
// go.
VideoPlayer::~VideoPlayer() {
    Stop();
}

bool VideoPlayer::Start(std::string* error) {
    GError* initError = nullptr;
    if (!gst_init_check(nullptr, nullptr, &initError)) {
        *error = std::string("GStreamer cannot start: ") +
                 (initError != nullptr ? initError->message : "unknown error");
        g_clear_error(&initError);
        return false;
    }
    std::error_code ec;
    // With the error_code form, a path that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::is_regular_file(clip_, ec)) {
        *error = "the clip " + clip_ + " is missing";
        return false;
    }
    return Build(true, {}, error);
}

// Expects no pipeline to be in place: Start calls it first, and the fall-back calls it after
// Teardown. Failures after playbin has been made go through Teardown, so a false return leaves no
// pipeline behind.
bool VideoPlayer::Build(bool allowHardware, const std::string& whyNotHardware,
                        std::string* error) {
    choice_ = ChooseDecoder(GstElementRegistry(), codec_, allowHardware, whyNotHardware);
    if (choice_.element.empty()) {
        *error = "no " + codec_ + " decoder is installed";
        return false;
    }
    // The ranks must be set before the pipeline starts, because playbin consults them when it
    // plugs a decoder for the stream.
    ApplyDecoderChoice(choice_);

    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (pipeline_ == nullptr) {
        *error = "GStreamer's playbin is missing";
        return false;
    }
    // Scaled by GStreamer to the window, letterboxed, as a player would.
    const std::string sinkText =
        "videoconvert ! videoscale ! video/x-raw,format=BGRx,width=" +
        std::to_string(std::max(2, size_.width())) + ",height=" +
        std::to_string(std::max(2, size_.height())) + ",pixel-aspect-ratio=1/1 ! appsink name=frames";
    GError* parseError = nullptr;
    GstElement* videoSink = gst_parse_bin_from_description(sinkText.c_str(), TRUE, &parseError);
    if (videoSink == nullptr) {
        *error = std::string("the video sink cannot be made: ") +
                 (parseError != nullptr ? parseError->message : "unknown error");
        g_clear_error(&parseError);
        Teardown();
        return false;
    }
    // Returns a reference of its own, which Teardown releases separately from the pipeline's.
    appsink_ = gst_bin_get_by_name(GST_BIN(videoSink), "frames");
    // A frame later than 20 ms is dropped, and counted so, as a video
    // window's sink does.
    g_object_set(appsink_, "sync", TRUE, "qos", TRUE, "max-lateness", gint64(20 * GST_MSECOND),
                 "max-buffers", 2u, "drop", TRUE, nullptr);
    // Callbacks and signal handlers are attached before the state change below, since elements are
    // created and frames may flow as soon as it begins.
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &PlayerCallbacks::NewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink_), &callbacks, this, nullptr);

    gchar* uri = gst_filename_to_uri(clip_.c_str(), nullptr);
    constexpr guint kVideoOnly = 0x1; // GST_PLAY_FLAG_VIDEO
    g_object_set(pipeline_, "uri", uri, "video-sink", videoSink, "flags", kVideoOnly, nullptr);
    g_free(uri);
    g_signal_connect(pipeline_, "element-setup", G_CALLBACK(&PlayerCallbacks::ElementSetup), this);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, &PlayerCallbacks::BusSync, this, nullptr);
    gst_object_unref(bus);

    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = "the clip cannot be played";
        Teardown();
        return false;
    }
    return true;
}

// Works on a partly built pipeline and when called twice, as each pointer is checked and then
// cleared.
void VideoPlayer::Teardown() {
    if (pipeline_ != nullptr) {
        // Must come before the appsink is released, since its count goes with it. If the first
        // pipeline dropped 12 frames and its replacement 3, SinkDropped gives 15.
        droppedBefore_ = SinkDropped();
        // Joins GStreamer's threads, so no callback runs after this.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        ++pipelines_; // what it posted before is old news now
    }
    if (appsink_ != nullptr) {
        gst_object_unref(appsink_);
        appsink_ = nullptr;
    }
    if (pipeline_ != nullptr) {
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    // Taken only after the threads have been joined: a streaming thread may be waiting for this
    // mutex in OnSample, and holding it during the state change could deadlock.
    std::lock_guard lock(mutex_);
    if (decoderElement_ != nullptr) {
        gst_object_unref(decoderElement_);
        decoderElement_ = nullptr;
    }
    // A TakeFrame call still queued then finds the slot empty and returns without showing a frame
    // of the old pipeline.
    hasPending_ = false;
    pending_ = QImage();
}

void VideoPlayer::Stop() {
    Teardown();
}

std::string VideoPlayer::DecoderUsed() const {
    std::lock_guard lock(mutex_);
    return decoderUsed_;
}

// Adds the live sink's own count to what earlier pipelines left in droppedBefore_; without a sink
// only the latter remains.
std::uint64_t VideoPlayer::SinkDropped() const {
    if (appsink_ == nullptr) {
        return droppedBefore_;
    }
    GstStructure* stats = nullptr;
    g_object_get(appsink_, "stats", &stats, nullptr);
    guint64 dropped = 0;
    if (stats != nullptr) {
        gst_structure_get_uint64(stats, "dropped", &dropped);
        gst_structure_free(stats);
    }
    return droppedBefore_ + dropped;
}

// Runs on context_'s thread through the call BusSync queued, so it may tear down the pipeline,
// which a streaming thread could not do while being joined.
void VideoPlayer::OnMessage(GstMessage* message) {
    if (pipeline_ == nullptr || GST_MESSAGE_SRC(message) == nullptr) {
        return;
    }
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // The loop: back to the first frame without a gap in the window.
        ++loops_;
        // The seek leaves the pipeline in the playing state; the flush clears the end-of-stream
        // condition so that data flows again from time 0.
        gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
        break;
    case GST_MESSAGE_ASYNC_DONE:
        // Each flushing seek ends in another ASYNC_DONE, so without factsKnown_ the facts would be
        // repeated on every loop. Only the pipeline's own message tells that the whole of it is
        // ready and the decoder's caps can be read.
        if (!factsKnown_ && GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_)) {
            ReadFacts();
        }
        break;
    case GST_MESSAGE_ERROR: {
        GError* err = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &err, &debug);
        const std::string what = err != nullptr ? err->message : "unknown error";
        g_clear_error(&err);
        g_free(debug);
        // fellBack_ limits this to one attempt: an error from the software pipeline goes to the
        // plain stop below.
        if (choice_.hardware && !fellBack_) {
            fellBack_ = true;
            // Composed before Build overwrites choice_. It is also passed on as the reason for
            // software, so it ends up in the note that ReadFacts appends to the decoder fact.
            const std::string why = "the hardware decoder " + choice_.element + " failed (" + what + ")";
            log_(why + "; falling back to software decoding");
            // The decoder said before was the one that failed: the software
            // one's facts are read and said anew once it plays.
            factsKnown_ = false;
            Teardown();
            std::string error;
            if (!Build(false, why, &error)) {
                log_("playback stopped: " + error);
            }
            return;
        }
        log_("playback stopped: " + what);
        Teardown();
        break;
    }
    default:
        break;
    }
}

// Reads what the running decoder negotiated rather than what was asked for, then reports two
// facts. Values that cannot be read keep what facts_ already held.
void VideoPlayer::ReadFacts() {
    GstElement* decoder = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (decoderElement_ != nullptr) {
            // An extra reference is taken under the lock and the pads are queried outside it, so
            // ElementSetup can replace the element meanwhile without freeing this one.
            decoder = GST_ELEMENT(gst_object_ref(decoderElement_));
        }
    }
    if (decoder != nullptr) {
        if (GstPad* in = gst_element_get_static_pad(decoder, "sink")) {
            if (GstCaps* caps = gst_pad_get_current_caps(in)) {
                gchar* description = gst_pb_utils_get_codec_description(caps);
                facts_.codec = description != nullptr ? description : "";
                g_free(description);
                gst_caps_unref(caps);
            }
            gst_object_unref(in);
        }
        if (GstPad* out = gst_element_get_static_pad(decoder, "src")) {
            if (GstCaps* caps = gst_pad_get_current_caps(out)) {
                GstVideoInfo info;
                if (gst_video_info_from_caps(&info, caps)) {
                    facts_.width = GST_VIDEO_INFO_WIDTH(&info);
                    facts_.height = GST_VIDEO_INFO_HEIGHT(&info);
                    // A zero denominator would make the division meaningless, so the frame rate is
                    // then left as it was.
                    if (GST_VIDEO_INFO_FPS_D(&info) != 0) {
                        facts_.framesPerSecond = double(GST_VIDEO_INFO_FPS_N(&info)) /
                                                 double(GST_VIDEO_INFO_FPS_D(&info));
                    }
                }
                gst_caps_unref(caps);
            }
            gst_object_unref(out);
        }
        gst_object_unref(decoder);
    }
    gint64 duration = 0;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(clip_, ec);
    if (!ec && gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) && duration > 0) {
        // An average over the whole file, container and other streams included: 15,000,000 bytes
        // lasting 60 s give 120,000,000 bits / 60 / 1e6 = 2.0 Mbit/s.
        facts_.bitrateMbps = double(bytes) * 8.0 / (double(duration) / double(GST_SECOND)) / 1e6;
    }
    factsKnown_ = true;

    const std::string used = DecoderUsed();
    bool hardware = false;
    // Judged by the element that was really plugged in, not by choice_.hardware, so the fact stays
    // right if playbin used another decoder. The note is added only when that element is not a
    // listed hardware one.
    for (const std::string& name : HardwareDecoders(codec_)) {
        hardware = hardware || name == used;
    }
    std::string decoderText = used.empty() ? std::string("unknown")
                                           : (hardware ? "hardware VA-API " : "software ") + codec_ +
                                                 " (" + used + ")";
    if (!hardware && !choice_.note.empty()) {
        decoderText += "; " + choice_.note;
    }
    fact_("video decoder", decoderText);
    // snprintf cuts a longer text at 159 characters and still terminates it.
    char clip[160];
    (void)std::snprintf(clip, sizeof clip, "%s, %dx%d, %.3g frames/s, %.1f Mbit/s",
                        facts_.codec.empty() ? codec_.c_str() : facts_.codec.c_str(), facts_.width,
                        facts_.height, facts_.framesPerSecond, facts_.bitrateMbps);
    fact_("clip", clip);
}

// Called on a streaming thread. Only a frame that finds the slot empty queues a TakeFrame, so a
// slow window does not build up a backlog. If frames 1, 2 and 3 arrive before that call runs,
// superseded_ grows by 2 and only frame 3 is shown.
void VideoPlayer::OnSample(QImage frame) {
    ++delivered_;
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        if (hasPending_) {
            ++superseded_; // the window has not taken the previous one yet
        } else {
            post = true;
        }
        pending_ = std::move(frame);
        hasPending_ = true;
    }
    if (post) {
        QMetaObject::invokeMethod(&context_, [this] { TakeFrame(); }, Qt::QueuedConnection);
    }
}

// Empties the slot under the lock but calls the sink outside it, so painting does not hold up the
// streaming thread. A frame arriving during the sink call finds the slot free and queues the next
// call.
void VideoPlayer::TakeFrame() {
    QImage frame;
    {
        std::lock_guard lock(mutex_);
        if (!hasPending_) {
            return;
        }
        frame = std::move(pending_);
        pending_ = QImage();
        hasPending_ = false;
    }
    if (sink_) {
        sink_(frame);
    }
}

} // namespace videoplay
