#pragma once
// Requests that fail while they are being sent. Their "failed" events wait for
// the client's next poll, so that a listener is never called from inside send().
#include <string>
#include <utility>
#include <vector>

#include "bv/core/Error.h"
#include "bv/net/HttpClient.h"

namespace bv {

class SendFailures {
public:
    void add(HttpListener listener, int code, std::string message) {
        pending_.push_back({std::move(listener), code, std::move(message)});
    }

    // Hands each waiting failure to its listener; one that fails is reported
    // and the rest still run.
    void deliver() {
        auto failures = std::move(pending_);
        pending_.clear();
        for (auto& f : failures) {
            HttpEvent e;
            e.name = "failed";
            e.errorCode = f.code;
            e.errorMessage = f.message;
            guarded([&] { f.listener(e); });
        }
    }

    bool empty() const { return pending_.empty(); }

private:
    struct Failure {
        HttpListener listener;
        int code;
        std::string message;
    };
    std::vector<Failure> pending_;
};

}  // namespace bv
