#include "bv/replay/Replay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bv {

// ---- checksums --------------------------------------------------------------

void StateHash::bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        h_ ^= b[i];
        h_ *= 0x100000001b3ull;
    }
}

void StateHash::add(double v) {
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    add(bits);
}

void StateHash::add(int64_t v) { add(static_cast<uint64_t>(v)); }

void StateHash::add(uint64_t v) {
    // Little-endian byte order whatever the machine's.
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    bytes(b, sizeof b);
}

void StateHash::add(std::string_view text) {
    add(static_cast<uint64_t>(text.size()));
    bytes(text.data(), text.size());
}

// ---- small pieces ------------------------------------------------------------

double Replay::seconds() const {
    uint64_t us = 0;
    for (uint32_t f : frameMicros) us += f;
    return static_cast<double>(us) / 1e6;
}

uint32_t dtToMicros(double dt) {
    if (!(dt > 0)) return 0;
    const double us = std::round(dt * 1e6);
    return us >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(us);
}

double microsToDt(uint32_t micros) { return static_cast<double>(micros) / 1e6; }

std::string escapeReplayText(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "=";
    out.reserve(text.size() + 1);
    for (unsigned char c : text) {
        if (c > ' ' && c < 0x7f && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> unescapeReplayText(std::string_view field) {
    if (field.empty() || field.front() != '=') return std::nullopt;
    std::string out;
    out.reserve(field.size());
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 1; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 2 >= field.size()) return std::nullopt;
        const int hi = digit(field[i + 1]), lo = digit(field[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

namespace {

const char* targetName(TargetPlatform t) {
    switch (t) {
        case TargetPlatform::Android:
            return "android";
        case TargetPlatform::IPhone:
            return "iphone";
        case TargetPlatform::IPad:
            return "ipad";
        case TargetPlatform::Other:
            break;
    }
    return "other";
}

std::optional<TargetPlatform> targetFromName(std::string_view s) {
    if (s == "android") return TargetPlatform::Android;
    if (s == "iphone") return TargetPlatform::IPhone;
    if (s == "ipad") return TargetPlatform::IPad;
    if (s == "other") return TargetPlatform::Other;
    return std::nullopt;
}

char phaseLetter(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began:
            return 'b';
        case TouchPhase::Moved:
            return 'm';
        case TouchPhase::Ended:
            return 'e';
        case TouchPhase::Cancelled:
            break;
    }
    return 'c';
}

// The shortest text that reads back as exactly the same double.
std::string exactReal(double v) {
    char buf[64];
    if (std::fabs(v) < 1e9) {
        for (int decimals = 0; decimals <= 17; ++decimals) {
            std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
            if (std::strtod(buf, nullptr) == v) return buf;
        }
    }
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string hex64(uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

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

}  // namespace

// ---- writing ------------------------------------------------------------------

std::string writeReplay(const Replay& r) {
    std::string out;
    out.reserve(r.frameMicros.size() * 4 + 4096);
    out += std::string(kReplayMagic) + ' ' + std::to_string(r.formatVersion) + '\n';
    out += "game " + escapeReplayText(r.gameVersion) + '\n';
    const ReplayDevice& d = r.device;
    out += std::string("device ") + targetName(d.target) + ' ' + escapeReplayText(d.platformName) + ' ' +
           escapeReplayText(d.language) + ' ' + escapeReplayText(d.deviceModel) + ' ' + std::to_string(d.screenWidth) +
           ' ' + std::to_string(d.screenHeight) + '\n';
    out += "checkpoint-every " + std::to_string(r.checkpointEvery) + '\n';
    for (const auto& s : r.startSettings) settingLine(out, "setting", s);

    size_t touch = 0, clock = 0, cal = 0, req = 0, http = 0, jobs = 0, check = 0;
    // Frames between events go on one line, runs of equal intervals as D*N.
    std::string frameLine;
    size_t itemsOnLine = 0;
    uint32_t runValue = 0;
    uint64_t runLength = 0;
    auto closeRun = [&] {
        if (runLength == 0) return;
        frameLine += ' ';
        frameLine += std::to_string(runValue);
        if (runLength > 1) frameLine += '*' + std::to_string(runLength);
        runLength = 0;
        ++itemsOnLine;
    };
    auto flushFrames = [&] {
        closeRun();
        if (itemsOnLine > 0) out += 'f' + frameLine + '\n';
        frameLine.clear();
        itemsOnLine = 0;
    };
    auto events = [&](uint64_t k) {
        // Everything stamped with frame k, and the touches before frame k + 1.
        bool any = false;
        auto begin = [&] {
            if (!any) flushFrames();
            any = true;
        };
        while (req < r.requests.size() && r.requests[req].atFrame <= k) {
            begin();
            const auto& q = r.requests[req];
            out += "r " + std::to_string(req) + ' ' + (q.method == HttpRequest::Method::Post ? "POST " : "GET ") +
                   escapeReplayText(q.url) + '\n';
            ++req;
        }
        while (http < r.httpEvents.size() && r.httpEvents[http].frame <= k) {
            begin();
            const auto& h = r.httpEvents[http];
            out += "h " + std::to_string(h.request) + ' ' + escapeReplayText(h.event.name) + ' ' +
                   std::to_string(h.event.statusCode) + ' ' + std::to_string(h.event.errorCode) + ' ' +
                   escapeReplayText(h.event.errorMessage) + ' ' + escapeReplayText(h.event.headers) + ' ' +
                   escapeReplayText(h.event.body) + '\n';
            ++http;
        }
        while (jobs < r.jobs.size() && r.jobs[jobs].frame <= k) {
            begin();
            out += "j " + std::to_string(r.jobs[jobs].count) + '\n';
            ++jobs;
        }
        while (clock < r.clockAnswers.size() && r.clockAnswers[clock].atFrame <= k) {
            begin();
            out += "c " + std::to_string(r.clockAnswers[clock].epochSeconds) + '\n';
            ++clock;
        }
        while (cal < r.calendarAnswers.size() && r.calendarAnswers[cal].atFrame <= k) {
            begin();
            const std::tm& t = r.calendarAnswers[cal].local;
            char buf[128];
            std::snprintf(buf, sizeof buf, "l %d %d %d %d %d %d %d %d %d\n", t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour,
                          t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday, t.tm_isdst);
            out += buf;
            ++cal;
        }
        while (check < r.checkpoints.size() && r.checkpoints[check].frame <= k) {
            begin();
            out +=
                "k " + std::to_string(r.checkpoints[check].frame) + ' ' + hex64(r.checkpoints[check].checksum) + '\n';
            ++check;
        }
        while (touch < r.touches.size() && r.touches[touch].beforeFrame <= k + 1) {
            begin();
            const auto& t = r.touches[touch];
            out += std::string("t ") + phaseLetter(t.phase) + ' ' + std::to_string(t.id) + ' ' + exactReal(t.at.x) +
                   ' ' + exactReal(t.at.y) + '\n';
            ++touch;
        }
    };
    events(0);
    for (uint64_t k = 1; k <= r.frameMicros.size(); ++k) {
        const uint32_t us = r.frameMicros[k - 1];
        if (runLength > 0 && us != runValue) {
            closeRun();
            if (itemsOnLine >= 16) flushFrames();
        }
        runValue = us;
        ++runLength;
        events(k);
    }
    flushFrames();
    // Whatever is stamped past the last frame (asked after it).
    events(~0ull - 1);
    if (r.ended) {
        for (const auto& s : r.endSettings) settingLine(out, "final", s);
        out += "summary " + escapeReplayText(r.endSummary) + '\n';
        out += "end " + std::to_string(r.frameMicros.size()) + ' ' + hex64(r.endChecksum) + '\n';
    } else {
        out += "cut " + std::to_string(r.frameMicros.size()) + '\n';
    }
    return out;
}

// ---- reading ------------------------------------------------------------------

namespace {

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

template <class T>
bool number(std::string_view s, T& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

bool hexNumber(std::string_view s, uint64_t& out) {
    if (s.size() != 16) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out, 16);
    return ec == std::errc() && p == end;
}

bool real(std::string_view s, double& out) {
    if (s.empty() || s.size() > 40) return false;
    char buf[48];
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = '\0';
    char* end = nullptr;
    out = std::strtod(buf, &end);
    return end == buf + s.size() && std::isfinite(out);
}

bool setting(const std::vector<std::string_view>& w, ReplaySetting& s) {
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

}  // namespace

ReplayReadResult readReplay(std::string_view text) {
    ReplayReadResult result;
    using P = ReplayReadResult::Problem;
    auto fail = [&](P problem, size_t line, std::string why) {
        result.replay.reset();
        result.problem = problem;
        result.line = line;
        result.error = std::move(why);
        return result;
    };
    const size_t magicEnd = text.find('\n');
    const std::string_view first = text.substr(0, magicEnd);
    if (first.substr(0, kReplayMagic.size()) != kReplayMagic)
        return fail(P::NotAReplay, 0, "not a replay (it does not start with " + std::string(kReplayMagic) + ")");
    {
        const auto w = words(first);
        int version = 0;
        if (w.size() != 2 || w[0] != kReplayMagic || !number(w[1], version))
            return fail(P::Corrupt, 1, "the first line is not \"" + std::string(kReplayMagic) + " VERSION\"");
        if (version != kReplayFormatVersion)
            return fail(P::WrongVersion, 1,
                        "replay format " + std::to_string(version) + ", this build plays format " +
                            std::to_string(kReplayFormatVersion) + " only");
    }
    if (!text.empty() && text.back() != '\n') return fail(P::Truncated, 0, "the file ends in the middle of a line");

    Replay r;
    bool haveGame = false, haveDevice = false, body = false, closed = false;
    uint64_t frame = 0;
    size_t lineNo = 1;
    size_t pos = magicEnd + 1;
    while (pos < text.size()) {
        ++lineNo;
        const size_t nl = text.find('\n', pos);
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (closed) return fail(P::Corrupt, lineNo, "text after the last line of the run");
        const auto w = words(line);
        if (w.empty()) return fail(P::Corrupt, lineNo, "an empty line");
        const std::string_view kind = w[0];
        auto bad = [&](const std::string& what) { return fail(P::Corrupt, lineNo, "a broken " + what + " line"); };
        if (kind == "game") {
            auto v = w.size() == 2 ? unescapeReplayText(w[1]) : std::nullopt;
            if (!v || body || haveGame) return bad("game");
            r.gameVersion = *v;
            haveGame = true;
        } else if (kind == "device") {
            if (w.size() != 7 || body || haveDevice) return bad("device");
            auto t = targetFromName(w[1]);
            auto name = unescapeReplayText(w[2]), lang = unescapeReplayText(w[3]), model = unescapeReplayText(w[4]);
            ReplayDevice& d = r.device;
            if (!t || !name || !lang || !model || !number(w[5], d.screenWidth) || !number(w[6], d.screenHeight) ||
                d.screenWidth <= 0 || d.screenHeight <= 0 || d.screenWidth > 100000 || d.screenHeight > 100000)
                return bad("device");
            d.target = *t;
            d.platformName = *name;
            d.language = *lang;
            d.deviceModel = *model;
            haveDevice = true;
        } else if (kind == "checkpoint-every") {
            if (w.size() != 2 || body || !number(w[1], r.checkpointEvery) || r.checkpointEvery == 0)
                return bad("checkpoint-every");
        } else if (kind == "setting") {
            ReplaySetting s;
            if (body || !setting(w, s)) return bad("setting");
            r.startSettings.push_back(std::move(s));
        } else if (kind == "f") {
            body = true;
            if (w.size() < 2) return bad("frame");
            for (size_t i = 1; i < w.size(); ++i) {
                const size_t star = w[i].find('*');
                uint32_t us = 0;
                uint64_t n = 1;
                if (!number(w[i].substr(0, star), us)) return bad("frame");
                if (star != std::string_view::npos && (!number(w[i].substr(star + 1), n) || n == 0))
                    return bad("frame");
                // A replay of more than a day of frames is not one this game wrote.
                if (frame + n > 10'000'000) return fail(P::Corrupt, lineNo, "more frames than any run has");
                r.frameMicros.insert(r.frameMicros.end(), n, us);
                frame += n;
            }
        } else if (kind == "t") {
            body = true;
            ReplayTouch t;
            t.beforeFrame = frame + 1;
            if (w.size() != 5 || w[1].size() != 1 || !number(w[2], t.id) || !real(w[3], t.at.x) || !real(w[4], t.at.y))
                return bad("touch");
            switch (w[1][0]) {
                case 'b':
                    t.phase = TouchPhase::Began;
                    break;
                case 'm':
                    t.phase = TouchPhase::Moved;
                    break;
                case 'e':
                    t.phase = TouchPhase::Ended;
                    break;
                case 'c':
                    t.phase = TouchPhase::Cancelled;
                    break;
                default:
                    return bad("touch");
            }
            r.touches.push_back(t);
        } else if (kind == "c") {
            body = true;
            ReplayClock c{frame, 0};
            if (w.size() != 2 || !number(w[1], c.epochSeconds)) return bad("clock");
            r.clockAnswers.push_back(c);
        } else if (kind == "l") {
            body = true;
            ReplayCalendar c;
            c.atFrame = frame;
            int f[9];
            if (w.size() != 10) return bad("calendar");
            for (int i = 0; i < 9; ++i)
                if (!number(w[i + 1], f[i])) return bad("calendar");
            c.local.tm_year = f[0];
            c.local.tm_mon = f[1];
            c.local.tm_mday = f[2];
            c.local.tm_hour = f[3];
            c.local.tm_min = f[4];
            c.local.tm_sec = f[5];
            c.local.tm_wday = f[6];
            c.local.tm_yday = f[7];
            c.local.tm_isdst = f[8];
            r.calendarAnswers.push_back(c);
        } else if (kind == "r") {
            body = true;
            ReplayRequest q;
            q.atFrame = frame;
            size_t index = 0;
            auto url = w.size() == 4 ? unescapeReplayText(w[3]) : std::nullopt;
            if (!url || !number(w[1], index) || index != r.requests.size() || (w[2] != "GET" && w[2] != "POST"))
                return bad("request");
            q.method = w[2] == "POST" ? HttpRequest::Method::Post : HttpRequest::Method::Get;
            q.url = *url;
            r.requests.push_back(std::move(q));
        } else if (kind == "h") {
            body = true;
            ReplayHttpEvent h;
            h.frame = frame;
            if (w.size() != 8 || !number(w[1], h.request) || h.request >= r.requests.size() ||
                !number(w[3], h.event.statusCode) || !number(w[4], h.event.errorCode))
                return bad("network event");
            auto name = unescapeReplayText(w[2]), msg = unescapeReplayText(w[5]), headers = unescapeReplayText(w[6]),
                 bodyText = unescapeReplayText(w[7]);
            if (!name || !msg || !headers || !bodyText || frame == 0) return bad("network event");
            h.event.name = *name;
            h.event.errorMessage = *msg;
            h.event.headers = *headers;
            h.event.body = *bodyText;
            r.httpEvents.push_back(std::move(h));
        } else if (kind == "j") {
            body = true;
            ReplayJobs j{frame, 0};
            if (w.size() != 2 || !number(w[1], j.count) || j.count == 0 || frame == 0) return bad("background");
            r.jobs.push_back(j);
        } else if (kind == "k") {
            body = true;
            ReplayCheckpoint k;
            if (w.size() != 3 || !number(w[1], k.frame) || !hexNumber(w[2], k.checksum) || k.frame != frame ||
                k.frame == 0 || (!r.checkpoints.empty() && r.checkpoints.back().frame >= k.frame))
                return bad("checkpoint");
            r.checkpoints.push_back(k);
        } else if (kind == "final") {
            body = true;
            ReplaySetting s;
            if (!setting(w, s)) return bad("final");
            r.endSettings.push_back(std::move(s));
        } else if (kind == "summary") {
            body = true;
            auto s = w.size() == 2 ? unescapeReplayText(w[1]) : std::nullopt;
            if (!s) return bad("summary");
            r.endSummary = *s;
        } else if (kind == "end") {
            uint64_t frames = 0;
            if (w.size() != 3 || !number(w[1], frames) || !hexNumber(w[2], r.endChecksum)) return bad("end");
            if (frames != frame)
                return fail(P::Corrupt, lineNo,
                            "the end line counts " + std::to_string(frames) + " frames, the file holds " +
                                std::to_string(frame));
            r.ended = true;
            closed = true;
        } else if (kind == "cut") {
            uint64_t frames = 0;
            if (w.size() != 2 || !number(w[1], frames) || frames != frame) return bad("cut");
            closed = true;
        } else {
            return fail(P::Corrupt, lineNo, "an unknown line \"" + std::string(kind.substr(0, 20)) + "\"");
        }
    }
    if (!haveGame || !haveDevice) return fail(P::Corrupt, 0, "no game or device line");
    if (!closed) return fail(P::Truncated, 0, "the file ends before the run does (no end line)");
    result.replay = std::move(r);
    return result;
}

}  // namespace bv
