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
};

using HttpListener = std::function<void(const HttpEvent&)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void send(HttpRequest request, HttpListener listener) = 0;
    // Advances the transfers and delivers their events.
    virtual void poll() = 0;
};

// libcurl's multi interface, without time-outs of its own.
std::unique_ptr<HttpClient> makeCurlHttpClient();

// Percent-encoding of everything but unreserved characters (RFC 3986).
std::string urlEncode(const std::string& text);

// The MD5 digest (RFC 1321) of the bytes, as 32 lower-case hex digits.
std::string md5Hex(const std::string& bytes);

}  // namespace bv
