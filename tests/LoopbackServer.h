#pragma once
// A small HTTP server on the loopback address for the tests of the real
// client, able to play a hostile server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bv::test {

// Answers each connection by its request line, each on its own thread;
// stops when destroyed. Besides plain answers it plays a hostile server:
//   /silent   reads the request and never answers
//   /endless  a chunked answer that never ends
//   /huge     declares 2 GB and sends it
//   /unsized  no length at all, bytes until the client goes away
//   /headers  headers without end
//   /slow     ten bytes, one every 100 ms
//   /trickle/N  N bytes, one every 20 ms: never a stall, but slow
// A server made silent() treats every request like /silent; route() gives a
// path (by its start) an answer of its own.
class LoopbackServer {
public:
    LoopbackServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 16);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
        for (auto& t : handlers_) t.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Bytes of answer bodies handed to the kernel so far.
    uint64_t bodyBytesSent() const { return sent_; }
    void silent() { silent_ = true; }
    void route(const std::string& pathStart, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_.emplace_back(pathStart, body);
    }
    // Requests received whose path starts so.
    int requests(const std::string& pathStart) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& p : paths_) n += p.rfind(pathStart, 0) == 0;
        return n;
    }

private:
    void serve() {
        while (!stop_) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            handlers_.emplace_back([this, c] {
                answer(c);
                close(c);
            });
        }
    }
    bool sendAll(int c, const std::string& data, bool body = true) {
        size_t off = 0;
        while (off < data.size() && !stop_) {
            const ssize_t n = send(c, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
            if (body) sent_ += static_cast<uint64_t>(n);
        }
        return off == data.size();
    }
    void answer(int c) {
        std::string req;
        char buf[4096];
        // Read the head, then as much body as Content-Length says.
        for (int i = 0; i < 100; ++i) {
            const ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            req.append(buf, static_cast<size_t>(n));
            const size_t end = req.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            size_t want = 0;
            const size_t cl = req.find("Content-Length: ");
            if (cl != std::string::npos) want = std::stoul(req.substr(cl + 16));
            if (req.size() >= end + 4 + want) break;
        }
        const std::string line = req.substr(0, req.find("\r\n"));
        const std::string body = req.substr(std::min(req.size(), req.find("\r\n\r\n") + 4));
        const std::string block(64 * 1024, '[');
        const size_t from = line.find(' ') + 1;
        const std::string path = line.substr(from, line.find(' ', from) - from);
        std::string routed;
        bool isRouted = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            paths_.push_back(path);
            for (const auto& [start, body] : routes_)
                if (!isRouted && path.rfind(start, 0) == 0) routed = body, isRouted = true;
        }
        if (silent_ || line.find(" /silent") != std::string::npos) {
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        if (line.find(" /endless") != std::string::npos) {
            if (!sendAll(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", false)) return;
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", block.size());
            while (sendAll(c, size, false) && sendAll(c, block) && sendAll(c, "\r\n", false)) {
            }
            return;
        }
        if (line.find(" /huge") != std::string::npos || line.find(" /unsized") != std::string::npos) {
            const bool sized = line.find(" /huge") != std::string::npos;
            if (!sendAll(c,
                         std::string("HTTP/1.1 200 OK\r\n") + (sized ? "Content-Length: 2147483648\r\n" : "") +
                             "Connection: close\r\n\r\n",
                         false))
                return;
            while (sendAll(c, block)) {
            }
            return;
        }
        if (path.rfind("/trickle/", 0) == 0) {
            const unsigned long n = std::stoul(path.substr(9));
            if (!sendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\nConnection: close\r\n\r\n",
                         false))
                return;
            for (unsigned long i = 0; i < n; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!sendAll(c, "t")) return;
            }
            return;
        }
        if (line.find(" /slow") != std::string::npos) {
            if (!sendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n", false)) return;
            for (int i = 0; i < 10; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!sendAll(c, "s")) return;
            }
            return;
        }
        if (line.find(" /headers") != std::string::npos) {
            if (!sendAll(c, "HTTP/1.1 200 OK\r\n", false)) return;
            while (sendAll(c, "X-Filler: " + std::string(1000, 'h') + "\r\n", false)) {
            }
            return;
        }
        std::string status = "200 OK", out = isRouted ? routed : "hello";
        if (line.find(" /missing") != std::string::npos) status = "404 Not Found", out = "nope";
        if (line.rfind("POST /echo", 0) == 0) out = body;
        if (line.find(" /query") != std::string::npos) out = line;
        if (line.find(" /sized/") != std::string::npos)
            out = std::string(std::stoul(line.substr(line.find("/sized/") + 7)), 'x');
        const std::string resp = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(out.size()) +
                                 "\r\nX-Test: yes\r\nConnection: close\r\n\r\n" + out;
        sendAll(c, resp);
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::atomic<bool> silent_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> routes_;
    std::vector<std::string> paths_;
    std::thread thread_;
    std::vector<std::thread> handlers_;
};

}  // namespace bv::test
