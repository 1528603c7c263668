// The replay's text from its content: the header, then the body in the order
// things happened, then the end. Each kind of line has its own small writer;
// the body's kinds sit in one table with the frame each of their lines
// stands after.
#include <cstdio>
#include <string>

#include "bv/replay/Replay.h"
#include "replay/ReplayText.h"

namespace bv {

namespace {

using namespace replaytext;

void settingLine(std::string& out, const char* word, const ReplaySetting& s) {
    out += word;
    out += ' ';
    out += s.type;
    out += ' ';
    out += escapeReplayText(s.key);
    out += ' ';
    out += escapeReplayText(s.value);
    out += '\n';
}

// ---- the header's lines --------------------------------------------------------

void magicLine(std::string& out, const Replay& r) {
    out += std::string(kReplayMagic) + ' ' + std::to_string(r.formatVersion) + '\n';
}

void gameLine(std::string& out, const Replay& r) { out += "game " + escapeReplayText(r.gameVersion) + '\n'; }

void deviceLine(std::string& out, const Replay& r) {
    const ReplayDevice& d = r.device;
    out += std::string("device ") + targetName(d.target) + ' ' + escapeReplayText(d.platformName) + ' ' +
           escapeReplayText(d.language) + ' ' + escapeReplayText(d.deviceModel) + ' ' + std::to_string(d.screenWidth) +
           ' ' + std::to_string(d.screenHeight) + '\n';
}

void checkpointEveryLine(std::string& out, const Replay& r) {
    out += "checkpoint-every " + std::to_string(r.checkpointEvery) + '\n';
}

void startSettingLines(std::string& out, const Replay& r) {
    for (const auto& s : r.startSettings) settingLine(out, "setting", s);
}

using WholeLines = void (*)(std::string&, const Replay&);
constexpr WholeLines kHeader[] = {magicLine, gameLine, deviceLine, checkpointEveryLine, startSettingLines};

// ---- the body's lines, one kind a row ---------------------------------------------

// A kind of body line: how many the replay holds, the frame the i-th stands
// after, and its text. Within a frame the rows' order is the order of the
// lines.
struct BodyKind {
    size_t (*count)(const Replay&);
    uint64_t (*after)(const Replay&, size_t i);
    void (*write)(std::string& out, const Replay&, size_t i);
};

const BodyKind kBody[] = {
    // r: a request sent during or after the frame
    {[](const Replay& r) { return r.requests.size(); }, [](const Replay& r, size_t i) { return r.requests[i].atFrame; },
     [](std::string& out, const Replay& r, size_t i) {
         const auto& q = r.requests[i];
         out += "r " + std::to_string(i) + ' ' + (q.method == HttpRequest::Method::Post ? "POST " : "GET ") +
                escapeReplayText(q.url) + '\n';
     }},
    // h: an event delivered in the frame
    {[](const Replay& r) { return r.httpEvents.size(); },
     [](const Replay& r, size_t i) { return r.httpEvents[i].frame; },
     [](std::string& out, const Replay& r, size_t i) {
         const auto& h = r.httpEvents[i];
         out += "h " + std::to_string(h.request) + ' ' + escapeReplayText(h.event.name) + ' ' +
                std::to_string(h.event.statusCode) + ' ' + std::to_string(h.event.errorCode) + ' ' +
                escapeReplayText(h.event.errorMessage) + ' ' + escapeReplayText(h.event.headers) + ' ' +
                escapeReplayText(h.event.body) + '\n';
     }},
    // j: background completions delivered in the frame
    {[](const Replay& r) { return r.jobs.size(); }, [](const Replay& r, size_t i) { return r.jobs[i].frame; },
     [](std::string& out, const Replay& r, size_t i) { out += "j " + std::to_string(r.jobs[i].count) + '\n'; }},
    // c: the clock's answer
    {[](const Replay& r) { return r.clockAnswers.size(); },
     [](const Replay& r, size_t i) { return r.clockAnswers[i].atFrame; },
     [](std::string& out, const Replay& r, size_t i) {
         out += "c " + std::to_string(r.clockAnswers[i].epochSeconds) + '\n';
     }},
    // l: the calendar's answer
    {[](const Replay& r) { return r.calendarAnswers.size(); },
     [](const Replay& r, size_t i) { return r.calendarAnswers[i].atFrame; },
     [](std::string& out, const Replay& r, size_t i) {
         const std::tm& t = r.calendarAnswers[i].local;
         char buf[128];
         std::snprintf(buf, sizeof buf, "l %d %d %d %d %d %d %d %d %d\n", t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour,
                       t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday, t.tm_isdst);
         out += buf;
     }},
    // k: the checkpoint after the frame
    {[](const Replay& r) { return r.checkpoints.size(); },
     [](const Replay& r, size_t i) { return r.checkpoints[i].frame; },
     [](std::string& out, const Replay& r, size_t i) {
         out += "k " + std::to_string(r.checkpoints[i].frame) + ' ' + hex64(r.checkpoints[i].checksum) + '\n';
     }},
    // t: a touch before the next frame
    {[](const Replay& r) { return r.touches.size(); },
     [](const Replay& r, size_t i) {
         const uint64_t before = r.touches[i].beforeFrame;
         return before == 0 ? 0 : before - 1;
     },
     [](std::string& out, const Replay& r, size_t i) {
         const auto& t = r.touches[i];
         out += std::string("t ") + phaseLetter(t.phase) + ' ' + std::to_string(t.id) + ' ' + exactReal(t.at.x) + ' ' +
                exactReal(t.at.y) + '\n';
     }},
};
constexpr size_t kBodyKinds = sizeof kBody / sizeof kBody[0];

// Frames between other lines go on one line, runs of equal intervals as
// D*N, at most 16 items a line.
class FrameLine {
public:
    explicit FrameLine(std::string& out) : out_(out) {}
    void add(uint32_t us) {
        if (runLength_ > 0 && us != runValue_) {
            closeRun();
            if (items_ >= 16) flush();
        }
        runValue_ = us;
        ++runLength_;
    }
    void flush() {
        closeRun();
        if (items_ > 0) out_ += 'f' + line_ + '\n';
        line_.clear();
        items_ = 0;
    }

private:
    void closeRun() {
        if (runLength_ == 0) return;
        line_ += ' ';
        line_ += std::to_string(runValue_);
        if (runLength_ > 1) line_ += '*' + std::to_string(runLength_);
        runLength_ = 0;
        ++items_;
    }
    std::string& out_;
    std::string line_;
    size_t items_ = 0;
    uint32_t runValue_ = 0;
    uint64_t runLength_ = 0;
};

// ---- the end's lines ---------------------------------------------------------------

void endLines(std::string& out, const Replay& r) {
    if (!r.ended) {
        out += "cut " + std::to_string(r.frameMicros.size()) + '\n';
        return;
    }
    for (const auto& s : r.endSettings) settingLine(out, "final", s);
    out += "summary " + escapeReplayText(r.endSummary) + '\n';
    out += "end " + std::to_string(r.frameMicros.size()) + ' ' + hex64(r.endChecksum) + '\n';
}

}  // namespace

std::string writeReplay(const Replay& r) {
    std::string out;
    out.reserve(r.frameMicros.size() * 4 + 4096);
    for (WholeLines lines : kHeader) lines(out, r);

    FrameLine frames(out);
    size_t next[kBodyKinds] = {};
    // Every line that stands after frame k, kind by kind; the frames before
    // them end their line first.
    auto linesAfter = [&](uint64_t k) {
        bool any = false;
        for (size_t kind = 0; kind < kBodyKinds; ++kind) {
            const BodyKind& b = kBody[kind];
            for (size_t& i = next[kind]; i < b.count(r) && b.after(r, i) <= k; ++i) {
                if (!any) frames.flush();
                any = true;
                b.write(out, r, i);
            }
        }
    };
    linesAfter(0);
    for (uint64_t k = 1; k <= r.frameMicros.size(); ++k) {
        frames.add(r.frameMicros[k - 1]);
        linesAfter(k);
    }
    frames.flush();
    // Whatever is stamped past the last frame (asked after it).
    linesAfter(~0ull - 1);
    endLines(out, r);
    return out;
}

}  // namespace bv
