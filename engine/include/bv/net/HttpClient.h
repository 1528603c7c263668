#pragma once
// The HTTP client. Transfers run inside the client; their events reach the
// listener on the main thread, from the frame loop's poll.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bv {

struct HttpEvent {
    // "progress" while the transfer runs, "completed" when an answer has
    // arrived, "failed" when the request failed without one.
    std::string name;
    int errorCode = 0;
    std::string errorMessage;
    long statusCode = 0;
    std::string headers;  // the response headers as one text
    std::string body;     // the body's bytes
    size_t bodyLength() const { return body.size(); }
};

struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    std::string url;
    // Form values of a POST, sent urlencoded.
    std::vector<std::pair<std::string, std::string>> form;
    // The longest body taken. A longer answer is cut off as it arrives, or
    // refused at once when its declared length is longer, and the request
    // ends with a "failed" event: nothing of such a body is delivered.
    size_t maxBodyBytes = 1u << 20;
    // Which overall deadline of the client holds: a short answer (a list, a
    // report) or the download of a file (HttpTimeouts).
    enum class Kind { Answer, Download };
    Kind kind = Kind::Answer;
};

// How long a transfer may wait. Connecting (name look-up included) gives up
// after connectMs; a transfer that receives no byte for stallMs gives up; and
// a whole transfer, however steadily its bytes come, gives up answerMs after
// its start (downloadMs for a download). The stall and the overall deadline
// are checked at each poll. Each ends the request with a "failed" event.
struct HttpTimeouts {
    long connectMs = 10000;
    long stallMs = 30000;
    long answerMs = 60000;
    long downloadMs = 300000;
    long overallMs(HttpRequest::Kind kind) const { return kind == HttpRequest::Kind::Download ? downloadMs : answerMs; }
};

using HttpListener = std::function<void(const HttpEvent&)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void send(HttpRequest request, HttpListener listener) = 0;
    // Advances the transfers and delivers their events.
    virtual void poll() = 0;
    // Nothing sent is waiting for its end: no poll can deliver an event.
    virtual bool idle() const = 0;
};

// Response headers are limited to kMaxHeaderBytes in all (redirects
// included), beyond which the request fails.
constexpr size_t kMaxHeaderBytes = 64u << 10;

}  // namespace bv
