/*
 * Runs one curl transfer on the calling thread, driven through the multi interface so that the
 * caller can stop and resume it. Open, Read and ReadAll all call Pump, which lets curl work until
 * a condition holds or the transfer ends. Meanwhile OnHeader and OnBody record progress and append
 * the body to buffer_, from which the readers take bytes. Call Open first: it checks the status
 * and sets the announced length. Once failed_ is set, it stays set and later reads fail too.
 */
#include "http_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kt::update {
namespace {

// curl_global_init has to run before the handles are made; call_once keeps it to one run even when
// several downloads start at once.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Rounds up to whole seconds, with a minimum of 1, because curl takes 0 as "no low-speed check".
// For example, 1500 ms gives (1500 + 999) / 1000 = 2.
long Seconds(std::chrono::milliseconds ms) {
    return static_cast<long>(std::max<std::int64_t>(1, (ms.count() + 999) / 1000));
}

} // namespace

HttpDownload::HttpDownload(const std::string& url, const DownloadLimits& limits) : limits_(limits) {
    GlobalInit();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (easy_ == nullptr || multi_ == nullptr) {
        failed_ = true;
        error_ = "cannot start a download";
        return;
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, "KTupdate");
    // Only web addresses; a redirect could lead anywhere, so none is followed.
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    // Makes a status of 400 or more fail the transfer itself. Redirects still pass as success here
    // and are refused by the range check in Open.
    curl_easy_setopt(easy_, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, Seconds(limits.stall));
    curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpDownload::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpDownload::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_multi_add_handle(multi_, easy_);
}

HttpDownload::~HttpDownload() {
    if (multi_ != nullptr && easy_ != nullptr) {
        // curl wants the easy handle detached from the multi handle before either is cleaned up.
        curl_multi_remove_handle(multi_, easy_);
    }
    if (easy_ != nullptr) {
        curl_easy_cleanup(easy_);
    }
    if (multi_ != nullptr) {
        curl_multi_cleanup(multi_);
    }
}

std::size_t HttpDownload::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* d = static_cast<HttpDownload*>(self);
    const std::size_t n = size * count;
    d->headDone_ = true;
    d->received_ += n;
    // The announced length is enforced by the HTTP framing; a reply without
    // one is cut off at the cap.
    if (d->received_ > d->limits_.maxBytes) {
        // Returning fewer bytes than were given makes curl abort with a write error. The flag lets
        // Pump report the real cause instead.
        d->tooLarge_ = true;
        return 0;
    }
    d->buffer_.append(data, n);
    return n;
}

std::size_t HttpDownload::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* d = static_cast<HttpDownload*>(self);
    const std::size_t n = size * count;
    // A line holding nothing but its line ending closes the head. curl passes header lines one at
    // a time with their endings included.
    const bool blankLine =
        (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
    if (blankLine) {
        long status = 0;
        curl_easy_getinfo(d->easy_, CURLINFO_RESPONSE_CODE, &status);
        // An interim reply (100 Continue) is followed by the real head.
        if (status >= 200) {
            d->headDone_ = true;
        }
    }
    return n;
}

// Leaves at once when the condition already holds, so buffered bytes are served without touching
// the network. A finished transfer without an error still returns true, and callers must then
// expect less data than they asked for.
template <class Pred> bool HttpDownload::Pump(Pred enough) {
    while (!failed_ && !finished_ && !enough()) {
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            failed_ = true;
            error_ = "transfer failed";
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg != CURLMSG_DONE) {
                continue;
            }
            finished_ = true;
            if (msg->data.result != CURLE_OK) {
                failed_ = true;
                error_ =
                    tooLarge_ ? "reply larger than allowed" : curl_easy_strerror(msg->data.result);
            }
        }
        if (finished_ || failed_ || enough()) {
            break;
        }
        // curl's own timeouts bound the whole loop; the wait only saves
        // spinning while the socket is quiet.
        curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
    return !failed_;
}

bool HttpDownload::Open() {
    if (!Pump([this] { return headDone_; })) {
        return false;
    }
    // Only a plain success carries the file; a redirect's page is not it.
    if (const long status = HttpStatus(); status < 200 || status >= 300) {
        failed_ = true;
        error_ = "HTTP status " + std::to_string(status);
        return false;
    }
    curl_off_t length = -1;
    // curl reports -1 for an unknown length, which becomes 0 below.
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    available_ = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    return true;
}

long HttpDownload::Read(char* buffer, std::size_t max) {
    if (!Pump([this, max] { return buffer_.size() - taken_ >= max; })) {
        return -1;
    }
    // Smaller than max only when the transfer has ended; once the buffer is empty this gives 0,
    // the end mark.
    const std::size_t n = std::min(max, buffer_.size() - taken_);
    std::memcpy(buffer, buffer_.data() + taken_, n);
    taken_ += n;
    if (taken_ == buffer_.size()) {
        buffer_.clear();
        taken_ = 0;
    } else if (taken_ > (64u << 10)) {
        // Dropping the consumed front moves the remaining bytes, so it waits until more than 64
        // KiB has been taken instead of happening on each small read.
        buffer_.erase(0, taken_);
        taken_ = 0;
    }
    return static_cast<long>(n);
}

bool HttpDownload::ReadAll(std::string& out) {
    // A condition that is never met runs the transfer to its end. What earlier Read calls took is
    // not returned again.
    if (!Pump([] { return false; })) {
        return false;
    }
    out.assign(buffer_, taken_, std::string::npos);
    buffer_.clear();
    taken_ = 0;
    return true;
}

long HttpDownload::HttpStatus() const {
    long status = 0;
    if (easy_ != nullptr) {
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    }
    return status;
}

} // namespace kt::update
