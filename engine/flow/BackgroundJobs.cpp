#include "bv/flow/BackgroundJobs.h"

#include "bv/core/Error.h"

namespace bv {

namespace {
// A browser build without threads runs the work itself, on the main thread,
// at the next poll: later than the frame that asked for it, never inside it.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kWorkerThread = false;
#else
constexpr bool kWorkerThread = true;
#endif
}  // namespace

BackgroundJobs::~BackgroundJobs() {
    if (!kWorkerThread) {
        runQueuedHere();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void BackgroundJobs::run(Work work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back(std::move(work));
        if (!kWorkerThread) return;
        if (!worker_.joinable()) worker_ = std::thread([this] { loop(); });
    }
    wake_.notify_one();
}

BackgroundJobs::Completion BackgroundJobs::perform(Work& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        const std::string what = e.what();
        return [what] { raiseError("background work failed: " + what); };
    }
}

void BackgroundJobs::runQueuedHere() {
    std::deque<Work> work;
    work.swap(queued_);
    for (auto& w : work)
        if (Completion c = perform(w)) done_.push_back(std::move(c));
}

void BackgroundJobs::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        if (queued_.empty()) return;  // stopping, and everything queued is done
        Work work = std::move(queued_.front());
        queued_.pop_front();
        ++running_;
        lock.unlock();
        Completion completion = perform(work);
        lock.lock();
        --running_;
        if (completion) done_.push_back(std::move(completion));
        finished_.notify_all();
    }
}

void BackgroundJobs::poll() {
    if (!kWorkerThread) runQueuedHere();
    // Most frames have nothing to hand over: they make no queue for it.
    const size_t want = quota_ ? quota_() : 0;
    if (quota_ && want == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (quota_ && kWorkerThread)
        finished_.wait(lock, [&] { return done_.size() >= want || (queued_.empty() && running_ == 0); });
    if (done_.empty()) return;
    std::deque<Completion> ready;
    if (quota_) {
        while (ready.size() < want && !done_.empty()) {
            ready.push_back(std::move(done_.front()));
            done_.pop_front();
        }
    } else {
        ready.swap(done_);
    }
    lock.unlock();
    if (observer_) observer_(ready.size());
    for (auto& c : ready) guarded(c);
}

void BackgroundJobs::flush() {
    if (kWorkerThread) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return queued_.empty() && running_ == 0; });
    }
    poll();
}

bool BackgroundJobs::idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_.empty() && running_ == 0 && done_.empty();
}

}  // namespace bv
