// Replays: the file format and its reader's refusals, the golden rounds
// played headless and checked at every checkpoint, a touch moved by one
// frame, a recorded run with network answers played back, and the replay
// written with the error report.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/config.h"
#include "bv/core/Error.h"
#include "bv/flow/BackgroundJobs.h"
#include "bv/replay/Replay.h"
#include "bv/replay/ReplayRecorder.h"
#include "common/GameStart.h"
#include "desktop/CommandLine.h"
#include "headless/HeadlessDriver.h"
#include "headless/ReplayPlayer.h"
#include "programs/replay/RecordedRun.h"
#include "scenes/GameOverScene.h"
#include "scenes/MainScene.h"

namespace fs = std::filesystem;
using namespace bv;

namespace {

const fs::path kGoldens = fs::path(BV_TEST_SOURCE_DIR) / "replays";

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Replay golden(const std::string& name) {
    const ReplayReadResult r = readReplay(readText(kGoldens / (name + ".bvr")));
    if (!r.replay) ADD_FAILURE() << name << ": " << r.error;
    return r.replay.value_or(Replay{});
}

ReplayPlayResult playHeadless(const Replay& replay) {
    ReplayPlayer player(replay, gameVersion());
    return player.play([](Engine& e, StateProbe& p, StateSummary& s) { return startPlayedGame(e, p, s); });
}

std::string endSetting(const Replay& r, const std::string& key) {
    for (const auto& s : r.endSettings)
        if (s.key == key) return s.value;
    return "(none)";
}

// A replay with one of every kind of line.
Replay everyKindOfLine() {
    Replay r;
    r.gameVersion = "9.8.7 beta";
    r.device = {TargetPlatform::IPad, "ios", "zh", "ipad", 1536, 2048};
    r.checkpointEvery = 3;
    r.startSettings = {{'i', "score", "-12"}, {'b', "firstPush", "0"}, {'s', "curDate", "{\"yday\": 5}"}};
    r.frameMicros = {10000, 10000, 10000, 16667, 0, 100000, 10000};
    r.touches = {{1, TouchPhase::Began, 0, {320, 200.25}},
                 {3, TouchPhase::Moved, 2, {0.1, -3}},
                 {3, TouchPhase::Ended, 2, {1e-7, 1136}},
                 {8, TouchPhase::Cancelled, 0, {5, 5}}};
    r.clockAnswers = {{0, 1700000000}, {4, 1700000001}};
    std::tm t{};
    t.tm_year = 124;
    t.tm_yday = 300;
    t.tm_isdst = -1;
    r.calendarAnswers = {{2, t}};
    r.requests = {{2, HttpRequest::Method::Post, "http://127.0.0.1/app list?x=1&y=%"},
                  {5, HttpRequest::Method::Get, "http://localhost/a.png"}};
    HttpEvent done;
    done.name = "completed";
    done.statusCode = 200;
    done.headers = "Content-Type: image/png\r\n";
    done.body = std::string("\x89PNG\r\n\x1a\n\0\xff ", 12);
    HttpEvent failed;
    failed.name = "failed";
    failed.errorCode = 28;
    failed.errorMessage = "no byte for 30 s";
    r.httpEvents = {{3, 0, failed}, {6, 1, done}};
    r.jobs = {{4, 2}};
    r.checkpoints = {{3, 0x0123456789abcdefull}, {6, 0xfedcba9876543210ull}};
    r.ended = true;
    r.endChecksum = 42;
    r.endSettings = {{'i', "score", "3"}, {'s', "empty", ""}};
    r.endSummary = "MainScene score 3";
    return r;
}

}  // namespace

// ---- the format -------------------------------------------------------------

TEST(ReplayFormat, EveryKindOfLineReadsBackAsWritten) {
    const Replay r = everyKindOfLine();
    const std::string text = writeReplay(r);
    const ReplayReadResult back = readReplay(text);
    ASSERT_TRUE(back.replay) << back.error << " (line " << back.line << ")\n" << text;
    const Replay& b = *back.replay;
    EXPECT_EQ(b.gameVersion, r.gameVersion);
    EXPECT_EQ(b.device.target, TargetPlatform::IPad);
    EXPECT_EQ(b.device.language, "zh");
    EXPECT_EQ(b.device.screenHeight, 2048);
    EXPECT_EQ(b.checkpointEvery, 3u);
    EXPECT_EQ(b.startSettings, r.startSettings);
    EXPECT_EQ(b.frameMicros, r.frameMicros);
    ASSERT_EQ(b.touches.size(), r.touches.size());
    for (size_t i = 0; i < r.touches.size(); ++i) {
        EXPECT_EQ(b.touches[i].beforeFrame, r.touches[i].beforeFrame) << i;
        EXPECT_EQ(b.touches[i].phase, r.touches[i].phase) << i;
        EXPECT_EQ(b.touches[i].id, r.touches[i].id) << i;
        // Positions come back to the last bit.
        EXPECT_EQ(b.touches[i].at, r.touches[i].at) << i;
    }
    ASSERT_EQ(b.clockAnswers.size(), 2u);
    EXPECT_EQ(b.clockAnswers[1].epochSeconds, 1700000001);
    ASSERT_EQ(b.calendarAnswers.size(), 1u);
    EXPECT_EQ(b.calendarAnswers[0].local.tm_yday, 300);
    EXPECT_EQ(b.calendarAnswers[0].local.tm_isdst, -1);
    ASSERT_EQ(b.requests.size(), 2u);
    EXPECT_EQ(b.requests[0].url, r.requests[0].url);
    EXPECT_EQ(b.requests[0].method, HttpRequest::Method::Post);
    ASSERT_EQ(b.httpEvents.size(), 2u);
    EXPECT_EQ(b.httpEvents[0].frame, 3u);
    EXPECT_EQ(b.httpEvents[0].event.errorMessage, "no byte for 30 s");
    EXPECT_EQ(b.httpEvents[1].frame, 6u);
    EXPECT_EQ(b.httpEvents[1].event.body, r.httpEvents[1].event.body);
    EXPECT_EQ(b.httpEvents[1].event.headers, r.httpEvents[1].event.headers);
    ASSERT_EQ(b.jobs.size(), 1u);
    EXPECT_EQ(b.jobs[0].frame, 4u);
    EXPECT_EQ(b.jobs[0].count, 2u);
    ASSERT_EQ(b.checkpoints.size(), 2u);
    EXPECT_EQ(b.checkpoints[1].frame, 6u);
    EXPECT_EQ(b.checkpoints[1].checksum, 0xfedcba9876543210ull);
    EXPECT_TRUE(b.ended);
    EXPECT_EQ(b.endChecksum, 42u);
    EXPECT_EQ(b.endSettings, r.endSettings);
    EXPECT_EQ(b.endSummary, r.endSummary);
    // And the text itself is stable.
    EXPECT_EQ(writeReplay(b), text);
}

TEST(ReplayFormat, TextFieldsKeepEveryByte) {
    const std::string cases[] = {"", "=", "%", "%41", " ", "a b", "\n\r\t", std::string("\0\x01\xff", 3), "{\"a\":1}"};
    for (const std::string& c : cases) {
        const std::string field = escapeReplayText(c);
        EXPECT_EQ(field.find_first_of(" \n\r"), std::string::npos) << field;
        EXPECT_EQ(unescapeReplayText(field), c) << field;
    }
    EXPECT_EQ(unescapeReplayText("abc"), std::nullopt);
    EXPECT_EQ(unescapeReplayText("=%4"), std::nullopt);
    EXPECT_EQ(unescapeReplayText("=%zz"), std::nullopt);
}

TEST(ReplayFormat, RunsOfEqualFramesTakeOneItem) {
    Replay r;
    r.frameMicros.assign(6000, 10000);
    const std::string text = writeReplay(r);
    EXPECT_NE(text.find("\nf 10000*6000\n"), std::string::npos) << text;
    EXPECT_LT(text.size(), 200u);
}

TEST(ReplayFormat, AnIntervalIsKeptInWholeMicroseconds) {
    EXPECT_EQ(dtToMicros(0.01), 10000u);
    EXPECT_EQ(microsToDt(10000), 0.01);
    EXPECT_EQ(dtToMicros(0.0166666), 16667u);
    EXPECT_EQ(dtToMicros(-1), 0u);
    EXPECT_EQ(dtToMicros(std::nan("")), 0u);
}

TEST(ReplayFormat, ChecksumsTakeTheExactBits) {
    StateHash a, b, c;
    a.add(0.1 + 0.2);
    b.add(0.3);
    c.add(0.1 + 0.2);
    EXPECT_NE(a.value(), b.value());
    EXPECT_EQ(a.value(), c.value());
    StateHash d, e;
    d.add(std::string_view("ab"));
    d.add(std::string_view("c"));
    e.add(std::string_view("a"));
    e.add(std::string_view("bc"));
    EXPECT_NE(d.value(), e.value());
}

// What the reader says of files it does not play: which problem, on which
// line, and never a crash.
TEST(ReplayFormat, FilesThatAreNotPlayableAreRefusedWithTheReason) {
    using P = ReplayReadResult::Problem;
    const std::string good = writeReplay(everyKindOfLine());
    const size_t lastLine = good.rfind('\n', good.size() - 2) + 1;
    auto replaceLine = [&](const std::string& prefix, const std::string& with) {
        const size_t at = good.find("\n" + prefix) + 1;
        const size_t end = good.find('\n', at);
        return good.substr(0, at) + with + good.substr(end);
    };
    struct Case {
        const char* what;
        std::string text;
        P problem;
        size_t line;  // 0: any
    };
    const Case cases[] = {
        {"empty", "", P::NotAReplay, 0},
        {"a picture", "\x89PNG\r\n\x1a\n", P::NotAReplay, 0},
        {"a text file", "hello\nworld\n", P::NotAReplay, 0},
        {"another version", "BVREPLAY 2\ngame =1\n", P::WrongVersion, 1},
        {"no version", "BVREPLAY\n", P::Corrupt, 1},
        {"cut in a line", good.substr(0, good.size() - 5), P::Truncated, 0},
        {"cut at a line", good.substr(0, lastLine), P::Truncated, 0},
        {"a broken frame", replaceLine("f ", "f 10000 ten"), P::Corrupt, 0},
        {"a frame run of none", replaceLine("f ", "f 10000*0"), P::Corrupt, 0},
        {"a broken touch", replaceLine("t b", "t x 0 1 2"), P::Corrupt, 0},
        {"a touch far away", replaceLine("t b", "t b 0 nan 2"), P::Corrupt, 0},
        {"an answer to nothing", replaceLine("h 0", "h 7 =completed 200 0 = = ="), P::Corrupt, 0},
        {"a short checksum", replaceLine("k 3", "k 3 1234"), P::Corrupt, 0},
        {"a checkpoint out of place", replaceLine("k 3", "k 4 0123456789abcdef"), P::Corrupt, 0},
        {"an unknown line", replaceLine("j ", "zz 1"), P::Corrupt, 0},
        {"a wrong frame count", replaceLine("end", "end 99 000000000000002a"), P::Corrupt, 0},
        {"text after the end", good + "f 10000\n", P::Corrupt, 0},
        {"a boolean that is not", replaceLine("setting b", "setting b =firstPush =2"), P::Corrupt, 0},
        {"an empty line", replaceLine("c ", ""), P::Corrupt, 0},
    };
    for (const Case& c : cases) {
        const ReplayReadResult r = readReplay(c.text);
        EXPECT_FALSE(r.replay) << c.what;
        EXPECT_EQ(r.problem, c.problem) << c.what << ": " << r.error;
        EXPECT_FALSE(r.error.empty()) << c.what;
        if (c.line) {
            EXPECT_EQ(r.line, c.line) << c.what;
        } else if (c.problem == P::Corrupt && c.text.size() > 40) {
            EXPECT_GT(r.line, 1u) << c.what;
        }
    }
    // A run written before its end (with an error report) is a replay too.
    Replay cut = everyKindOfLine();
    cut.ended = false;
    const ReplayReadResult r = readReplay(writeReplay(cut));
    ASSERT_TRUE(r.replay) << r.error;
    EXPECT_FALSE(r.replay->ended);
}

// Counts and sizes that do not fit what a run can hold are refused with the
// line, without wrapping around and without an exception: the frame count
// is checked as what is left below the cap, a screen side against the
// largest the game supports, a calendar field against its range.
TEST(ReplayFormat, CountsAndSizesBeyondARunAreRefusedWithoutWrapping) {
    using P = ReplayReadResult::Problem;
    const std::string head = "BVREPLAY " + std::to_string(kReplayFormatVersion) + "\ngame =1\n";
    const std::string device = "device other =linux =en =desktop 640 1136\n";
    const std::string max = std::to_string(kReplayMaxFrames);
    const std::string side = std::to_string(kReplayMaxScreenSide);
    const std::string past = std::to_string(kReplayMaxScreenSide + 1);
    struct Case {
        const char* what;
        std::string text;
        bool plays;
    };
    const Case cases[] = {
        {"a run that wraps the count", head + device + "f 10000 10000*18446744073709551615\ncut 0\n", false},
        {"a run past the cap in two items", head + device + "f 10000*" + max + " 10000\ncut 0\n", false},
        {"a run past the cap in two lines", head + device + "f 10000*" + max + "\nf 1\ncut 0\n", false},
        {"a run of more than 64 bits", head + device + "f 10000*18446744073709551616\ncut 0\n", false},
        {"an interval of more than 32 bits", head + device + "f 4294967296\ncut 1\n", false},
        {"a run of exactly the cap", head + device + "f 0*" + max + "\ncut " + max + "\n", true},
        {"the widest screen", head + "device other =linux =en =desktop " + side + " " + side + "\ncut 0\n", true},
        {"a screen too wide", head + "device other =linux =en =desktop " + past + " 1136\ncut 0\n", false},
        {"a screen too tall", head + "device other =linux =en =desktop 640 " + past + "\ncut 0\n", false},
        {"a screen of 30000 x 30000", head + "device other =linux =en =desktop 30000 30000\ncut 0\n", false},
        {"a screen of none", head + "device other =linux =en =desktop 0 1136\ncut 0\n", false},
        {"a day of the year past the last", head + device + "l 124 0 1 0 0 0 0 2147483647 0\ncut 0\n", false},
        {"a year past 9999", head + device + "l 2147483647 0 1 0 0 0 0 0 0\ncut 0\n", false},
        {"a month of 12", head + device + "l 124 12 1 0 0 0 0 0 0\ncut 0\n", false},
        {"a calendar in range", head + device + "l 124 11 31 23 59 60 6 365 1\ncut 0\n", true},
        {"no checkpoints at all", head + "checkpoint-every 0\n" + device + "cut 0\n", false},
        {"a touch id past int", head + device + "t b 2147483648 1 1\ncut 0\n", false},
        {"background completions of none", head + device + "f 1\nj 0\ncut 1\n", false},
    };
    for (const Case& c : cases) {
        const ReplayReadResult r = readReplay(c.text);
        EXPECT_EQ(r.replay.has_value(), c.plays) << c.what << ": " << r.error;
        if (c.plays) continue;
        EXPECT_EQ(r.problem, P::Corrupt) << c.what;
        EXPECT_GE(r.line, 3u) << c.what << ": " << r.error;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    const ReplayReadResult wrapped = readReplay(cases[0].text);
    EXPECT_NE(wrapped.error.find("more frames than any run has"), std::string::npos) << wrapped.error;
}

// The writer gives back each golden's own text, byte for byte: the reader
// and the writer agree on every kind of line a recorded run holds.
TEST(ReplayFormat, EveryGoldenWritesBackToItsOwnText) {
    for (const char* name : {"obstacle", "top", "long", "rating"}) {
        const std::string text = readText(kGoldens / (std::string(name) + ".bvr"));
        const ReplayReadResult r = readReplay(text);
        ASSERT_TRUE(r.replay) << name << ": " << r.error;
        EXPECT_EQ(writeReplay(*r.replay), text) << name;
    }
}

// ---- the golden rounds ---------------------------------------------------------

// Every committed replay plays to its end with every checkpoint matching.
// A change to the round's logic fails here, with the first differing frame;
// tools/README.md says how to record them again.
TEST(GoldenReplays, PlayWithEveryCheckpointMatching) {
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(kGoldens)) {
        if (entry.path().extension() != ".bvr") continue;
        ++files;
        const ReplayReadResult read = readReplay(readText(entry.path()));
        ASSERT_TRUE(read.replay) << entry.path() << ": " << read.error;
        const Replay& replay = *read.replay;
        ASSERT_TRUE(replay.ended) << entry.path();
        ASSERT_GT(replay.checkpoints.size(), 10u) << entry.path();
        const ReplayPlayResult result = playHeadless(replay);
        EXPECT_TRUE(result.matched) << entry.path() << ": frame " << result.divergence->frame << ": "
                                    << result.divergence->message;
        EXPECT_EQ(result.frames, replay.frameCount()) << entry.path();
        EXPECT_EQ(result.checkpoints, replay.checkpoints.size()) << entry.path();
        EXPECT_EQ(result.summary, replay.endSummary) << entry.path();
    }
    EXPECT_EQ(files, 4u);
}

// The goldens are the rounds they are named after.
TEST(GoldenReplays, AreTheRoundsTheirNamesSay) {
    // A round of more than ten panels: panel 1 comes back after 161 + 9 * 160 frames.
    const Replay longRound = golden("long");
    EXPECT_GT(longRound.frameCount(), 161u + 160u * 10u);
    EXPECT_EQ(endSetting(longRound, "score"), "6");
    // The twentieth game over opened the prompt and set the count back.
    const Replay rating = golden("rating");
    ASSERT_FALSE(rating.startSettings.empty());
    EXPECT_EQ(endSetting(rating, "retryNum"), "0");
    for (const char* name : {"obstacle", "top", "long", "rating"}) {
        const Replay r = golden(name);
        EXPECT_EQ(r.endSummary.rfind("GameOverScene", 0), 0u) << name << ": " << r.endSummary;
    }
}

// Moving one touch of a round by a frame makes the play stop at the first
// checkpoint after it, with that frame.
TEST(GoldenReplays, ATouchMovedByOneFrameFailsAtTheNextCheckpoint) {
    for (const char* name : {"obstacle", "long"}) {
        Replay replay = golden(name);
        // The third touch: past the Play button's, inside the round.
        ASSERT_GE(replay.touches.size(), 4u) << name;
        ReplayTouch& t = replay.touches[2];
        const uint64_t first = t.beforeFrame;
        t.beforeFrame += 1;
        uint64_t expected = 0;
        for (const auto& k : replay.checkpoints)
            if (k.frame >= first) {
                expected = k.frame;
                break;
            }
        ASSERT_NE(expected, 0u);
        const ReplayPlayResult result = playHeadless(replay);
        ASSERT_FALSE(result.matched) << name;
        EXPECT_EQ(result.divergence->frame, expected) << name << ": " << result.divergence->message;
        EXPECT_NE(result.divergence->message.find("frame " + std::to_string(expected)), std::string::npos)
            << result.divergence->message;
        // It stops there instead of playing on.
        EXPECT_EQ(result.frames, expected) << name;
    }
}

TEST(GoldenReplays, AnOlderVersionThatNoLongerMatchesSaysSo) {
    Replay replay = golden("top");
    replay.gameVersion = "0.9.0";
    replay.checkpoints[3].checksum ^= 1;
    const ReplayPlayResult result = playHeadless(replay);
    ASSERT_FALSE(result.matched);
    EXPECT_EQ(result.divergence->frame, replay.checkpoints[3].frame);
    EXPECT_NE(result.divergence->message.find("recorded by version 0.9.0, this is " + gameVersion()), std::string::npos)
        << result.divergence->message;
}

TEST(GoldenReplays, AChangedEndStateOrSettingIsFound) {
    Replay end = golden("obstacle");
    end.endChecksum ^= 1;
    ReplayPlayResult r = playHeadless(end);
    ASSERT_FALSE(r.matched);
    EXPECT_EQ(r.divergence->frame, end.frameCount());
    EXPECT_NE(r.divergence->message.find("end state"), std::string::npos) << r.divergence->message;

    Replay stored = golden("obstacle");
    for (auto& s : stored.endSettings)
        if (s.key == "retryNum") s.value = "5";
    r = playHeadless(stored);
    ASSERT_FALSE(r.matched);
    EXPECT_NE(r.divergence->message.find("\"retryNum\" is 1 at the end, recorded 5"), std::string::npos)
        << r.divergence->message;
}

// ---- recording and playing in one go ---------------------------------------------

// A second launch fetches the promotion list: its requests and answers are
// recorded with the frames they came in, and the play gives the same
// checksums, requests and end settings.
TEST(ReplayRecording, ARunWithNetworkAnswersPlaysBackTheSame) {
    Replay recorded;
    {
        RecordedRun run(1700002000.0, {{"firstPush", 0, true}, {"score", 4}}, 20);
        run.step(3);
        auto& http = run.driver().http();
        ASSERT_FALSE(http.waiting().empty());
        http.fail(http.waiting().front(), 7, "connection refused");
        run.step(5);
        ASSERT_TRUE(run.pressPlay());
        MainScene* m = run.untilRound();
        ASSERT_NE(m, nullptr);
        run.driver().touchBegan({100, 100});
        run.step(40);
        run.driver().touchEnded({100, 100}, 0);
        for (int i = 0; i < 3000 && !run.running<GameOverScene>(); ++i) run.step();
        ASSERT_NE(run.running<GameOverScene>(), nullptr);
        run.step(10);
        recorded = run.finish();
    }
    ASSERT_FALSE(recorded.requests.empty());
    ASSERT_FALSE(recorded.httpEvents.empty());
    EXPECT_EQ(recorded.httpEvents[0].event.errorMessage, "connection refused");
    EXPECT_FALSE(recorded.clockAnswers.empty());
    // Through the file and back.
    const ReplayReadResult read = readReplay(writeReplay(recorded));
    ASSERT_TRUE(read.replay) << read.error;
    const ReplayPlayResult result = playHeadless(*read.replay);
    EXPECT_TRUE(result.matched) << result.divergence->frame << ": " << result.divergence->message;
    EXPECT_EQ(result.checkpoints, recorded.checkpoints.size());
    EXPECT_EQ(result.summary, recorded.endSummary);
    // The same answer given in another frame is another run.
    Replay later = *read.replay;
    later.httpEvents[0].frame += 1;
    const ReplayPlayResult moved = playHeadless(later);
    EXPECT_FALSE(moved.matched);
}

TEST(ReplayRecording, ARequestTheRecordedRunDidNotSendIsADivergence) {
    Replay replay;
    {
        RecordedRun run(1700002000.0, {{"firstPush", 0, true}}, 20);
        run.step(30);
        replay = run.finish();
    }
    ASSERT_FALSE(replay.requests.empty());
    replay.requests[0].url = "http://elsewhere.invalid/";
    const ReplayPlayResult result = playHeadless(replay);
    ASSERT_FALSE(result.matched);
    EXPECT_NE(result.divergence->message.find("request 0 differs"), std::string::npos) << result.divergence->message;
}

// The error report names the replay of the run so far, which plays up to
// where it was written.
TEST(ReplayRecording, TheErrorReportWritesAndNamesTheRunSoFar) {
    ScratchDir dir("bv-error-replay");
    RecordedRun run(1700003000.0, {}, 10);
    run.step(25);
    installErrorReport(&run.driver().log());
    setErrorReportAppendix([&] {
        return std::vector<std::string>{"replay of the run: " +
                                        writeRunSoFar(run.recorder(), run.engine().files(), "error-replay.bvr")};
    });
    guarded([] { raiseError("something broke"); });
    setErrorReportAppendix(nullptr);
    const std::string log = run.driver().log().text();
    const std::string path = run.engine().files().writablePath() + "error-replay.bvr";
    const size_t named = log.find("replay of the run: " + path);
    ASSERT_NE(named, std::string::npos) << log;
    // Inside the report: before its closing line.
    EXPECT_NE(log.find(std::string(40, '-'), named), std::string::npos) << log;
    const ReplayReadResult read = readReplay(readText(path));
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_FALSE(read.replay->ended);
    EXPECT_EQ(read.replay->frameCount(), 25u);
    const ReplayPlayResult result = playHeadless(*read.replay);
    EXPECT_TRUE(result.matched) << result.divergence->message;
    EXPECT_EQ(result.checkpoints, 2u);
}

// ---- the desktop's options ------------------------------------------------------

TEST(ReplayCommandLine, RecordAndReplayTakeAFile) {
    struct Case {
        std::vector<std::string> args;
        CommandLine::Action action;
        std::string record, replay;
    };
    using A = CommandLine::Action;
    const Case cases[] = {
        {{"--record", "run.bvr"}, A::Play, "run.bvr", ""},
        {{"--record=run.bvr", "--renderer=software"}, A::Play, "run.bvr", ""},
        {{"--replay", "a b.bvr"}, A::Play, "", "a b.bvr"},
        {{"--replay=x"}, A::Play, "", "x"},
        {{"--record"}, A::Refuse, "", ""},
        {{"--replay="}, A::Refuse, "", ""},
        {{"--record", "a", "--replay", "b"}, A::Refuse, "", ""},
        {{"--recordings"}, A::Refuse, "", ""},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parseCommandLine(c.args);
        EXPECT_EQ(cl.action, c.action) << c.args[0];
        if (c.action != A::Play) {
            EXPECT_FALSE(cl.problem.empty()) << c.args[0];
            continue;
        }
        EXPECT_EQ(cl.recordPath, c.record) << c.args[0];
        EXPECT_EQ(cl.replayPath, c.replay) << c.args[0];
    }
}

// ---- what the engine offers replays ------------------------------------------------

// With a quota, a poll delivers exactly that many finished completions (it
// waits for the work), and none without one; the observer hears each count.
TEST(ReplayBackgroundJobs, AQuotaDeliversExactlyThatManyCompletions) {
    BackgroundJobs jobs;
    size_t want = 0;
    std::vector<size_t> heard;
    int delivered = 0;
    jobs.setDeliveryQuota([&] { return want; });
    jobs.setDeliveryObserver([&](size_t n) { heard.push_back(n); });
    for (int i = 0; i < 3; ++i)
        jobs.run([&delivered]() -> BackgroundJobs::Completion { return [&delivered] { ++delivered; }; });
    jobs.poll();
    EXPECT_EQ(delivered, 0);
    want = 2;
    jobs.poll();
    EXPECT_EQ(delivered, 2);
    want = 0;
    jobs.poll();
    EXPECT_EQ(delivered, 2);
    want = 5;  // more than there is: what there is, once the work is done
    jobs.poll();
    EXPECT_EQ(delivered, 3);
    EXPECT_EQ(heard, (std::vector<size_t>{2, 1}));
}

// The engine hands every frame and touch to the tap, and runs the frame with
// the interval the tap answers.
TEST(ReplayFrameTap, SeesEveryFrameAndTouchAndSetsTheInterval) {
    struct Tap : FrameTap {
        std::vector<std::string> seen;
        double frameBegins(uint64_t frame, double dt) override {
            seen.push_back("begin " + std::to_string(frame) + " " + std::to_string(dt));
            return 0.25;
        }
        void frameEnded(uint64_t frame) override { seen.push_back("end " + std::to_string(frame)); }
        void touched(uint64_t after, TouchPhase phase, int id, Vec2 at) override {
            seen.push_back("touch " + std::to_string(after) + " " + std::to_string(static_cast<int>(phase)) + " " +
                           std::to_string(id) + " " + std::to_string(static_cast<int>(at.x)));
        }
    } tap;
    HeadlessDriver d;
    double timerSaw = 0;
    d.engine().scheduler().schedule([&](double dt) { timerSaw = dt; }, 0);
    d.engine().setFrameTap(&tap);
    d.step(1, 0.05);
    EXPECT_EQ(timerSaw, 0.25);
    d.touchBegan({12, 30}, 3);
    d.step(1, 0.5);  // over the engine's bound: the tap sees the bound
    d.engine().setFrameTap(nullptr);
    d.step(1);
    EXPECT_EQ(tap.seen,
              (std::vector<std::string>{"begin 1 0.050000", "end 1", "touch 1 0 3 12", "begin 2 0.100000", "end 2"}));
    EXPECT_EQ(timerSaw, 0.01);
}

// The recorder keeps whole microseconds and the frame runs with them, so a
// play gives the frame exactly the recorded interval.
TEST(ReplayRecording, AFrameRunsWithTheIntervalAsRecorded) {
    ReplayRecorder recorder(gameVersion());
    HeadlessDriver d;
    double timerSaw = 0;
    d.engine().scheduler().schedule([&](double dt) { timerSaw = dt; }, 0);
    recorder.attach(d.engine());
    d.step(1, 0.0166666666);
    recorder.detach();
    EXPECT_EQ(timerSaw, microsToDt(16667));
    EXPECT_EQ(recorder.sofar().frameMicros, (std::vector<uint32_t>{16667}));
}

// An integer the run changes without reading it first (an increment, a
// kept maximum) has its launch value recorded, so a play ends with the same
// stored value.
TEST(ReplayRecording, IntegersChangedWithoutAReadKeepTheirLaunchValue) {
    Replay replay;
    {
        RecordedRun run(1700004000.0, {{"counted", 5}, {"best", 7}}, 10);
        // Before the first frame, as the play below does it.
        EXPECT_EQ(run.engine().settings().addInt("counted", 1, 0), 6);
        run.engine().settings().setIntMax("best", 3);
        run.engine().settings().setIntMax("fresh", 4);
        run.step(4);
        replay = run.finish();
    }
    auto find = [](const std::vector<ReplaySetting>& list, const std::string& key) {
        for (const auto& s : list)
            if (s.key == key) return s.value;
        return std::string("(none)");
    };
    EXPECT_EQ(find(replay.startSettings, "counted"), "5");
    EXPECT_EQ(find(replay.startSettings, "best"), "7");
    EXPECT_EQ(find(replay.startSettings, "fresh"), "(none)");
    EXPECT_EQ(find(replay.endSettings, "counted"), "6");
    EXPECT_EQ(find(replay.endSettings, "best"), "7");
    EXPECT_EQ(find(replay.endSettings, "fresh"), "4");
    // The play does the same through its own store; a wrong launch value
    // shows at the end.
    struct Play {
        static ReplayPlayResult run(const Replay& r) {
            ReplayPlayer player(r, gameVersion());
            return player.play([](Engine& e, StateProbe& p, StateSummary& s) {
                auto game = startPlayedGame(e, p, s);
                // The same calls as the recorded run, at the same point.
                e.settings().addInt("counted", 1, 0);
                e.settings().setIntMax("best", 3);
                e.settings().setIntMax("fresh", 4);
                return game;
            });
        }
    };
    const ReplayPlayResult same = Play::run(replay);
    EXPECT_TRUE(same.matched) << same.divergence->frame << ": " << same.divergence->message;
    Replay wrong = replay;
    for (auto& s : wrong.startSettings)
        if (s.key == "best") s.value = "1";
    const ReplayPlayResult differs = Play::run(wrong);
    ASSERT_FALSE(differs.matched);
    EXPECT_NE(differs.divergence->message.find("\"best\" is 3 at the end, recorded 7"), std::string::npos)
        << differs.divergence->message;
}

// ---- error replays ------------------------------------------------------------------

// A run far longer than the recording's budget: the replay stops at the
// budget and plays back matching up to there; the memory it holds stays
// within the budget; the run's last minutes go on as text, up to the
// report, with the touches after the budget ran out.
TEST(ErrorReplays, ARunLongerThanTheBudgetKeepsAReplayAndTheLastMinutes) {
    constexpr size_t kBudget = 16 << 10;
    constexpr double kWindow = 20;
    RecordedRun run(1700005000.0, {}, 10);
    run.recorder().setLimits(kBudget, kWindow);
    // Rounds one after another: Play, the ball falls out, the game-over screen.
    for (int round = 0; round < 12 && !run.recorder().stopped(); ++round) {
        run.step(50);
        ASSERT_TRUE(run.pressPlay()) << round;
        ASSERT_TRUE(run.untilRound()) << round;
        run.step(600);
    }
    ASSERT_TRUE(run.recorder().stopped());
    const uint64_t stoppedAt = run.recorder().sofar().frameCount();
    // A minute past the budget, then a touch near the end.
    run.step(6000);
    run.driver().tap({100, 200}, 4);
    run.step(30);
    const Replay sofar = run.recorder().sofar();
    EXPECT_EQ(sofar.frameCount(), stoppedAt) << "the replay grew past its budget";
    EXPECT_LE(run.recorder().replayBytes(), kBudget + 4096);
    EXPECT_GT(run.engine().frameCount(), stoppedAt + 6000);

    // What the replay holds plays back with every checkpoint matching.
    const ReplayPlayResult played = playHeadless(sofar);
    EXPECT_TRUE(played.matched) << played.divergence->frame << ": " << played.divergence->message;
    EXPECT_EQ(played.frames, stoppedAt);
    EXPECT_EQ(played.checkpoints, sofar.checkpoints.size());
    EXPECT_GT(played.checkpoints, 10u);

    // The last minutes: only the window, up to the end, with the late touch.
    const std::string text = run.recorder().lastMinutes();
    EXPECT_NE(text.find("holds frames 1 to " + std::to_string(stoppedAt) + ", where its memory budget ran out"),
              std::string::npos)
        << text.substr(0, 400);
    EXPECT_NE(text.find("touch began, id 4, at (100.00, 200.00)"), std::string::npos);
    EXPECT_NE(text.find("state: "), std::string::npos);
    EXPECT_NE(text.find("at the end: "), std::string::npos);
    const double runSeconds = static_cast<double>(run.engine().frameCount()) * 0.01;
    size_t lines = 0;
    for (size_t at = text.find("\nat "); at != std::string::npos; at = text.find("\nat ", at + 1)) {
        if (!std::isdigit(static_cast<unsigned char>(text[at + 4]))) continue;  // "at the end: ..."
        ++lines;
        const double t = std::strtod(text.c_str() + at + 4, nullptr);
        EXPECT_GE(t, runSeconds - kWindow - 1.01) << text.substr(at, 80);
        EXPECT_LE(t, runSeconds + 0.01) << text.substr(at, 80);
    }
    EXPECT_GT(lines, 10u);

    // The report writes both and names both.
    const std::vector<std::string> report =
        writeErrorReplay(run.recorder(), run.engine().files(), "error-replay-7.bvr");
    ASSERT_EQ(report.size(), 2u);
    const std::string dir = run.engine().files().writablePath();
    EXPECT_EQ(report[0], "replay of this run: " + dir + "error-replay-7.bvr");
    EXPECT_NE(report[1].find(dir + "error-replay-7.txt"), std::string::npos) << report[1];
    const ReplayReadResult read = readReplay(readText(dir + "error-replay-7.bvr"));
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(read.replay->frameCount(), stoppedAt);
    EXPECT_EQ(readText(dir + "error-replay-7.txt").substr(0, 40), run.recorder().lastMinutes().substr(0, 40));
}

// Within its budget the replay is the whole run and no text goes beside it.
TEST(ErrorReplays, ARunWithinTheBudgetWritesTheReplayAlone) {
    RecordedRun run(1700006000.0, {}, 10);
    run.step(40);
    EXPECT_FALSE(run.recorder().stopped());
    const std::vector<std::string> report =
        writeErrorReplay(run.recorder(), run.engine().files(), "error-replay-8.bvr");
    ASSERT_EQ(report.size(), 1u);
    EXPECT_FALSE(fs::exists(run.engine().files().writablePath() + "error-replay-8.txt"));
    EXPECT_NE(run.recorder().lastMinutes().find("holds frames 1 to 40, the whole run"), std::string::npos);
}

// At start the newest five error replays stay, with their texts, and the
// older ones go; nothing else in the folder is touched.
TEST(ErrorReplays, TheNewestFiveStay) {
    ScratchDir dir("bv-error-replays");
    const std::string d = dir.string() + "/";
    auto put = [&](const std::string& name) { std::ofstream(d + name) << "x"; };
    const char* kOld[] = {"error-replay-900.bvr", "error-replay-900.txt", "error-replay-1700000000.bvr",
                          "error-replay-1700000001.bvr"};
    const char* kNew[] = {"error-replay-1700000002.bvr", "error-replay-1700000002.txt", "error-replay-1700000003.bvr",
                          "error-replay-1700000004.bvr", "error-replay-1700000005.bvr", "error-replay-1800000000.bvr"};
    const char* kOthers[] = {"settings.sqlite3",        "error-replay-abc.bvr", "error-replay-.bvr",
                             "error-replay-1.bvr.part", "error-replay-2.png",   "my-error-replay-3.bvr",
                             "error-replay--4.bvr"};
    for (const char* n : kOld) put(n);
    for (const char* n : kNew) put(n);
    for (const char* n : kOthers) put(n);
    fs::create_directory(d + "error-replay-5.bvr");  // a folder is no replay
    CaptureLog log;
    EXPECT_EQ(removeOldErrorReplays(d, kErrorReplaysKept, log), 4);
    for (const char* n : kOld) EXPECT_FALSE(fs::exists(d + n)) << n;
    for (const char* n : kNew) EXPECT_TRUE(fs::exists(d + n)) << n;
    for (const char* n : kOthers) EXPECT_TRUE(fs::exists(d + n)) << n;
    EXPECT_TRUE(fs::is_directory(d + "error-replay-5.bvr"));
    // Again: nothing more to remove.
    EXPECT_EQ(removeOldErrorReplays(d, kErrorReplaysKept, log), 0);
}

// A network answer counts towards the budget with its body: one large
// picture fills it, and the replay stops at the next frame.
TEST(ErrorReplays, ANetworkAnswerCountsWithItsBody) {
    struct Answering : HttpClient {
        size_t bodyBytes;
        explicit Answering(size_t n) : bodyBytes(n) {}
        void send(HttpRequest, HttpListener listener) override {
            HttpEvent e;
            e.name = "completed";
            e.statusCode = 200;
            e.body.assign(bodyBytes, 'x');
            listener(e);
        }
        void poll() override {}
        bool idle() const override { return true; }
    };
    struct Case {
        size_t body;
        bool stops;
    };
    for (const Case c : {Case{1000, false}, Case{40000, true}}) {
        ReplayRecorder recorder(gameVersion());
        recorder.setLimits(32 << 10);
        EngineServices s;
        s.http = std::make_unique<Answering>(c.body);
        s = recorder.wrap(std::move(s));
        recorder.frameBegins(1, 0.01);
        HttpRequest q;
        q.url = "http://127.0.0.1/picture.png";
        s.http->send(q, [](const HttpEvent&) {});
        recorder.frameEnded(1);
        for (uint64_t f = 2; f <= 10; ++f) {
            recorder.frameBegins(f, 0.01);
            recorder.frameEnded(f);
        }
        EXPECT_EQ(recorder.stopped(), c.stops) << c.body;
        EXPECT_EQ(recorder.sofar().frameCount(), c.stops ? 1u : 10u) << c.body;
        ASSERT_EQ(recorder.sofar().httpEvents.size(), 1u) << c.body;
        EXPECT_NE(recorder.lastMinutes().find("request 0: completed, status 200, " + std::to_string(c.body) + " bytes"),
                  std::string::npos)
            << recorder.lastMinutes();
    }
}
