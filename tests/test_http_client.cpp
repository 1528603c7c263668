// The real HTTP client against a small server on the loopback address.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Http.h"

using namespace bv;

namespace {

// Answers each connection by its request line, each on its own thread;
// stops when destroyed. Besides plain answers it plays a hostile server:
//   /silent   reads the request and never answers
//   /endless  a chunked answer that never ends
//   /huge     declares 2 GB and sends it
//   /unsized  no length at all, bytes until the client goes away
//   /headers  headers without end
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
    // Bytes of answer bodies handed to the kernel so far.
    uint64_t bodyBytesSent() const { return sent_; }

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
        if (line.find(" /silent") != std::string::npos) {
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
        if (line.find(" /headers") != std::string::npos) {
            if (!sendAll(c, "HTTP/1.1 200 OK\r\n", false)) return;
            while (sendAll(c, "X-Filler: " + std::string(1000, 'h') + "\r\n", false)) {
            }
            return;
        }
        std::string status = "200 OK", out = "hello";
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
    std::thread thread_;
    std::vector<std::thread> handlers_;
};

// Polls until the listener has seen a final event (bounded).
std::vector<HttpEvent> run(HttpClient& client, HttpRequest request) {
    std::vector<HttpEvent> events;
    bool done = false;
    client.send(std::move(request), [&](const HttpEvent& e) {
        events.push_back(e);
        done = e.name != "progress";
    });
    for (int i = 0; i < 5000 && !done; ++i) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return events;
}

HttpRequest get(const std::string& url, size_t maxBody = 1u << 20) {
    HttpRequest r{HttpRequest::Method::Get, url, {}};
    r.maxBodyBytes = maxBody;
    return r;
}

}  // namespace

TEST(CurlHttpClient, GetAndPostAgainstALoopbackServer) {
    LoopbackServer server;
    auto client = makeCurlHttpClient();

    auto events = run(*client, get(server.url("/ok")));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "completed");
    EXPECT_EQ(events.back().statusCode, 200);
    EXPECT_EQ(events.back().body, "hello");
    EXPECT_EQ(events.back().bodyLength(), 5u);
    EXPECT_NE(events.back().headers.find("X-Test: yes"), std::string::npos);

    events = run(*client, get(server.url("/missing")));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "completed");
    EXPECT_EQ(events.back().statusCode, 404);

    HttpRequest post{HttpRequest::Method::Post, server.url("/echo"), {{"reqestId", "1001"}, {"note", "a b&c=d"}}};
    events = run(*client, post);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().body, "reqestId=1001&note=a%20b%26c%3Dd");

    // A query of our own making reaches the server as it was written.
    events = run(*client, get(server.url("/query?x=1?reqestId=1000&sig=ab&")));
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back().body.find("/query?x=1?reqestId=1000&sig=ab&"), std::string::npos) << events.back().body;
}

TEST(CurlHttpClient, FailuresArriveAsFailedEvents) {
    auto client = makeCurlHttpClient();
    // A port nobody listens on: take one and close it again.
    int port = 0;
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        close(fd);
    }
    auto events = run(*client, get("http://127.0.0.1:" + std::to_string(port) + "/"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "failed");
    EXPECT_NE(events[0].errorCode, 0);
    EXPECT_FALSE(events[0].errorMessage.empty());
    // Only web links are fetched.
    events = run(*client, get("file:///etc/hostname"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "failed");
}

TEST(UrlEncode, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(urlEncode("promo_en.png"), "promo_en.png");
    EXPECT_EQ(urlEncode("sub/promo en.png"), "sub%2Fpromo%20en.png");
    EXPECT_EQ(urlEncode("a&b=c?#"), "a%26b%3Dc%3F%23");
    EXPECT_EQ(urlEncode("\xe4\xb8\xad"), "%E4%B8%AD");
}

TEST(CurlHttpClient, AnswersOverTheLimitAreCutOffAsTheyArrive) {
    struct Case {
        const char* path;
        size_t limit;
        bool completes;
        const char* message;
    };
    constexpr size_t MiB = 1u << 20;
    const Case cases[] = {
        {"/endless", MiB, false, "answer larger than 1048576 bytes"},
        {"/huge", 8 * MiB, false, "answer larger than 8388608 bytes"},
        {"/unsized", 8 * MiB, false, "answer larger than 8388608 bytes"},
        {"/sized/1048577", MiB, false, "answer larger than 1048576 bytes"},
        {"/sized/1048576", MiB, true, ""},
        {"/headers", 8 * MiB, false, "headers larger than 65536 bytes"},
    };
    for (const auto& c : cases) {
        LoopbackServer server;
        auto client = makeCurlHttpClient();
        const auto events = run(*client, get(server.url(c.path), c.limit));
        ASSERT_FALSE(events.empty()) << c.path;
        const HttpEvent& last = events.back();
        if (c.completes) {
            EXPECT_EQ(last.name, "completed") << c.path << ": " << last.errorMessage;
            EXPECT_EQ(last.bodyLength(), c.limit);
            continue;
        }
        EXPECT_EQ(last.name, "failed") << c.path;
        EXPECT_NE(last.errorCode, 0);
        EXPECT_EQ(last.errorMessage, c.message) << c.path;
        EXPECT_TRUE(last.body.empty());
        // The transfer stopped near the limit: what the server got rid of is
        // the limit plus what the loopback's socket buffers hold.
        EXPECT_LT(server.bodyBytesSent(), c.limit + 64 * MiB) << c.path;
    }
}

TEST(CurlHttpClient, AServerThatAcceptsAndNeverAnswersIsGivenUp) {
    LoopbackServer server;
    auto client = makeCurlHttpClient(HttpTimeouts{10000, 1});
    const auto events = run(*client, get(server.url("/silent")));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "failed");
    EXPECT_EQ(events.back().errorCode, CURLE_OPERATION_TIMEDOUT) << events.back().errorMessage;
    // The same client still serves a server that answers.
    const auto next = run(*client, get(server.url("/ok")));
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back().name, "completed");
}

TEST(CurlHttpClient, AConnectionThatIsNeverTakenIsGivenUp) {
    // A listener that accepts nothing, its queue filled: the kernel leaves
    // further connections unanswered.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    bool blocked = false;
    for (int i = 0; i < 64 && !blocked; ++i) {
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fillers.push_back(c);
        if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) continue;
        pollfd p{c, POLLOUT, 0};
        blocked = errno == EINPROGRESS && poll(&p, 1, 100) == 0;
    }
    auto cleanup = [&] {
        for (int c : fillers) close(c);
        close(fd);
    };
    if (!blocked) {
        cleanup();
        GTEST_SKIP() << "this kernel completes every loopback connection; no unanswered connect to test against";
    }
    auto client = makeCurlHttpClient(HttpTimeouts{200, 30});
    const auto events = run(*client, get("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/"));
    cleanup();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "failed");
    EXPECT_EQ(events.back().errorCode, CURLE_OPERATION_TIMEDOUT) << events.back().errorMessage;
}
