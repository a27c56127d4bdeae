// One HTTP download, read in pieces as the updater's progress counter wants
// them. Every transfer is bounded: in size (the announced length, else the
// caller's cap), in connect time, in time without progress and in total time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

typedef void CURL;
typedef void CURLM;

namespace kt::update {

struct DownloadLimits {
    std::uint64_t maxBytes = 64ull << 20;
    std::chrono::milliseconds connect{15000};
    // A transfer that moves no byte for this long is cut off.
    std::chrono::milliseconds stall{30000};
    std::chrono::milliseconds total{std::chrono::minutes(10)};
};

class HttpDownload {
public:
    HttpDownload(const std::string& url, const DownloadLimits& limits);
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // Connects and waits for the head of the reply. False on any failure,
    // an HTTP error status included.
    bool Open();

    // The length the server announced, 0 when it announced none.
    std::uint64_t Available() const { return available_; }

    // Fills up to `max` bytes: exactly `max` unless the transfer ends first.
    // Returns the count, 0 at the end, -1 on a failure.
    long Read(char* buffer, std::size_t max);

    // Reads the rest whole into `out`. False on a failure or when the rest
    // exceeds the limits' maxBytes.
    bool ReadAll(std::string& out);

    // The HTTP status of the reply, 0 when none arrived.
    long HttpStatus() const;

    // What failed, for the log and tests.
    const std::string& Error() const { return error_; }

private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    // Runs the transfer until `enough` holds or it ends; false on failure.
    template <class Pred> bool Pump(Pred enough);

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    DownloadLimits limits_;
    std::string buffer_;
    std::size_t taken_ = 0;
    std::uint64_t received_ = 0;
    std::uint64_t available_ = 0;
    bool headDone_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool tooLarge_ = false;
    std::string error_;
};

} // namespace kt::update
