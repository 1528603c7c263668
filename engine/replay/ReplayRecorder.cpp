#include "bv/replay/ReplayRecorder.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <system_error>

#include "bv/core/Log.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/SettingsStore.h"

namespace bv {

// What the wrappers and the recorder share: the wrappers live inside the
// engine, the recorder beside it, and either may go first.
namespace {

// The run's last minutes as lines for people: what came in, frame by
// frame, with the time of the run. Frames go in groups of up to a second;
// lines older than the window, or past the byte budget, fall off the front.
class RecentLines {
public:
    void setWindow(double seconds, size_t bytes) {
        windowMicros_ = static_cast<uint64_t>(seconds * 1e6);
        maxBytes_ = bytes;
    }
    void frame(uint32_t us) {
        ++frames_;
        if (groupCount_ == 0) {
            groupFirst_ = frames_;
            groupStart_ = now_;
            minUs_ = maxUs_ = us;
        }
        ++groupCount_;
        minUs_ = std::min(minUs_, us);
        maxUs_ = std::max(maxUs_, us);
        now_ += us;
        if (now_ - groupStart_ >= 1'000'000) closeGroup();
    }
    void add(const std::string& what) {
        closeGroup();
        push(now_, frames_, what);
    }
    uint64_t frames() const { return frames_; }
    uint64_t nowMicros() const { return now_; }
    // The lines kept, the open group of frames with them.
    std::string text() const {
        std::string out;
        for (const Line& l : lines_) out += l.text;
        if (groupCount_ > 0) out += line(groupStart_, groupFirst_, groupText());
        return out;
    }
    uint64_t firstMicros() const { return lines_.empty() ? groupStart_ : lines_.front().atMicros; }

private:
    struct Line {
        uint64_t atMicros;
        std::string text;
    };
    static std::string line(uint64_t atMicros, uint64_t frame, const std::string& what) {
        char head[64];
        std::snprintf(head, sizeof head, "at %.3f s, frame %llu: ", static_cast<double>(atMicros) / 1e6,
                      static_cast<unsigned long long>(frame));
        return head + what + '\n';
    }
    std::string groupText() const {
        char buf[96];
        if (minUs_ == maxUs_)
            std::snprintf(buf, sizeof buf, "%llu frame%s of %.3f ms", static_cast<unsigned long long>(groupCount_),
                          groupCount_ == 1 ? "" : "s", minUs_ / 1e3);
        else
            std::snprintf(buf, sizeof buf, "%llu frames of %.3f to %.3f ms",
                          static_cast<unsigned long long>(groupCount_), minUs_ / 1e3, maxUs_ / 1e3);
        return buf;
    }
    void closeGroup() {
        if (groupCount_ == 0) return;
        push(groupStart_, groupFirst_, groupText());
        groupCount_ = 0;
    }
    void push(uint64_t atMicros, uint64_t frame, const std::string& what) {
        lines_.push_back({atMicros, line(atMicros, frame, what)});
        bytes_ += lines_.back().text.size();
        while (!lines_.empty() && (bytes_ > maxBytes_ || lines_.front().atMicros + windowMicros_ < now_)) {
            bytes_ -= lines_.front().text.size();
            lines_.pop_front();
        }
    }

    std::deque<Line> lines_;
    size_t bytes_ = 0;
    uint64_t windowMicros_ = 300'000'000;
    size_t maxBytes_ = 2 << 20;
    uint64_t frames_ = 0;  // frames seen, recorded or not
    uint64_t now_ = 0;     // the run's time in microseconds
    uint64_t groupFirst_ = 0, groupCount_ = 0, groupStart_ = 0;
    uint32_t minUs_ = 0, maxUs_ = 0;
};

std::string describeTouch(TouchPhase phase, int id, Vec2 at) {
    const char* what = phase == TouchPhase::Began   ? "began"
                       : phase == TouchPhase::Moved ? "moved"
                       : phase == TouchPhase::Ended ? "ended"
                                                    : "cancelled";
    char buf[128];
    std::snprintf(buf, sizeof buf, "touch %s, id %d, at (%.2f, %.2f)", what, id, at.x, at.y);
    return buf;
}

}  // namespace

struct ReplayRecorder::Record {
    Replay replay;
    uint64_t frame = 0;  // frames begun so far
    bool recording = true;
    // Every key the run has touched, with its value as the store holds it now.
    std::map<std::string, ReplaySetting> settings;

    // The replay's memory is counted as it grows (the bytes of each item
    // and of its texts); past the budget the recording stops, and what it
    // holds stays a replay of the run from its launch up to there.
    size_t bytes = 0;
    size_t budget = kDefaultReplayBudget;
    bool full() const { return bytes >= budget || replay.frameMicros.size() >= kReplayMaxFrames; }
    RecentLines recent;
    void note(const std::string& what) { recent.add(what); }
    void firstSeen(char type, const std::string& key, std::string value) {
        if (settings.count(key)) return;
        ReplaySetting s{type, key, value};
        settings[key] = s;
        replay.startSettings.push_back(std::move(s));
    }
    void written(char type, const std::string& key, std::string value) {
        settings[key] = ReplaySetting{type, key, std::move(value)};
    }
};

namespace {

using Record = ReplayRecorder::Record;

class RecordingDevice : public Device {
public:
    RecordingDevice(std::unique_ptr<Device> inner, std::shared_ptr<Record> rec)
        : inner_(std::move(inner)), rec_(std::move(rec)) {}
    TargetPlatform targetPlatform() const override { return inner_->targetPlatform(); }
    std::string platformName() const override { return inner_->platformName(); }
    std::string languageCode() const override { return inner_->languageCode(); }
    std::string deviceModel() const override { return inner_->deviceModel(); }
    Size screenPixels() const override { return inner_->screenPixels(); }
    int64_t epochSeconds() const override {
        const int64_t t = inner_->epochSeconds();
        if (rec_->recording) {
            rec_->replay.clockAnswers.push_back({rec_->frame, t});
            rec_->bytes += sizeof(ReplayClock);
        }
        rec_->note("the clock answered " + std::to_string(t));
        return t;
    }
    std::tm localTime() const override {
        const std::tm t = inner_->localTime();
        if (rec_->recording) {
            rec_->replay.calendarAnswers.push_back({rec_->frame, t});
            rec_->bytes += sizeof(ReplayCalendar);
        }
        char buf[96];
        std::snprintf(buf, sizeof buf, "the calendar answered %04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        rec_->note(buf);
        return t;
    }
    bool openURL(const std::string& url) override { return inner_->openURL(url); }

private:
    std::unique_ptr<Device> inner_;
    std::shared_ptr<Record> rec_;
};

class RecordingHttp : public HttpClient {
public:
    RecordingHttp(std::unique_ptr<HttpClient> inner, std::shared_ptr<Record> rec)
        : inner_(std::move(inner)), rec_(std::move(rec)) {}
    void send(HttpRequest request, HttpListener listener) override {
        const auto index = static_cast<uint32_t>(sent_++);
        if (rec_->recording) {
            rec_->replay.requests.push_back({rec_->frame, request.method, request.url});
            rec_->bytes += sizeof(ReplayRequest) + request.url.size();
        }
        rec_->note("request " + std::to_string(index) +
                   " sent: " + (request.method == HttpRequest::Method::Post ? "POST " : "GET ") + logSafe(request.url));
        inner_->send(std::move(request), [rec = rec_, index, listener = std::move(listener)](const HttpEvent& e) {
            if (rec->recording) {
                rec->replay.httpEvents.push_back({std::max<uint64_t>(rec->frame, 1), index, e});
                rec->bytes +=
                    sizeof(ReplayHttpEvent) + e.name.size() + e.errorMessage.size() + e.headers.size() + e.body.size();
            }
            rec->note("request " + std::to_string(index) + ": " + logSafe(e.name) + ", status " +
                      std::to_string(e.statusCode) + ", " + std::to_string(e.body.size()) + " bytes" +
                      (e.errorMessage.empty() ? "" : ", " + logSafe(e.errorMessage)));
            listener(e);
        });
    }
    void poll() override { inner_->poll(); }
    bool idle() const override { return inner_->idle(); }

private:
    std::unique_ptr<HttpClient> inner_;
    std::shared_ptr<Record> rec_;
    size_t sent_ = 0;
};

class RecordingSettings : public SettingsStore {
public:
    RecordingSettings(std::unique_ptr<SettingsStore> inner, std::shared_ptr<Record> rec)
        : inner_(std::move(inner)), rec_(std::move(rec)) {}
    bool getBool(const std::string& key, bool def) override {
        const bool v = inner_->getBool(key, def);
        rec_->firstSeen('b', key, v ? "1" : "0");
        return v;
    }
    int64_t getInt(const std::string& key, int64_t def) override {
        const int64_t v = inner_->getInt(key, def);
        rec_->firstSeen('i', key, std::to_string(v));
        return v;
    }
    std::string getString(const std::string& key, const std::string& def) override {
        std::string v = inner_->getString(key, def);
        rec_->firstSeen('s', key, v);
        return v;
    }
    void setBool(const std::string& key, bool value) override {
        inner_->setBool(key, value);
        rec_->written('b', key, value ? "1" : "0");
    }
    void setInt(const std::string& key, int64_t value) override {
        inner_->setInt(key, value);
        rec_->written('i', key, std::to_string(value));
    }
    void setString(const std::string& key, const std::string& value) override {
        inner_->setString(key, value);
        rec_->written('s', key, value);
    }
    int64_t addInt(const std::string& key, int64_t n, int64_t def) override {
        startValue(key);
        const int64_t sum = inner_->addInt(key, n, def);
        rec_->written('i', key, std::to_string(sum));
        return sum;
    }
    void setIntMax(const std::string& key, int64_t value) override {
        startValue(key);
        inner_->setIntMax(key, value);
        rec_->written('i', key, std::to_string(inner_->getInt(key, value)));
    }
    // Whether the store could read its file is not recorded: a play's store
    // always can.
    bool knows(const std::string& key) override { return inner_->knows(key); }
    void poll(double dt) override { inner_->poll(dt); }

private:
    // The value an integer held at the launch, when the run first changes it
    // without reading it first; none when it was not stored.
    void startValue(const std::string& key) {
        if (rec_->settings.count(key)) return;
        constexpr int64_t kAbsent = INT64_MIN;
        const int64_t v = inner_->getInt(key, kAbsent);
        if (v != kAbsent) rec_->firstSeen('i', key, std::to_string(v));
    }

    std::unique_ptr<SettingsStore> inner_;
    std::shared_ptr<Record> rec_;
};

}  // namespace

ReplayRecorder::ReplayRecorder(std::string gameVersion, uint32_t checkpointEvery) : rec_(std::make_shared<Record>()) {
    rec_->replay.gameVersion = std::move(gameVersion);
    rec_->replay.checkpointEvery = checkpointEvery == 0 ? kDefaultCheckpointEvery : checkpointEvery;
    rec_->replay.frameMicros.reserve(1 << 16);
}

ReplayRecorder::~ReplayRecorder() { detach(); }

EngineServices ReplayRecorder::wrap(EngineServices s) {
    if (s.device) {
        ReplayDevice& d = rec_->replay.device;
        d.target = s.device->targetPlatform();
        d.platformName = s.device->platformName();
        d.language = s.device->languageCode();
        d.deviceModel = s.device->deviceModel();
        const Size px = s.device->screenPixels();
        d.screenWidth = std::max(1, static_cast<int>(px.width));
        d.screenHeight = std::max(1, static_cast<int>(px.height));
        s.device = std::make_unique<RecordingDevice>(std::move(s.device), rec_);
    }
    if (s.http) s.http = std::make_unique<RecordingHttp>(std::move(s.http), rec_);
    if (s.settings) s.settings = std::make_unique<RecordingSettings>(std::move(s.settings), rec_);
    return s;
}

void ReplayRecorder::attach(Engine& engine) {
    engine_ = &engine;
    engine.setFrameTap(this);
    engine.backgroundJobs().setDeliveryObserver([rec = rec_](size_t n) {
        if (rec->recording) {
            rec->replay.jobs.push_back({std::max<uint64_t>(rec->frame, 1), static_cast<uint32_t>(n)});
            rec->bytes += sizeof(ReplayJobs);
        }
        rec->note(std::to_string(n) + " background completion" + (n == 1 ? "" : "s"));
    });
}

void ReplayRecorder::detach() {
    if (!engine_) return;
    engine_->setFrameTap(nullptr);
    engine_->backgroundJobs().setDeliveryObserver(nullptr);
    engine_ = nullptr;
}

void ReplayRecorder::setProbe(StateProbe probe, StateSummary summary) {
    probe_ = std::move(probe);
    summary_ = std::move(summary);
}

void ReplayRecorder::setLimits(size_t replayBytes, double recentSeconds, size_t recentBytes) {
    rec_->budget = replayBytes;
    rec_->recent.setWindow(recentSeconds, recentBytes);
}

bool ReplayRecorder::stopped() const { return !rec_->recording; }

size_t ReplayRecorder::replayBytes() const { return rec_->bytes; }

double ReplayRecorder::frameBegins(uint64_t, double dt) {
    const uint32_t us = dtToMicros(dt);
    rec_->recent.frame(us);
    if (!rec_->recording) return dt;
    if (rec_->full()) {
        rec_->recording = false;
        rec_->note("the replay stops here, after frame " + std::to_string(rec_->frame) + " (its memory budget)");
        return dt;
    }
    ++rec_->frame;
    rec_->replay.frameMicros.push_back(us);
    rec_->bytes += sizeof(uint32_t);
    return microsToDt(us);
}

void ReplayRecorder::frameEnded(uint64_t) {
    // Every ten seconds of the run, a line on where it stands.
    const uint64_t now = rec_->recent.nowMicros();
    if (summary_ && now / 10'000'000 != lastStateLine_ / 10'000'000) {
        lastStateLine_ = now;
        rec_->note("state: " + summary_());
    }
    if (!rec_->recording) return;
    const uint64_t f = rec_->frame;
    if (f % rec_->replay.checkpointEvery == 0) {
        rec_->replay.checkpoints.push_back({f, probe_ ? probe_() : 0});
        rec_->bytes += sizeof(ReplayCheckpoint);
    }
}

void ReplayRecorder::touched(uint64_t, TouchPhase phase, int id, Vec2 at) {
    rec_->note(describeTouch(phase, id, at));
    if (!rec_->recording) return;
    rec_->replay.touches.push_back({rec_->frame + 1, phase, id, at});
    rec_->bytes += sizeof(ReplayTouch);
}

std::string ReplayRecorder::lastMinutes() const {
    const RecentLines& r = rec_->recent;
    char head[512];
    std::snprintf(head, sizeof head,
                  "BV %s: the last %.0f s of a run of %.0f s (%llu frames), as lines for people; not a replay.\n"
                  "The replay beside this file holds frames 1 to %llu%s.\n",
                  rec_->replay.gameVersion.c_str(), static_cast<double>(r.nowMicros() - r.firstMicros()) / 1e6,
                  static_cast<double>(r.nowMicros()) / 1e6, static_cast<unsigned long long>(r.frames()),
                  static_cast<unsigned long long>(rec_->frame),
                  rec_->recording ? ", the whole run" : ", where its memory budget ran out");
    std::string out = head + r.text();
    if (summary_) out += "at the end: " + summary_() + "\n";
    return out;
}

Replay ReplayRecorder::sofar() const {
    Replay r = rec_->replay;
    r.ended = false;
    return r;
}

std::string writeRunSoFar(const ReplayRecorder& recorder, const FileSystem& files, const std::string& name) {
    const std::string path = files.writablePath() + name;
    const std::string text = writeReplay(recorder.sofar());
    return files.writeBytes(path, text.data(), text.size()) ? path : std::string();
}

std::string errorReplayName(int64_t launchTime) {
    return std::string(kErrorReplayPrefix) + std::to_string(launchTime) + ".bvr";
}

std::vector<std::string> writeErrorReplay(const ReplayRecorder& recorder, const FileSystem& files,
                                          const std::string& name) {
    std::vector<std::string> lines;
    const std::string path = writeRunSoFar(recorder, files, name);
    lines.push_back(path.empty() ? "the replay of this run could not be written" : "replay of this run: " + path);
    if (!recorder.stopped()) return lines;
    // The replay stopped at its budget, long before the failure: the lead-up
    // to it goes beside it as text.
    const std::string stem =
        name.size() > 4 && name.substr(name.size() - 4) == ".bvr" ? name.substr(0, name.size() - 4) : name;
    const std::string textPath = files.writablePath() + stem + ".txt";
    const std::string text = recorder.lastMinutes();
    lines.push_back(files.writeBytes(textPath, text.data(), text.size())
                        ? "the replay stops at its budget; the run's last minutes: " + textPath
                        : "the run's last minutes could not be written");
    return lines;
}

namespace {

// The launch time in an error replay's (or its text's) name, if it is one.
std::optional<int64_t> errorReplayTime(const std::string& fileName) {
    const std::string_view prefix = kErrorReplayPrefix;
    if (fileName.size() <= prefix.size() + 4 || fileName.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string_view ext(fileName.data() + fileName.size() - 4, 4);
    if (ext != ".bvr" && ext != ".txt") return std::nullopt;
    const std::string_view digits(fileName.data() + prefix.size(), fileName.size() - prefix.size() - 4);
    int64_t t = 0;
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), t);
    if (ec != std::errc() || p != digits.data() + digits.size() || t < 0) return std::nullopt;
    return t;
}

}  // namespace

int removeOldErrorReplays(const std::string& writableDir, size_t keep, Log& log) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::map<int64_t, std::vector<fs::path>> byTime;
    for (fs::directory_iterator it(writableDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) && !it->is_symlink(ec)) continue;
        if (auto t = errorReplayTime(it->path().filename().string())) byTime[*t].push_back(it->path());
    }
    int removed = 0;
    size_t kept = 0;
    for (auto it = byTime.rbegin(); it != byTime.rend(); ++it) {
        if (kept++ < keep) continue;
        for (const fs::path& p : it->second) {
            if (fs::remove(p, ec)) {
                ++removed;
            } else if (ec) {
                log.error("cannot remove the old error replay " + logSafe(p.string()) + ": " + ec.message());
            }
        }
    }
    if (removed > 0) log.info("removed " + std::to_string(removed) + " old error replay file(s)");
    return removed;
}

Replay ReplayRecorder::finish() const {
    Replay r = sofar();
    r.ended = true;
    r.endChecksum = probe_ ? probe_() : 0;
    for (const auto& [key, s] : rec_->settings) r.endSettings.push_back(s);
    r.endSummary = summary_ ? summary_() : std::string();
    return r;
}

}  // namespace bv
