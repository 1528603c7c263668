#include "bv/replay/ReplayRecorder.h"

#include <algorithm>
#include <cstdint>

#include "bv/core/Log.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/SettingsStore.h"

namespace bv {

// What the wrappers and the recorder share: the wrappers live inside the
// engine, the recorder beside it, and either may go first.
struct ReplayRecorder::Record {
    Replay replay;
    uint64_t frame = 0;  // frames begun so far
    bool recording = true;
    // Every key the run has touched, with its value as the store holds it now.
    std::map<std::string, ReplaySetting> settings;

    // A run longer than this (about a day at 100 frames a second) is no
    // longer recorded; the reader refuses longer ones too.
    static constexpr size_t kMaxFrames = 10'000'000;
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
        if (rec_->recording) rec_->replay.clockAnswers.push_back({rec_->frame, t});
        return t;
    }
    std::tm localTime() const override {
        const std::tm t = inner_->localTime();
        if (rec_->recording) rec_->replay.calendarAnswers.push_back({rec_->frame, t});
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
        if (rec_->recording) rec_->replay.requests.push_back({rec_->frame, request.method, request.url});
        inner_->send(std::move(request), [rec = rec_, index, listener = std::move(listener)](const HttpEvent& e) {
            if (rec->recording) rec->replay.httpEvents.push_back({std::max<uint64_t>(rec->frame, 1), index, e});
            listener(e);
        });
    }
    void poll() override { inner_->poll(); }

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
        if (rec->recording) rec->replay.jobs.push_back({std::max<uint64_t>(rec->frame, 1), static_cast<uint32_t>(n)});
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

double ReplayRecorder::frameBegins(uint64_t, double dt) {
    const uint32_t us = dtToMicros(dt);
    if (!rec_->recording) return dt;
    if (rec_->replay.frameMicros.size() >= Record::kMaxFrames) {
        rec_->recording = false;
        return dt;
    }
    ++rec_->frame;
    rec_->replay.frameMicros.push_back(us);
    return microsToDt(us);
}

void ReplayRecorder::frameEnded(uint64_t) {
    if (!rec_->recording) return;
    const uint64_t f = rec_->frame;
    if (f % rec_->replay.checkpointEvery == 0) rec_->replay.checkpoints.push_back({f, probe_ ? probe_() : 0});
}

void ReplayRecorder::touched(uint64_t, TouchPhase phase, int id, Vec2 at) {
    if (rec_->recording) rec_->replay.touches.push_back({rec_->frame + 1, phase, id, at});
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

Replay ReplayRecorder::finish() const {
    Replay r = sofar();
    r.ended = true;
    r.endChecksum = probe_ ? probe_() : 0;
    for (const auto& [key, s] : rec_->settings) r.endSettings.push_back(s);
    r.endSummary = summary_ ? summary_() : std::string();
    return r;
}

}  // namespace bv
