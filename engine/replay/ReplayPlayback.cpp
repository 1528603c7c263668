#include "bv/replay/ReplayPlayback.h"

#include <map>

#include "bv/core/Error.h"
#include "bv/core/Log.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/SettingsStore.h"

namespace bv {

// What the replay's services and the player share.
struct ReplayPlayback::Feed {
    const Replay* replay = nullptr;
    uint64_t frame = 0;  // frames begun
    size_t clock = 0, calendar = 0, requests = 0, httpEvents = 0, jobs = 0;
    // The first way the game asked for something the recorded run did not.
    std::string problem;
    uint64_t problemFrame = 0;
    void mismatch(std::string what) {
        if (!problem.empty()) return;
        problem = std::move(what);
        problemFrame = frame;
    }
};

namespace {

using Feed = ReplayPlayback::Feed;

class ReplayedDevice : public Device {
public:
    explicit ReplayedDevice(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {}
    const ReplayDevice& d() const { return feed_->replay->device; }
    TargetPlatform targetPlatform() const override { return d().target; }
    std::string platformName() const override { return d().platformName; }
    std::string languageCode() const override { return d().language; }
    std::string deviceModel() const override { return d().deviceModel; }
    Size screenPixels() const override {
        return {static_cast<double>(d().screenWidth), static_cast<double>(d().screenHeight)};
    }
    int64_t epochSeconds() const override {
        const auto& answers = feed_->replay->clockAnswers;
        if (feed_->clock >= answers.size()) {
            feed_->mismatch("the game asked the clock more often than in the recorded run");
            return answers.empty() ? 0 : answers.back().epochSeconds;
        }
        return answers[feed_->clock++].epochSeconds;
    }
    std::tm localTime() const override {
        const auto& answers = feed_->replay->calendarAnswers;
        if (feed_->calendar >= answers.size()) {
            feed_->mismatch("the game asked the calendar more often than in the recorded run");
            return answers.empty() ? std::tm{} : answers.back().local;
        }
        return answers[feed_->calendar++].local;
    }
    // Links are not opened during a replay.
    bool openURL(const std::string& url) override { return isOpenableURL(url); }

private:
    std::shared_ptr<Feed> feed_;
};

// Delivers the recorded events of each request in the frames they came in.
class ReplayedHttp : public HttpClient {
public:
    explicit ReplayedHttp(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {}
    void send(HttpRequest request, HttpListener listener) override {
        const auto& recorded = feed_->replay->requests;
        const size_t i = feed_->requests++;
        if (i >= recorded.size()) {
            feed_->mismatch("the game sent more requests than in the recorded run (" + request.url + ")");
        } else if (recorded[i].url != request.url || recorded[i].method != request.method) {
            feed_->mismatch("request " + std::to_string(i) + " differs: recorded " + recorded[i].url + ", now " +
                            request.url);
        } else if (recorded[i].atFrame != feed_->frame) {
            feed_->mismatch("request " + std::to_string(i) + " was sent in frame " + std::to_string(feed_->frame) +
                            ", recorded in frame " + std::to_string(recorded[i].atFrame));
        }
        listeners_[i] = std::move(listener);
    }
    void poll() override {
        const auto& events = feed_->replay->httpEvents;
        while (feed_->httpEvents < events.size() && events[feed_->httpEvents].frame <= feed_->frame) {
            const ReplayHttpEvent& e = events[feed_->httpEvents];
            auto it = listeners_.find(e.request);
            if (it == listeners_.end()) {
                // Its request has not been sent (yet): the run has gone another way.
                feed_->mismatch("an answer to request " + std::to_string(e.request) + " that was not sent");
                return;
            }
            ++feed_->httpEvents;
            HttpListener listener = it->second;
            guarded([&] { listener(e.event); });
        }
    }

    bool idle() const override { return feed_->httpEvents >= feed_->replay->httpEvents.size(); }

private:
    std::shared_ptr<Feed> feed_;
    std::map<uint32_t, HttpListener> listeners_;
};

std::string hex(uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string readSetting(SettingsStore& store, const ReplaySetting& s) {
    switch (s.type) {
        case 'b':
            return store.getBool(s.key, s.value != "1") ? "1" : "0";
        case 'i': {
            // A default that differs from the expected value shows a missing key.
            const int64_t expected = std::stoll(s.value);
            return std::to_string(store.getInt(s.key, expected ^ 1));
        }
        default:
            return store.getString(s.key, s.value + "\x01");
    }
}

}  // namespace

ReplayPlayback::ReplayPlayback(Replay replay, std::string thisVersion)
    : replay_(std::move(replay)), thisVersion_(std::move(thisVersion)), feed_(std::make_shared<Feed>()) {
    feed_->replay = &replay_;
}

ReplayPlayback::~ReplayPlayback() { detach(); }

EngineServices ReplayPlayback::services(std::unique_ptr<Log> log, std::unique_ptr<FileSystem> files,
                                        std::unique_ptr<Audio> audio, const std::string& settingsPath) {
    EngineServices s;
    s.settings = openSqliteSettings(settingsPath, *log);
    for (const auto& v : replay_.startSettings) {
        if (v.type == 'b') s.settings->setBool(v.key, v.value == "1");
        if (v.type == 'i') s.settings->setInt(v.key, std::stoll(v.value));
        if (v.type == 's') s.settings->setString(v.key, v.value);
    }
    settings_ = s.settings.get();
    s.log = std::move(log);
    s.files = std::move(files);
    s.audio = std::move(audio);
    s.device = std::make_unique<ReplayedDevice>(feed_);
    s.http = std::make_unique<ReplayedHttp>(feed_);
    return s;
}

void ReplayPlayback::attach(Engine& engine) {
    engine_ = &engine;
    engine.setFrameTap(this);
    // Background completions arrive in the frames they did when recorded.
    engine.backgroundJobs().setDeliveryQuota([feed = feed_]() -> size_t {
        const auto& jobs = feed->replay->jobs;
        if (feed->jobs < jobs.size() && jobs[feed->jobs].frame == feed->frame) return jobs[feed->jobs++].count;
        return 0;
    });
}

void ReplayPlayback::detach() {
    if (!engine_) return;
    engine_->setFrameTap(nullptr);
    engine_->backgroundJobs().setDeliveryQuota(nullptr);
    engine_ = nullptr;
}

void ReplayPlayback::setProbe(StateProbe probe, StateSummary summary) {
    probe_ = std::move(probe);
    summary_ = std::move(summary);
}

double ReplayPlayback::dtOfNextFrame() const {
    return played_ < replay_.frameMicros.size() ? microsToDt(replay_.frameMicros[played_]) : 0;
}

bool ReplayPlayback::step() {
    if (done() || !engine_) return false;
    const uint64_t next = played_ + 1;
    while (touch_ < replay_.touches.size() && replay_.touches[touch_].beforeFrame <= next) {
        const ReplayTouch& t = replay_.touches[touch_++];
        engine_->touch(t.phase, t.id, t.at);
    }
    engine_->frame(microsToDt(replay_.frameMicros[played_]));
    return true;
}

double ReplayPlayback::frameBegins(uint64_t, double dt) {
    ++played_;
    feed_->frame = played_;
    return dt;
}

void ReplayPlayback::diverge(uint64_t frame, std::string message) {
    if (!divergence_) divergence_ = ReplayDivergence{frame, std::move(message)};
}

void ReplayPlayback::frameEnded(uint64_t) {
    if (!feed_->problem.empty()) diverge(feed_->problemFrame, feed_->problem);
    while (checkpoint_ < replay_.checkpoints.size() && replay_.checkpoints[checkpoint_].frame <= played_) {
        const ReplayCheckpoint& k = replay_.checkpoints[checkpoint_++];
        if (k.frame != played_) continue;
        const uint64_t now = probe_ ? probe_() : 0;
        if (now == k.checksum) {
            ++matched_;
            continue;
        }
        std::string why = "the checkpoint at frame " + std::to_string(k.frame) + " differs (recorded " +
                          hex(k.checksum) + ", played " + hex(now) + ")";
        if (replay_.gameVersion != thisVersion_)
            why += "; the replay was recorded by version " + replay_.gameVersion + ", this is " + thisVersion_;
        diverge(k.frame, why);
        break;
    }
}

std::optional<ReplayDivergence> ReplayPlayback::verdict() {
    if (divergence_) return divergence_;
    if (played_ < replay_.frameCount()) return ReplayDivergence{played_, "the play stopped before the replay's end"};
    if (!replay_.ended || ended_) return divergence_;
    ended_ = true;
    const uint64_t now = probe_ ? probe_() : 0;
    if (now != replay_.endChecksum) {
        diverge(played_, "the end state differs (recorded " + hex(replay_.endChecksum) + ", played " + hex(now) + ")");
        return divergence_;
    }
    if (settings_) {
        for (const auto& s : replay_.endSettings) {
            const std::string v = readSetting(*settings_, s);
            if (v != s.value) {
                diverge(played_, "the stored setting \"" + s.key + "\" is " + v + " at the end, recorded " + s.value);
                return divergence_;
            }
        }
    }
    return divergence_;
}

std::string ReplayPlayback::summary() const { return summary_ ? summary_() : std::string(); }

}  // namespace bv
