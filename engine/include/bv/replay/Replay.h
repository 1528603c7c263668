#pragma once
// A replay: everything a run of the game takes in from outside, frame by
// frame, so that the same run can be played again exactly. The file is
// line-based text (docs/replays.md describes it); this is its content.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bv/core/Device.h"
#include "bv/core/Geometry.h"
#include "bv/flow/Touch.h"
#include "bv/net/HttpClient.h"

namespace bv {

// The format this build writes and the only one it plays.
constexpr int kReplayFormatVersion = 1;
// The first line of every replay file starts with this.
constexpr std::string_view kReplayMagic = "BVREPLAY";
// Frames between two checkpoints, unless the recording says otherwise.
constexpr uint32_t kDefaultCheckpointEvery = 100;
// The most frames a replay holds: a little more than a day at 100 frames a
// second (40 MB of intervals in memory). A recording stops there and the
// reader refuses longer ones.
constexpr uint64_t kReplayMaxFrames = 10'000'000;
// The largest screen side a replay may declare, in pixels. The biggest
// screens the game runs on are 8K displays (7680 x 4320) and tablets of
// 2048 x 2732; a side of 8192 is also the largest texture most graphics
// drivers and the software renderer's surfaces take, and a play of such a
// screen holds 256 MB of pixels. Anything larger is not a recorded run.
constexpr int kReplayMaxScreenSide = 8192;

// A checksum of exact values: 64-bit FNV-1a over the bytes of each value,
// reals by their exact IEEE-754 bits (so 0.1 + 0.2 and 0.3 differ, as they
// do in the game). Two runs agree only if every value hashed is the same to
// the last bit.
class StateHash {
public:
    void add(double v);
    void add(int64_t v);
    void add(uint64_t v);
    void add(int v) { add(static_cast<int64_t>(v)); }
    void add(bool v) { add(static_cast<int64_t>(v ? 1 : 0)); }
    void add(Vec2 v) {
        add(v.x);
        add(v.y);
    }
    void add(std::string_view text);
    uint64_t value() const { return h_; }

private:
    void bytes(const void* p, size_t n);
    uint64_t h_ = 0xcbf29ce484222325ull;
};

// One value of the settings store: its type ('b' boolean, 'i' integer, 's'
// text), its key and its value as text (booleans "0"/"1").
struct ReplaySetting {
    char type = 'i';
    std::string key;
    std::string value;
    friend bool operator==(const ReplaySetting&, const ReplaySetting&) = default;
};

// What the device said of itself at the launch.
struct ReplayDevice {
    TargetPlatform target = TargetPlatform::Other;
    std::string platformName = "linux";
    std::string language = "en";
    std::string deviceModel = "desktop";
    int screenWidth = 640, screenHeight = 1136;
};

struct ReplayTouch {
    uint64_t beforeFrame = 1;  // delivered just before this frame
    TouchPhase phase = TouchPhase::Began;
    int id = 0;
    Vec2 at;  // design units
};

// An answer of the device's clock, asked in (or after) frame atFrame.
struct ReplayClock {
    uint64_t atFrame = 0;
    int64_t epochSeconds = 0;
};
struct ReplayCalendar {
    uint64_t atFrame = 0;
    std::tm local{};
};

struct ReplayRequest {
    uint64_t atFrame = 0;
    HttpRequest::Method method = HttpRequest::Method::Get;
    std::string url;
};

struct ReplayHttpEvent {
    uint64_t frame = 0;    // delivered in this frame's network poll
    uint32_t request = 0;  // the request's number, from 0, in the order sent
    HttpEvent event;
};

struct ReplayJobs {
    uint64_t frame = 0;  // delivered in this frame
    uint32_t count = 0;  // background completions
};

struct ReplayCheckpoint {
    uint64_t frame = 0;  // taken after this frame
    uint64_t checksum = 0;
};

struct Replay {
    int formatVersion = kReplayFormatVersion;
    std::string gameVersion;
    ReplayDevice device;
    uint32_t checkpointEvery = kDefaultCheckpointEvery;
    // The settings the run found in the store, each as it was at the launch
    // (only the keys the run used).
    std::vector<ReplaySetting> startSettings;
    // Every frame's interval in whole microseconds; frame n is at n - 1.
    std::vector<uint32_t> frameMicros;
    std::vector<ReplayTouch> touches;
    // The device's answers, in the order the game asked.
    std::vector<ReplayClock> clockAnswers;
    std::vector<ReplayCalendar> calendarAnswers;
    std::vector<ReplayRequest> requests;
    std::vector<ReplayHttpEvent> httpEvents;
    std::vector<ReplayJobs> jobs;
    std::vector<ReplayCheckpoint> checkpoints;
    // The end of the run; a replay written before the end (with an error
    // report) has none.
    bool ended = false;
    uint64_t endChecksum = 0;
    std::vector<ReplaySetting> endSettings;
    std::string endSummary;  // a line for people: the scene, the score, ...

    uint64_t frameCount() const { return frameMicros.size(); }
    double seconds() const;
};

// A frame's interval as it is recorded and played: whole microseconds, so a
// played frame gets exactly the recorded dt.
uint32_t dtToMicros(double dt);
double microsToDt(uint32_t micros);

// The file's text. The lines follow the order in which things happened.
std::string writeReplay(const Replay& replay);

struct ReplayReadResult {
    std::optional<Replay> replay;
    // Why the text is not a replay this build plays: empty when it is.
    std::string error;
    // The line of the problem (from 1), 0 when it is the whole file.
    size_t line = 0;
    enum class Problem { None, NotAReplay, WrongVersion, Corrupt, Truncated } problem = Problem::None;
};
ReplayReadResult readReplay(std::string_view text);

// Text fields of the format: every byte outside the printable ASCII range,
// the blank and '%' become %XX; an empty text is "=" alone and every other
// starts with "=".
std::string escapeReplayText(std::string_view text);
std::optional<std::string> unescapeReplayText(std::string_view field);

}  // namespace bv
