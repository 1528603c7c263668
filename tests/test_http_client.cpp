// The real HTTP client against a small server on the loopback address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/Http.h"

using namespace bv;

namespace {

// Answers each connection by its request line; stops when destroyed.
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
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void serve() {
        while (!stop_) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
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
            const std::string body = req.substr(req.find("\r\n\r\n") + 4);
            std::string status = "200 OK", out = "hello";
            if (line.find(" /missing") != std::string::npos) status = "404 Not Found", out = "nope";
            if (line.rfind("POST /echo", 0) == 0) out = body;
            if (line.find(" /query") != std::string::npos) out = line;
            const std::string resp = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(out.size()) +
                                     "\r\nX-Test: yes\r\nConnection: close\r\n\r\n" + out;
            (void)!write(c, resp.data(), resp.size());
            close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Polls until the listener has seen a final event (bounded).
std::vector<HttpEvent> run(HttpClient& client, HttpRequest request) {
    std::vector<HttpEvent> events;
    bool done = false;
    client.send(std::move(request), [&](const HttpEvent& e) {
        events.push_back(e);
        done = e.name != "progress";
    });
    for (int i = 0; i < 2000 && !done; ++i) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return events;
}

HttpRequest get(const std::string& url) { return {HttpRequest::Method::Get, url, {}}; }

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
