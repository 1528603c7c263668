#pragma once
// Work that would hold up a frame (encoding and writing a picture) runs on
// one worker thread; its completion comes back to the main thread through
// the engine's frame, like a network completion. Where there are no threads
// (a browser build without them) the work runs at the next poll instead.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace bv {

class BackgroundJobs {
public:
    // What the worker hands back: runs on the main thread.
    using Completion = std::function<void()>;
    using Work = std::function<Completion()>;

    BackgroundJobs() = default;
    // Finishes the work already queued (so no file is left half written),
    // then stops the worker. Completions not yet delivered are dropped.
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    // Queues work for the worker (started at the first job). Main thread.
    void run(Work work);
    // Delivers the completions of finished work, oldest first. Main thread.
    void poll();
    // Waits for all queued work and delivers its completions (tests, and the
    // headless driver). Main thread.
    void flush();
    // No work queued or running and no completion waiting.
    bool idle() const;

    // Replays. The observer hears how many completions each poll delivered.
    // With a quota, a poll delivers exactly as many completions as it
    // answers (waiting for the work when it is not finished yet), so they
    // arrive in the same frames as in the recorded run. Main thread.
    void setDeliveryObserver(std::function<void(size_t)> observer) { observer_ = std::move(observer); }
    void setDeliveryQuota(std::function<size_t()> quota) { quota_ = std::move(quota); }

private:
    void loop();
    static Completion perform(Work& work);
    // Without a worker thread: the queued work, run by the caller.
    void runQueuedHere();

    mutable std::mutex mutex_;
    std::condition_variable wake_;      // the worker: work queued or stopping
    std::condition_variable finished_;  // flush(): a job has finished
    std::deque<Work> queued_;
    std::deque<Completion> done_;
    int running_ = 0;
    bool stopping_ = false;
    std::thread worker_;
    std::function<void(size_t)> observer_;
    std::function<size_t()> quota_;
};

}  // namespace bv
