// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: it serves
// fixed replies from memory, and on chosen paths misbehaves as a broken
// server would (a reply without end, a reply that stalls). Every connection
// is bounded in time and size, and Stop() ends them all.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kt::update::testing {

class LoopbackServer {
public:
    enum class Misbehave {
        Endless,  // 200 without a length, bytes until the client gives up
        Stall,    // 200 announcing 100000 bytes, sends 10, then nothing
        Redirect, // 302 to another path, with a page of its own
    };

    LoopbackServer();
    ~LoopbackServer();

    // Serves `body` at `path` ("/update/to.dat").
    void Serve(const std::string& path, std::string body);
    void Remove(const std::string& path);
    void MisbehaveAt(const std::string& path, Misbehave how);

    // "http://127.0.0.1:<port>".
    std::string BaseAddress() const;

    // The request paths received, in order.
    std::vector<std::string> Requests() const;

    // A port on 127.0.0.1 where nothing listens (bound once, then closed).
    static int UnusedPort();

private:
    void AcceptLoop();
    void Handle(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::map<std::string, std::string> files_;
    std::map<std::string, Misbehave> special_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace kt::update::testing
