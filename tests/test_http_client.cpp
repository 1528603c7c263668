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

#include "LoopbackServer.h"
#include "bv/net/HttpClient.h"
#include "bv/net/UrlEncode.h"
#include "posix/CurlHttp.h"

using namespace bv;
using bv::test::LoopbackServer;

namespace {

// Polls until the listener has seen a final event (bounded).
std::vector<HttpEvent> run(HttpClient& client, HttpRequest request) {
    // If no final event comes in time, the list is returned as it stands, empty or holding nothing
    // but progress. That is why callers assert on it before they look at back().
    std::vector<HttpEvent> events;
    bool done = false;
    client.send(std::move(request), [&](const HttpEvent& e) {
        events.push_back(e);
        // Anything other than progress ends the wait, so "completed" and "failed" both count as
        // final. A new kind of intermediate event would have to be excluded here too, or the loop
        // would stop early.
        done = e.name != "progress";
    });
    // 5000 rounds with a sleep of at least 2 ms give the transfer ten seconds or a little more.
    // Timeouts under test have to fall well inside that, or the loop ends before the failure is
    // reported.
    for (int i = 0; i < 5000 && !done; ++i) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return events;
}

// The default limit is 1 << 20 = 1048576 bytes of body. The empty braces are the form fields,
// which a GET does not need.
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
    // An HTTP error status is still an answer: 404 arrives as "completed" with its status code,
    // while "failed" is kept for transfers that broke off or never started.
    EXPECT_EQ(events.back().name, "completed");
    EXPECT_EQ(events.back().statusCode, 404);

    HttpRequest post{HttpRequest::Method::Post, server.url("/echo"), {{"reqestId", "1001"}, {"note", "a b&c=d"}}};
    events = run(*client, post);
    ASSERT_FALSE(events.empty());
    // Pairs keep their order, and the value "a b&c=d" becomes a%20b%26c%3Dd. Left unescaped, its
    // ampersand would start a second pair named c.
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
        // The zeroed address leaves sin_port at 0, which asks the kernel to pick a free port.
        // getsockname has to run after bind and before close to learn which one it was.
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
    // A refused connection yields the final event alone, with no progress before it.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "failed");
    // Zero is CURLE_OK in libcurl, so a failure has to carry some other code.
    EXPECT_NE(events[0].errorCode, 0);
    EXPECT_FALSE(events[0].errorMessage.empty());
    // Only web links are fetched.
    events = run(*client, get("file:///etc/hostname"));
    // libcurl can be built with support for file URLs. Without a restriction on the scheme this
    // request could complete with the contents of a local file.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "failed");
}

TEST(UrlEncode, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(urlEncode("promo_en.png"), "promo_en.png");
    // The slash is escaped as well, so the function suits a single name or value and not a whole
    // URL or path.
    EXPECT_EQ(urlEncode("sub/promo en.png"), "sub%2Fpromo%20en.png");
    EXPECT_EQ(urlEncode("a&b=c?#"), "a%26b%3Dc%3F%23");
    // Non-ASCII text is escaped byte by byte with upper-case hex digits: one character of three
    // UTF-8 bytes becomes three escapes.
    EXPECT_EQ(urlEncode("\xe4\xb8\xad"), "%E4%B8%AD");
}

TEST(UrlEncode, AFormIsItsEncodedPairsJoinedByAmpersands) {
    EXPECT_EQ(formBody({}), "");
    EXPECT_EQ(formBody({{"appName", "bv"}}), "appName=bv");
    // Names are escaped like values, and an empty pair is not dropped: it leaves a bare "="
    // between its ampersands.
    EXPECT_EQ(formBody({{"a b", "x&y=z"}, {"", ""}, {"sig", "0f"}}), "a%20b=x%26y%3Dz&=&sig=0f");
}

TEST(CurlHttpClient, AnswersOverTheLimitAreCutOffAsTheyArrive) {
    struct Case {
        const char* path;
        size_t limit;
        bool completes;
        const char* message;
    };
    constexpr size_t MiB = 1u << 20;
    // The two /sized rows pin the boundary: a body of exactly 1048576 bytes passes a limit of 1
    // MiB, and one byte more fails. Headers have a bound of their own, 65536 bytes, which applies
    // even where the body may reach 8 MiB.
    const Case cases[] = {
        {"/endless", MiB, false, "answer larger than 1048576 bytes"},
        {"/huge", 8 * MiB, false, "answer larger than 8388608 bytes"},
        {"/unsized", 8 * MiB, false, "answer larger than 8388608 bytes"},
        {"/sized/1048577", MiB, false, "answer larger than 1048576 bytes"},
        {"/sized/1048576", MiB, true, ""},
        {"/headers", 8 * MiB, false, "headers larger than 65536 bytes"},
    };
    for (const auto& c : cases) {
        // A new server for each case keeps the count of sent bytes from adding up across cases.
        LoopbackServer server;
        auto client = makeCurlHttpClient();
        const auto events = run(*client, get(server.url(c.path), c.limit));
        ASSERT_FALSE(events.empty()) << c.path;
        const HttpEvent& last = events.back();
        if (c.completes) {
            EXPECT_EQ(last.name, "completed") << c.path << ": " << last.errorMessage;
            // This holds because the completing row asks for a body exactly as long as its limit.
            // A completing row with a shorter body would need its own expected length.
            EXPECT_EQ(last.bodyLength(), c.limit);
            continue;
        }
        EXPECT_EQ(last.name, "failed") << c.path;
        EXPECT_NE(last.errorCode, 0);
        EXPECT_EQ(last.errorMessage, c.message) << c.path;
        // What had arrived before the cut is not handed on, so a truncated body cannot be taken
        // for a whole one.
        EXPECT_TRUE(last.body.empty());
        // The transfer stopped near the limit: what the server got rid of is
        // the limit plus what the loopback's socket buffers hold.
        EXPECT_LT(server.bodyBytesSent(), c.limit + 64 * MiB) << c.path;
    }
}

TEST(CurlHttpClient, AServerThatAcceptsAndNeverAnswersIsGivenUp) {
    LoopbackServer server;
    // 0.5 s without a byte in place of the game's 30 s.
    auto client = makeCurlHttpClient(HttpTimeouts{10000, 500});
    HttpRequest post{HttpRequest::Method::Post, server.url("/silent"), {{"reqestId", "1001"}}};
    // Both methods are tried, since the limit on silence must hold whether or not the request
    // carries a body.
    for (const HttpRequest& r : {get(server.url("/silent")), post}) {
        const auto events = run(*client, r);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().name, "failed");
        // The silence limit, the overall deadline and the connect limit share this code; the
        // message is what tells the first two apart.
        EXPECT_EQ(events.back().errorCode, CURLE_OPERATION_TIMEDOUT) << events.back().errorMessage;
        EXPECT_EQ(events.back().errorMessage, "no byte received for 500 ms");
    }
    // It is the pause that counts, not the whole time: ten bytes over a
    // second, none more than 0.1 s apart, arrive.
    const auto slow = run(*client, get(server.url("/slow")));
    ASSERT_FALSE(slow.empty());
    EXPECT_EQ(slow.back().name, "completed") << slow.back().errorMessage;
    EXPECT_EQ(slow.back().body, "ssssssssss");
}

TEST(CurlHttpClient, ATransferPastItsOverallDeadlineIsGivenUpThoughBytesKeepComing) {
    using Kind = HttpRequest::Kind;
    struct Case {
        const char* what;
        Kind kind;
        long answerMs, downloadMs;
        const char* path;     // one byte every 20 ms: never a stall
        const char* message;  // empty: the transfer completes
    };
    // At 20 ms a byte, 1000 bytes would take about 20 s, far past either deadline. In the second
    // row the answer's 200 ms is the shorter one, so a message naming 300 ms proves that the kind
    // chose the limit.
    const Case cases[] = {
        {"an answer past its deadline", Kind::Answer, 200, 60000, "/trickle/1000", "not finished within 200 ms"},
        {"a download past its deadline", Kind::Download, 200, 300, "/trickle/1000", "not finished within 300 ms"},
        // 20 bytes take 0.4 s: past the answer's 200 ms, well within the download's.
        {"a download held to its own deadline", Kind::Download, 200, 60000, "/trickle/20", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server;
        // In milliseconds: connecting, silence, then the deadlines for an answer and for a
        // download. The first two are long enough that they cannot be what ends these transfers.
        auto client = makeCurlHttpClient(HttpTimeouts{10000, 30000, c.answerMs, c.downloadMs});
        HttpRequest r = get(server.url(c.path));
        r.kind = c.kind;
        const auto events = run(*client, r);
        ASSERT_FALSE(events.empty());
        const HttpEvent& last = events.back();
        if (*c.message == 0) {
            EXPECT_EQ(last.name, "completed") << last.errorMessage;
            EXPECT_EQ(last.body, std::string(20, 't'));
            continue;
        }
        EXPECT_EQ(last.name, "failed");
        EXPECT_EQ(last.errorCode, CURLE_OPERATION_TIMEDOUT);
        EXPECT_EQ(last.errorMessage, c.message);
        EXPECT_TRUE(last.body.empty());
        // Bytes were still arriving when it was given up.
        EXPECT_GT(std::count_if(events.begin(), events.end(), [](const HttpEvent& e) { return e.name == "progress"; }),
                  1);
    }
}

TEST(CurlHttpClient, AConnectionThatIsNeverTakenIsGivenUp) {
    // A listener that accepts nothing, its queue filled: the kernel leaves
    // further connections unanswered.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Listening has to start before the fillers connect, because a port that is bound but not
    // listening refuses connections at once instead of leaving them waiting.
    listen(fd, 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    bool blocked = false;
    for (int i = 0; i < 64 && !blocked; ++i) {
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // The sockets stay open until cleanup, since they are what keeps the queue full while the
        // client tries to connect.
        fillers.push_back(c);
        if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) continue;
        pollfd p{c, POLLOUT, 0};
        // errno is read first because poll may overwrite it. A result of 0 means 100 ms passed
        // without the connect finishing or failing, which shows that the queue is full.
        blocked = errno == EINPROGRESS && poll(&p, 1, 100) == 0;
    }
    auto cleanup = [&] {
        for (int c : fillers) close(c);
        close(fd);
    };
    if (!blocked) {
        // GTEST_SKIP returns from the test, so the sockets must be closed before it.
        cleanup();
        GTEST_SKIP() << "this kernel completes every loopback connection; no unanswered connect to test against";
    }
    // Connecting gets 200 ms. The 30 s for silence is longer than run() waits, so the connect
    // limit has to be the one that fires.
    auto client = makeCurlHttpClient(HttpTimeouts{200, 30000});
    const auto events = run(*client, get("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/"));
    // Closing comes after the run, so the queue stays full throughout, and before the assertions,
    // because a failed ASSERT returns at once.
    cleanup();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "failed");
    EXPECT_EQ(events.back().errorCode, CURLE_OPERATION_TIMEDOUT) << events.back().errorMessage;
}
