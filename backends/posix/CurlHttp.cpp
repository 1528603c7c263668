#include "posix/CurlHttp.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "bv/core/Error.h"
#include "bv/net/HttpClient.h"
#include "bv/net/UrlEncode.h"
#include "net/SendFailures.h"

namespace bv {

namespace {

using Clock = std::chrono::steady_clock;

class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(HttpTimeouts timeouts) : timeouts_(timeouts) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
    }
    ~CurlHttpClient() override {
        for (auto& [easy, t] : transfers_) {
            curl_multi_remove_handle(multi_, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi_);
        curl_global_cleanup();
    }

    void send(HttpRequest request, HttpListener listener) override {
        CURL* easy = curl_easy_init();
        if (!easy) {
            failures_.add(std::move(listener), -1, "cannot create a transfer");
            return;
        }
        auto t = std::make_unique<Transfer>();
        t->listener = std::move(listener);
        t->maxBody = request.maxBodyBytes;
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHttpClient::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlHttpClient::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
        // Only web links: no file:, ftp: or other schemes, here or on redirects.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        // No transfer waits for ever: a bounded connect here, and poll()
        // ends a transfer that has received no byte for stallMs or has run
        // past its overall deadline.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connectMs);
        t->started = t->lastByte = Clock::now();
        t->overallMs = timeouts_.overallMs(request.kind);
        // A declared length over the limit is refused before any body arrives;
        // onBody() holds the limit for answers that declare none.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
        if (request.method == HttpRequest::Method::Post) {
            t->postBody = formBody(request.form);
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->postBody.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->postBody.size()));
        }
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            curl_easy_cleanup(easy);
            failures_.add(std::move(t->listener), -1, "cannot start the transfer");
            return;
        }
        transfers_[easy] = std::move(t);
    }

    void poll() override {
        failures_.deliver();
        if (transfers_.empty()) return;
        int running = 0;
        curl_multi_perform(multi_, &running);
        // Progress first, then the transfers that have finished, then those
        // given up.
        Events events;
        reportProgress(events);
        takeFinished(events);
        giveUpLate(events);
        for (auto& [listener, e] : events) guarded([&l = listener, &ev = e] { l(ev); });
    }

    bool idle() const override { return transfers_.empty() && failures_.empty(); }

private:
    struct Transfer {
        HttpListener listener;
        std::string postBody;
        std::string headers;
        std::string body;
        size_t maxBody = 0;
        // Why the transfer was cut off by us, if it was.
        std::string overflow;
        size_t reported = 0;
        Clock::time_point started;
        Clock::time_point lastByte;
        long overallMs = 0;
        char error[CURL_ERROR_SIZE] = {0};
    };
    using Events = std::vector<std::pair<HttpListener, HttpEvent>>;

    // A "progress" event for every transfer that has received more of its body.
    void reportProgress(Events& events) {
        for (auto& [easy, t] : transfers_) {
            if (t->overflow.empty() && t->body.size() != t->reported) {
                t->reported = t->body.size();
                HttpEvent e;
                e.name = "progress";
                events.emplace_back(t->listener, e);
            }
        }
    }

    // The answer, or why there is none, of every transfer curl has finished.
    void takeFinished(Events& events) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            auto it = transfers_.find(easy);
            if (it == transfers_.end()) continue;
            Transfer& t = *it->second;
            HttpEvent e;
            if (msg->data.result == CURLE_OK) {
                e.name = "completed";
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &e.statusCode);
                e.headers = std::move(t.headers);
                e.body = std::move(t.body);
            } else {
                e.name = "failed";
                e.errorCode = static_cast<int>(msg->data.result);
                if (!t.overflow.empty())
                    e.errorMessage = t.overflow;
                else if (msg->data.result == CURLE_FILESIZE_EXCEEDED)
                    e.errorMessage = "answer larger than " + std::to_string(t.maxBody) + " bytes";
                else
                    e.errorMessage = t.error[0] ? t.error : curl_easy_strerror(msg->data.result);
            }
            events.emplace_back(t.listener, std::move(e));
            curl_multi_remove_handle(multi_, easy);
            curl_easy_cleanup(easy);
            transfers_.erase(it);
        }
    }

    // Ends the transfers that have received no byte for stallMs, or whose
    // overall deadline has passed, as failed requests alike. curl's own
    // low-speed check averages over a few seconds that include the request's
    // upload, so it fires late after a POST; this one counts from the last
    // byte received (or the start).
    void giveUpLate(Events& events) {
        const auto now = Clock::now();
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            const Transfer& t = *it->second;
            std::string why;
            if (now - t.lastByte >= std::chrono::milliseconds(timeouts_.stallMs))
                why = "no byte received for " + std::to_string(timeouts_.stallMs) + " ms";
            else if (now - t.started >= std::chrono::milliseconds(t.overallMs))
                why = "not finished within " + std::to_string(t.overallMs) + " ms";
            if (why.empty()) {
                ++it;
                continue;
            }
            HttpEvent e;
            e.name = "failed";
            e.errorCode = CURLE_OPERATION_TIMEDOUT;
            e.errorMessage = std::move(why);
            events.emplace_back(t.listener, std::move(e));
            curl_multi_remove_handle(multi_, it->first);
            curl_easy_cleanup(it->first);
            it = transfers_.erase(it);
        }
    }

    // Returning fewer bytes than given makes curl end the transfer.
    static size_t onBody(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t bytes = size * n;
        t->lastByte = Clock::now();
        if (bytes > t->maxBody - t->body.size()) {
            t->overflow = "answer larger than " + std::to_string(t->maxBody) + " bytes";
            std::string().swap(t->body);
            return 0;
        }
        t->body.append(data, bytes);
        return bytes;
    }
    static size_t onHeader(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t bytes = size * n;
        t->lastByte = Clock::now();
        if (bytes > kMaxHeaderBytes - t->headers.size()) {
            t->overflow = "headers larger than " + std::to_string(kMaxHeaderBytes) + " bytes";
            std::string().swap(t->headers);
            return 0;
        }
        t->headers.append(data, bytes);
        return bytes;
    }

    HttpTimeouts timeouts_;
    CURLM* multi_ = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers_;
    SendFailures failures_;
};

}  // namespace

std::unique_ptr<HttpClient> makeCurlHttpClient(HttpTimeouts timeouts) {
    return std::make_unique<CurlHttpClient>(timeouts);
}

}  // namespace bv
