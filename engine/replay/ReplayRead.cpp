// The replay's content from its text: the first line names the format, then
// every line is read by the parser of its kind, one small function a kind
// in one table. Nothing a parser meets escapes as an exception: whatever the
// text, the answer is a replay or the reason and the line.
#include <exception>
#include <string>

#include "bv/replay/Replay.h"
#include "replay/ReplayText.h"

namespace bv {

namespace {

using namespace replaytext;

// What the lines read so far have built.
struct Reading {
    Replay r;
    uint64_t frame = 0;  // frames read so far
    bool haveGame = false, haveDevice = false;
    bool body = false;    // a line of the body has been read
    bool closed = false;  // the end (or cut) line has been read
    std::string why;      // a parser's own reason, instead of "a broken ... line"
};

bool setting(const Words& w, ReplaySetting& s) {
    if (w.size() != 4 || w[1].size() != 1) return false;
    s.type = w[1][0];
    if (s.type != 'b' && s.type != 'i' && s.type != 's') return false;
    auto key = unescapeReplayText(w[2]);
    auto value = unescapeReplayText(w[3]);
    if (!key || !value || key->empty()) return false;
    s.key = *key;
    s.value = *value;
    if (s.type == 'b') return s.value == "0" || s.value == "1";
    int64_t n = 0;
    if (s.type == 'i') return number(s.value, n);
    return true;
}

// ---- the header ---------------------------------------------------------------------

bool gameLine(const Words& w, Reading& in) {
    auto v = w.size() == 2 ? unescapeReplayText(w[1]) : std::nullopt;
    if (!v || in.haveGame) return false;
    in.r.gameVersion = *v;
    in.haveGame = true;
    return true;
}

bool deviceLine(const Words& w, Reading& in) {
    if (w.size() != 7 || in.haveDevice) return false;
    auto t = targetFromName(w[1]);
    auto name = unescapeReplayText(w[2]), lang = unescapeReplayText(w[3]), model = unescapeReplayText(w[4]);
    ReplayDevice& d = in.r.device;
    if (!t || !name || !lang || !model || !number(w[5], d.screenWidth) || !number(w[6], d.screenHeight)) return false;
    if (d.screenWidth < 1 || d.screenHeight < 1 || d.screenWidth > kReplayMaxScreenSide ||
        d.screenHeight > kReplayMaxScreenSide) {
        in.why = "a screen of " + std::string(w[5]) + " x " + std::string(w[6]) +
                 " pixels, not one the game runs on (1 to " + std::to_string(kReplayMaxScreenSide) + " a side)";
        return false;
    }
    d.target = *t;
    d.platformName = *name;
    d.language = *lang;
    d.deviceModel = *model;
    in.haveDevice = true;
    return true;
}

bool checkpointEveryLine(const Words& w, Reading& in) {
    return w.size() == 2 && numberIn(w[1], in.r.checkpointEvery, 1u, ~0u);
}

bool startSettingLine(const Words& w, Reading& in) {
    ReplaySetting s;
    if (!setting(w, s)) return false;
    in.r.startSettings.push_back(std::move(s));
    return true;
}

// ---- the body ---------------------------------------------------------------------

bool frameLine(const Words& w, Reading& in) {
    if (w.size() < 2) return false;
    for (size_t i = 1; i < w.size(); ++i) {
        const size_t star = w[i].find('*');
        uint32_t us = 0;
        uint64_t n = 1;
        if (!number(w[i].substr(0, star), us)) return false;
        if (star != std::string_view::npos && (!number(w[i].substr(star + 1), n) || n == 0)) return false;
        // Compared as what is left, so that no count wraps around.
        if (n > kReplayMaxFrames - in.frame) {
            in.why = "more frames than any run has (at most " + std::to_string(kReplayMaxFrames) + ")";
            return false;
        }
        in.r.frameMicros.insert(in.r.frameMicros.end(), n, us);
        in.frame += n;
    }
    return true;
}

bool touchLine(const Words& w, Reading& in) {
    ReplayTouch t;
    t.beforeFrame = in.frame + 1;
    auto phase = w.size() == 5 ? phaseFromLetter(w[1]) : std::nullopt;
    if (!phase || !number(w[2], t.id) || !real(w[3], t.at.x) || !real(w[4], t.at.y)) return false;
    t.phase = *phase;
    in.r.touches.push_back(t);
    return true;
}

bool clockLine(const Words& w, Reading& in) {
    ReplayClock c{in.frame, 0};
    if (w.size() != 2 || !number(w[1], c.epochSeconds)) return false;
    in.r.clockAnswers.push_back(c);
    return true;
}

// Each field of the calendar's answer within what a calendar answers, so
// that the game's arithmetic on them (the day of the year plus one, the
// year plus 1900) stays in range: years 0 to 9999.
bool calendarLine(const Words& w, Reading& in) {
    if (w.size() != 10) return false;
    ReplayCalendar c;
    c.atFrame = in.frame;
    std::tm& t = c.local;
    struct Field {
        int std::tm::*field;
        int lo, hi;
    };
    constexpr Field kFields[] = {
        {&std::tm::tm_year, -1900, 8099}, {&std::tm::tm_mon, 0, 11},   {&std::tm::tm_mday, 0, 31},
        {&std::tm::tm_hour, 0, 23},       {&std::tm::tm_min, 0, 59},   {&std::tm::tm_sec, 0, 60},
        {&std::tm::tm_wday, 0, 6},        {&std::tm::tm_yday, 0, 365}, {&std::tm::tm_isdst, -1, 1}};
    for (size_t i = 0; i < 9; ++i)
        if (!numberIn(w[i + 1], t.*kFields[i].field, kFields[i].lo, kFields[i].hi)) return false;
    in.r.calendarAnswers.push_back(c);
    return true;
}

bool requestLine(const Words& w, Reading& in) {
    ReplayRequest q;
    q.atFrame = in.frame;
    size_t index = 0;
    auto url = w.size() == 4 ? unescapeReplayText(w[3]) : std::nullopt;
    if (!url || !number(w[1], index) || index != in.r.requests.size() || (w[2] != "GET" && w[2] != "POST"))
        return false;
    q.method = w[2] == "POST" ? HttpRequest::Method::Post : HttpRequest::Method::Get;
    q.url = *url;
    in.r.requests.push_back(std::move(q));
    return true;
}

bool httpEventLine(const Words& w, Reading& in) {
    ReplayHttpEvent h;
    h.frame = in.frame;
    if (w.size() != 8 || in.frame == 0 || !number(w[1], h.request) || h.request >= in.r.requests.size() ||
        !number(w[3], h.event.statusCode) || !number(w[4], h.event.errorCode))
        return false;
    auto name = unescapeReplayText(w[2]), msg = unescapeReplayText(w[5]), headers = unescapeReplayText(w[6]),
         body = unescapeReplayText(w[7]);
    if (!name || !msg || !headers || !body) return false;
    h.event.name = *name;
    h.event.errorMessage = *msg;
    h.event.headers = *headers;
    h.event.body = *body;
    in.r.httpEvents.push_back(std::move(h));
    return true;
}

bool jobsLine(const Words& w, Reading& in) {
    ReplayJobs j{in.frame, 0};
    if (w.size() != 2 || in.frame == 0 || !numberIn(w[1], j.count, 1u, ~0u)) return false;
    in.r.jobs.push_back(j);
    return true;
}

bool checkpointLine(const Words& w, Reading& in) {
    ReplayCheckpoint k;
    if (w.size() != 3 || !number(w[1], k.frame) || !hexNumber(w[2], k.checksum) || k.frame != in.frame ||
        k.frame == 0 || (!in.r.checkpoints.empty() && in.r.checkpoints.back().frame >= k.frame))
        return false;
    in.r.checkpoints.push_back(k);
    return true;
}

bool finalLine(const Words& w, Reading& in) {
    ReplaySetting s;
    if (!setting(w, s)) return false;
    in.r.endSettings.push_back(std::move(s));
    return true;
}

bool summaryLine(const Words& w, Reading& in) {
    auto s = w.size() == 2 ? unescapeReplayText(w[1]) : std::nullopt;
    if (!s) return false;
    in.r.endSummary = *s;
    return true;
}

// ---- the end ------------------------------------------------------------------------

bool endLine(const Words& w, Reading& in) {
    uint64_t frames = 0;
    if (w.size() != 3 || !number(w[1], frames) || !hexNumber(w[2], in.r.endChecksum)) return false;
    if (frames != in.frame) {
        in.why =
            "the end line counts " + std::to_string(frames) + " frames, the file holds " + std::to_string(in.frame);
        return false;
    }
    in.r.ended = true;
    return true;
}

bool cutLine(const Words& w, Reading& in) {
    uint64_t frames = 0;
    return w.size() == 2 && number(w[1], frames) && frames == in.frame;
}

// Where a kind of line may stand: among the header's lines (before any of
// the body), in the body, or as the last line.
enum class Place { Header, Body, Last };

struct LineKind {
    std::string_view word;
    const char* what;  // named in "a broken ... line"
    Place place;
    bool (*read)(const Words&, Reading&);
};

constexpr LineKind kLines[] = {
    {"game", "game", Place::Header, gameLine},
    {"device", "device", Place::Header, deviceLine},
    {"checkpoint-every", "checkpoint-every", Place::Header, checkpointEveryLine},
    {"setting", "setting", Place::Header, startSettingLine},
    {"f", "frame", Place::Body, frameLine},
    {"t", "touch", Place::Body, touchLine},
    {"c", "clock", Place::Body, clockLine},
    {"l", "calendar", Place::Body, calendarLine},
    {"r", "request", Place::Body, requestLine},
    {"h", "network event", Place::Body, httpEventLine},
    {"j", "background", Place::Body, jobsLine},
    {"k", "checkpoint", Place::Body, checkpointLine},
    {"final", "final", Place::Body, finalLine},
    {"summary", "summary", Place::Body, summaryLine},
    {"end", "end", Place::Last, endLine},
    {"cut", "cut", Place::Last, cutLine},
};

const LineKind* kindOf(std::string_view word) {
    for (const LineKind& k : kLines)
        if (k.word == word) return &k;
    return nullptr;
}

using P = ReplayReadResult::Problem;

ReplayReadResult failed(P problem, size_t line, std::string why) {
    ReplayReadResult result;
    result.problem = problem;
    result.line = line;
    result.error = std::move(why);
    return result;
}

// The first line: the magic word and this build's version.
std::optional<ReplayReadResult> firstLineProblem(std::string_view first) {
    if (first.substr(0, kReplayMagic.size()) != kReplayMagic)
        return failed(P::NotAReplay, 0, "not a replay (it does not start with " + std::string(kReplayMagic) + ")");
    const auto w = words(first);
    int version = 0;
    if (w.size() != 2 || w[0] != kReplayMagic || !number(w[1], version))
        return failed(P::Corrupt, 1, "the first line is not \"" + std::string(kReplayMagic) + " VERSION\"");
    if (version != kReplayFormatVersion)
        return failed(P::WrongVersion, 1,
                      "replay format " + std::to_string(version) + ", this build plays format " +
                          std::to_string(kReplayFormatVersion) + " only");
    return std::nullopt;
}

ReplayReadResult readLines(std::string_view text, size_t& lineNo) {
    const size_t magicEnd = text.find('\n');
    if (auto problem = firstLineProblem(text.substr(0, magicEnd))) return *problem;
    if (!text.empty() && text.back() != '\n') return failed(P::Truncated, 0, "the file ends in the middle of a line");

    Reading in;
    lineNo = 1;
    for (size_t pos = magicEnd + 1; pos < text.size();) {
        ++lineNo;
        const size_t nl = text.find('\n', pos);
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (in.closed) return failed(P::Corrupt, lineNo, "text after the last line of the run");
        const Words w = words(line);
        if (w.empty()) return failed(P::Corrupt, lineNo, "an empty line");
        const LineKind* kind = kindOf(w[0]);
        if (!kind) return failed(P::Corrupt, lineNo, "an unknown line \"" + std::string(w[0].substr(0, 20)) + "\"");
        const bool inPlace = kind->place != Place::Header || !in.body;
        if (!inPlace || !kind->read(w, in))
            return failed(P::Corrupt, lineNo,
                          in.why.empty() ? "a broken " + std::string(kind->what) + " line" : in.why);
        if (kind->place == Place::Body) in.body = true;
        if (kind->place == Place::Last) in.closed = true;
    }
    if (!in.haveGame || !in.haveDevice) return failed(P::Corrupt, 0, "no game or device line");
    if (!in.closed) return failed(P::Truncated, 0, "the file ends before the run does (no end line)");
    ReplayReadResult result;
    result.replay = std::move(in.r);
    return result;
}

}  // namespace

ReplayReadResult readReplay(std::string_view text) {
    size_t lineNo = 0;
    try {
        return readLines(text, lineNo);
    } catch (const std::exception& e) {
        // Out of memory for what the lines ask to hold, most likely.
        return failed(P::Corrupt, lineNo, std::string("the replay cannot be held: ") + e.what());
    } catch (...) {
        return failed(P::Corrupt, lineNo, "the replay cannot be held");
    }
}

}  // namespace bv
