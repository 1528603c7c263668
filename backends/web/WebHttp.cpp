// HTTP through the browser's fetch (pre.js keeps the transfers): the same
// request shapes as the desktop's curl client (a POST sends its form
// urlencoded; a GET sends nothing), and the same limits: the connect time-out
// is the longest wait for the answer's headers (the browser connects out of
// sight), the stall time-out the longest wait for more of the body; the
// request's body limit and the client's header limit hold, and so does the
// overall deadline of its kind, checked at each poll. A refused or
// blocked request (no CORS headers, no server) is "failed". Error codes and
// texts follow curl's, so both builds log alike.
#include <emscripten.h>

#include <map>
#include <vector>

#include "bv/core/Error.h"
#include "bv/net/UrlEncode.h"
#include "net/SendFailures.h"
#include "web/Web.h"

namespace {

// The bodies are the page's script, not C++: clang-format would break them.
// clang-format off
EM_JS(int, js_http_start, (int post, const char* url, const char* body, double connectMs, double stallMs,
                           double maxBytes, double maxHeaderBytes), {
    return Module.bvHttp.start(post !== 0, UTF8ToString(url), UTF8ToString(body), connectMs, stallMs, maxBytes,
                               maxHeaderBytes);
});

// 0 running, 1 answered, 2 failed; *received is the body's bytes so far.
EM_JS(int, js_http_state, (int id, double* received), {
    const t = Module.bvHttp.live[id];
    if (!t) return 2;
    HEAPF64[received >> 3] = t.received;
    return t.state;
});

EM_JS(int, js_http_status, (int id), { return Module.bvHttp.live[id].status; });
EM_JS(int, js_http_error_code, (int id), { return Module.bvHttp.live[id].code; });

// Text fields (0 headers, 1 error message) into malloc'd UTF-8.
EM_JS(char*, js_http_text, (int id, int which), {
    const t = Module.bvHttp.live[id];
    const text = which === 0 ? t.headers : t.error;
    return Module.bvNewString(text);
});

// Copies the body into [dest, dest + size).
EM_JS(void, js_http_body, (int id, char* dest, double size), {
    const t = Module.bvHttp.live[id];
    let at = dest;
    for (const chunk of t.chunks) {
        HEAPU8.set(chunk, at);
        at += chunk.length;
    }
});

EM_JS(void, js_http_forget, (int id), { Module.bvHttp.forget(id); });
// clang-format on

}  // namespace

namespace bv {

namespace {

class FetchHttpClient : public HttpClient {
public:
    explicit FetchHttpClient(HttpTimeouts timeouts) : timeouts_(timeouts) {}
    ~FetchHttpClient() override {
        for (auto& [id, t] : transfers_) js_http_forget(id);
    }

    void send(HttpRequest request, HttpListener listener) override {
        // Only web links, as on the desktop: fetch would also take data: or blob:.
        const std::string& url = request.url;
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            failures_.add(std::move(listener), 1, "Protocol not supported or disabled");
            return;
        }
        const bool post = request.method == HttpRequest::Method::Post;
        const std::string body = post ? formBody(request.form) : std::string();
        const int id = js_http_start(post ? 1 : 0, url.c_str(), body.c_str(), static_cast<double>(timeouts_.connectMs),
                                     static_cast<double>(timeouts_.stallMs), static_cast<double>(request.maxBodyBytes),
                                     static_cast<double>(kMaxHeaderBytes));
        const long overallMs = timeouts_.overallMs(request.kind);
        transfers_[id] = Transfer{std::move(listener), 0, emscripten_get_now() + overallMs, overallMs};
    }

    void poll() override {
        failures_.deliver();
        if (transfers_.empty()) return;
        // Progress first, then the transfers that have finished.
        std::vector<std::pair<HttpListener, HttpEvent>> events;
        std::vector<std::pair<HttpListener, HttpEvent>> done;
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            const int id = it->first;
            Transfer& t = it->second;
            double received = 0;
            const int state = js_http_state(id, &received);
            if (state == 0 || state == 1) {
                const size_t bytes = static_cast<size_t>(received);
                if (bytes != t.reported) {
                    t.reported = bytes;
                    HttpEvent e;
                    e.name = "progress";
                    events.emplace_back(t.listener, e);
                }
            }
            const bool late = state == 0 && emscripten_get_now() >= t.deadlineMs;
            if (state == 0 && !late) {
                ++it;
                continue;
            }
            HttpEvent e;
            if (late) {
                e.name = "failed";
                e.errorCode = 28;  // as curl's time-out
                e.errorMessage = "not finished within " + std::to_string(t.overallMs) + " ms";
            } else if (state == 1) {
                e.name = "completed";
                e.statusCode = js_http_status(id);
                e.headers = takeScriptString(js_http_text(id, 0));
                e.body.resize(static_cast<size_t>(received));
                if (!e.body.empty()) js_http_body(id, e.body.data(), received);
            } else {
                e.name = "failed";
                e.errorCode = js_http_error_code(id);
                e.errorMessage = takeScriptString(js_http_text(id, 1));
            }
            js_http_forget(id);
            done.emplace_back(std::move(t.listener), std::move(e));
            it = transfers_.erase(it);
        }
        for (auto& d : done) events.push_back(std::move(d));
        bool answered = false;
        for (auto& ev : events) {
            if (ev.second.name == "completed") answered = true;
            guarded([&] { ev.first(ev.second); });
        }
        // A listener may have stored what came (the picture cache).
        if (answered) webSyncStorage();
    }

    bool idle() const override { return transfers_.empty() && failures_.empty(); }

private:
    struct Transfer {
        HttpListener listener;
        size_t reported = 0;
        double deadlineMs = 0;  // on emscripten_get_now()'s clock
        long overallMs = 0;
    };
    HttpTimeouts timeouts_;
    std::map<int, Transfer> transfers_;
    SendFailures failures_;
};

}  // namespace

std::unique_ptr<HttpClient> makeFetchHttpClient(HttpTimeouts timeouts) {
    return std::make_unique<FetchHttpClient>(timeouts);
}

}  // namespace bv
