#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace kt::update::testing {
namespace {

using Clock = std::chrono::steady_clock;

// No connection lives longer than this, whatever the client does.
constexpr auto kConnectionLife = std::chrono::seconds(30);
constexpr std::size_t kEndlessCap = 1u << 30;

// send() may take only part of the data, so the loop goes on from what was accepted. MSG_NOSIGNAL
// turns a client that hung up into a false result; without it SIGPIPE would end the test program.
bool SendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

} // namespace

LoopbackServer::LoopbackServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    // Binding to port 0 lets the kernel pick a free port; getsockname then tells which one it was.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    stop_ = true;
    // The acceptor goes first: it alone adds to connections_, so once it has ended the vector can
    // be walked without a lock. The listening socket is closed last, when no thread polls it.
    acceptor_.join();
    for (std::thread& t : connections_) {
        t.join();
    }
    ::close(listenFd_);
}

std::string LoopbackServer::BaseAddress() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::Serve(const std::string& path, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = std::move(body);
}

void LoopbackServer::Remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(path);
}

// A path set here misbehaves even if Serve() also gave it a body, as Handle() looks in special_
// first. Remove() does not undo it.
void LoopbackServer::MisbehaveAt(const std::string& path, Misbehave how) {
    std::lock_guard<std::mutex> lock(mutex_);
    special_[path] = how;
}

std::vector<std::string> LoopbackServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int LoopbackServer::UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    // Port 0 would let a test of a refused connection pass for the wrong reason.
    const bool named = fd >= 0 &&
                       ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!named) {
        throw std::runtime_error("no free loopback port");
    }
    return ntohs(addr.sin_port);
}

void LoopbackServer::AcceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms limit lets the loop see stop_; a plain blocking accept would leave the
        // destructor waiting in join() while no client comes.
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            connections_.emplace_back([this, fd] {
                Handle(fd);
                ::close(fd);
            });
        }
    }
}

void LoopbackServer::Handle(int fd) {
    const auto deadline = Clock::now() + kConnectionLife;
    std::string request;
    char buf[2048];
    // The size is tested before each read, so a request can reach 16383 + 2048 = 18431 bytes. One
    // that hits the limit without a blank line is still parsed below.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        if (stop_ || Clock::now() > deadline) {
            return;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        request.append(buf, static_cast<std::size_t>(n));
    }
    // "GET <path> HTTP/1.1"
    const std::size_t a = request.find(' ');
    const std::size_t b = a == std::string::npos ? a : request.find(' ', a + 1);
    if (b == std::string::npos) {
        return;
    }
    // For "GET /a HTTP/1.1", a is 3 and b is 6, so the path is the 2 characters from index 4.
    // Escapes are not decoded, and a query stays part of it.
    const std::string path = request.substr(a + 1, b - a - 1);
    std::optional<Misbehave> special;
    std::optional<std::string> body;
    {
        // The path is logged before any reply goes out, so a client that has its answer will find
        // it in Requests(). The body is copied so that sending needs no lock.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(path);
        if (auto it = special_.find(path); it != special_.end()) {
            special = it->second;
        } else if (auto f = files_.find(path); f != files_.end()) {
            body = f->second;
        }
    }

    if (special) {
        if (*special == Misbehave::Endless) {
            if (!SendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) {
                return;
            }
            const std::string chunk(16384, 'x');
            for (std::size_t sent = 0; sent < kEndlessCap && !stop_ && Clock::now() < deadline;
                 sent += chunk.size()) {
                if (!SendAll(fd, chunk)) {
                    return;
                }
            }
        } else if (*special == Misbehave::Redirect) {
            SendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n"
                        "Connection: close\r\n\r\nmoved");
        } else {
            if (!SendAll(fd,
                         "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n"
                         "0123456789")) {
                return;
            }
            // Keeps the socket open: closing it now would give the client a cut-off body instead
            // of a stall.
            while (!stop_ && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return;
    }
    if (!body) {
        SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body->size()) +
                    "\r\nConnection: close\r\n\r\n" + *body);
}

} // namespace kt::update::testing
