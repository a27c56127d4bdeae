// A region that ends exactly where an inaccessible page begins, so that a
// kernel touching one byte past its end crashes the test, and whose slack
// in front is filled with a known byte to show a write before its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

class GuardedRegion {
public:
    static constexpr std::uint8_t kSlackByte = 0xA5;

    explicit GuardedRegion(std::size_t bytes) : bytes_(bytes) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        data_pages_ = (bytes + page - 1) / page * page + page; // at least one page of slack
        mapping_bytes_ = data_pages_ + page;
        void* m = mmap(nullptr, mapping_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        if (m == MAP_FAILED) {
            return;
        }
        mapping_ = static_cast<std::uint8_t*>(m);
        mprotect(mapping_ + data_pages_, page, PROT_NONE);
        std::memset(mapping_, kSlackByte, data_pages_);
        start_ = mapping_ + data_pages_ - bytes;
    }
    ~GuardedRegion() {
        if (mapping_ != nullptr) {
            munmap(mapping_, mapping_bytes_);
        }
    }
    GuardedRegion(const GuardedRegion&) = delete;
    GuardedRegion& operator=(const GuardedRegion&) = delete;

    bool ok() const { return mapping_ != nullptr; }
    std::uint8_t* data() const { return start_; }
    std::size_t size() const { return bytes_; }

    // True when no byte in front of the region has changed.
    bool SlackIntact() const {
        for (const std::uint8_t* p = mapping_; p < start_; ++p) {
            if (*p != kSlackByte) {
                return false;
            }
        }
        return true;
    }

private:
    std::size_t bytes_;
    std::size_t data_pages_ = 0;
    std::size_t mapping_bytes_ = 0;
    std::uint8_t* mapping_ = nullptr;
    std::uint8_t* start_ = nullptr;
};
