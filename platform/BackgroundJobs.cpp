/*
 * Runs queued work one piece at a time on a single worker thread and leaves each completion for
 * the thread that calls poll() or flush(). The queues, the running count and the stop flag are
 * shared under mutex_, which is released while work or completions run.
 */
#include "platform/BackgroundJobs.h"

#include "platform/Error.h"

namespace bv {

BackgroundJobs::~BackgroundJobs() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joining waits for all queued work; completions not yet polled are dropped unrun.
    if (worker_.joinable()) worker_.join();
}

void BackgroundJobs::run(Work work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back(std::move(work));
        // Started on first use, under the lock, so two callers cannot both start a worker.
        if (!worker_.joinable()) worker_ = std::thread([this] { loop(); });
    }
    wake_.notify_one();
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
        Completion completion;
        try {
            completion = work();
        } catch (const std::exception& e) {
            // The text is copied because e ends with this handler, while the error is raised
            // later, inside poll().
            const std::string what = e.what();
            completion = [what] { raiseError("background work failed: " + what); };
        }
        lock.lock();
        --running_;
        if (completion) done_.push_back(std::move(completion));
        finished_.notify_all();
    }
}

void BackgroundJobs::poll() {
    std::deque<Completion> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (done_.empty()) return;
        ready.swap(done_);
    }
    // Run from a private list without the lock, so a completion may queue more work.
    for (auto& c : ready) guarded(c);
}

void BackgroundJobs::flush() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Work must not call this: its own running_ count would never reach 0.
        finished_.wait(lock, [this] { return queued_.empty() && running_ == 0; });
    }
    poll();
}

bool BackgroundJobs::idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_.empty() && running_ == 0 && done_.empty();
}

}  // namespace bv
