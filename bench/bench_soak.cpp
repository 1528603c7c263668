// Memory over a long session: rounds, game-over screens and title screens one
// after another on the headless driver with virtual time. Reports the peak
// resident size (VmHWM) and the heap in use after a warm-up and at the end;
// both must stay flat, so growth beyond a small allowance fails the benchmark.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "app/MyApp.h"
#include "app/StartUp.h"
#include "app/config.h"
#include "bv/core/Engine.h"
#include "bv/net/HttpClient.h"
#include "bv/scene/Widgets.h"
#include "headless/HeadlessDriver.h"
#include "native/RecordingBridge.h"
#include "promotion/PromotionClient.h"
#include "scenes/GameOverScene.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"

using namespace bv;

namespace {

struct Memory {
    double peakMB = 0;  // VmHWM: the resident high-water mark
    double rssMB = 0;   // VmRSS
    double heapMB = 0;  // bytes handed out by malloc, mapped blocks included
};

double statusKB(const std::string& status, const char* field) {
    const size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::strtod(status.c_str() + at + std::strlen(field), nullptr);
}

Memory memoryNow() {
    std::ifstream in("/proc/self/status");
    const std::string status((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Memory m;
    m.peakMB = statusKB(status, "VmHWM:") / 1024;
    m.rssMB = statusKB(status, "VmRSS:") / 1024;
    const struct mallinfo2 mi = mallinfo2();
    m.heapMB = static_cast<double>(mi.uordblks + mi.hblkhd) / (1024 * 1024);
    return m;
}

struct Session {
    HeadlessDriver driver;
    RecordingBridge bridge;
    std::unique_ptr<MyApp> app;
    std::mt19937 rnd{11};

    static HeadlessOptions phone() {
        HeadlessOptions o;
        o.target = TargetPlatform::IPhone;
        o.platformName = "ios";
        o.deviceModel = "iphone";
        return o;
    }
    Session() : driver(phone()) {
        app = buildApp(driver.engine(), bridge);
        app->run();
        driver.step(1);
    }
    template <class T>
    bool showing() {
        return dynamic_cast<T*>(driver.engine().director().getRunningScene()) != nullptr;
    }
    // One round from its start to the game-over screen, with a touch now and
    // then; false when the round does not end.
    bool round() {
        app->enterMainScene();
        driver.step(1);
        for (int frame = 0; frame < 20000; ++frame) {
            if (rnd() % 40 == 0) driver.touchBegan({320, 300});
            if (rnd() % 40 == 0) driver.touchEnded({320, 300});
            driver.step(1);
            if (showing<GameOverScene>()) {
                // The round's snapshot is encoded and written on a worker in
                // real time, while these rounds run in virtual time, forty a
                // second: the wait a player's game-over screen gives it is
                // given here, or the queued snapshots would be measured.
                driver.finishBackgroundWork();
                driver.touchEnded({320, 300});
                driver.advance(0.5);  // the score slides in
                return true;
            }
        }
        return false;
    }
    void title() {
        app->enterTitleScene();
        driver.advance(0.5);
    }
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Answers the promotion requests that wait: the list with one sister game,
// then its picture; the overlay shows, and its "No" button closes it.
// Returns whether the overlay showed.
bool servePromotion(Session& s) {
    FakeHttpClient& http = s.driver.http();
    static const std::string picture = fileBytes(std::string(BV_SOURCE_RESOURCE_DIR) + "/UI/pinfenBg.png");
    static const std::string list =
        R"({"ret":0,"msg":[{"appName":"org.example.ka","imgName":"/img/ka.png",)"
        R"("downFileLink":"http://127.0.0.1:9/ka.png","link_android":"https://example.org/a",)"
        R"("link_ios":"https://example.org/i"}]})";
    for (int pass = 0; pass < 4 && !http.waiting().empty(); ++pass) {
        for (size_t i : http.waiting())
            http.complete(i, 200, http.requests()[i].request.method == HttpRequest::Method::Post ? list : picture);
        s.driver.step(1);
    }
    s.driver.advance(0.6);
    if (!s.app->isObjectExists(MyApp::INSTANCE_HTTP)) return false;
    auto client = std::static_pointer_cast<HTTP>(s.app->getObject(MyApp::INSTANCE_HTTP));
    if (!client->_curShowImg && !client->_appList.empty()) {
        // The list is fetched once a launch; later visits show the next
        // picture of the rotation from the cache.
        client->showPush();
        s.driver.advance(0.6);
    }
    if (!client->_curShowImg) return false;
    s.driver.render();
    std::vector<Vec2> buttons;
    for (const auto& c : client->_curShowImg->getChildren())
        if (auto* b = dynamic_cast<Button*>(c.get()))
            buttons.push_back(b->convertToWorldSpace({b->getContentSize().width / 2, b->getContentSize().height / 2}));
    if (!buttons.empty()) s.driver.tap(buttons.front());  // "No"
    s.driver.advance(0.6);
    return true;
}

void BM_MemorySoak(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Session s;
        int played = 0, titles = 0, overlays = 0;
        bool stuck = false;
        auto play = [&](int n) {
            for (int i = 0; i < n && !stuck; ++i, ++played) {
                stuck = !s.round();
                if (played % 5 == 4) s.driver.render();  // the game-over screen, drawn
                if (played % 10 == 9) {
                    s.title();
                    ++titles;
                    overlays += servePromotion(s);
                    s.driver.render();
                }
                // The recorders keep every log line, sound, link and bridge
                // call; that is the driver's memory, not the game's.
                s.driver.log().lines.clear();
                s.driver.audio().played.clear();
                s.driver.device().openedURLs.clear();
                s.bridge.clear();
            }
        };
        play(50);  // warm-up: image and font caches filled, the promotion picture cached
        const Memory start = memoryNow();
        play(rounds);
        const Memory end = memoryNow();
        if (stuck) {
            state.SkipWithError("a round did not end");
            break;
        }
        state.counters["rounds"] = played;
        state.counters["titles"] = titles;
        state.counters["overlays"] = overlays;
        state.counters["peak_start_MB"] = start.peakMB;
        state.counters["peak_end_MB"] = end.peakMB;
        state.counters["rss_start_MB"] = start.rssMB;
        state.counters["rss_end_MB"] = end.rssMB;
        state.counters["heap_start_MB"] = start.heapMB;
        state.counters["heap_end_MB"] = end.heapMB;
        std::fprintf(stderr,
                     "memory soak: %d rounds, %d title screens, %d overlays; peak %.1f -> %.1f MB, resident %.1f -> "
                     "%.1f MB, heap %.2f -> %.2f MB\n",
                     played, titles, overlays, start.peakMB, end.peakMB, start.rssMB, end.rssMB, start.heapMB,
                     end.heapMB);
        // Flat means flat: a leak of a few kilobytes a round adds up to
        // megabytes over the session.
        if (end.heapMB - start.heapMB > 2.0 || end.peakMB - start.peakMB > 16.0)
            state.SkipWithError("memory grows over the session");
    }
}
BENCHMARK(BM_MemorySoak)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

// Memory across a jump of the clock mid-round with the finger held (a stopped
// process, a paused machine): the frame after it is one bounded step, so
// resident and heap memory stay where they were.
void BM_ClockJump(benchmark::State& state) {
    const double jump = static_cast<double>(state.range(0));
    for (auto _ : state) {
        Session s;
        s.app->enterMainScene();
        s.driver.step(2);
        s.driver.touchBegan({320, 300});
        s.driver.step(20);
        const Memory before = memoryNow();
        s.driver.step(1, jump);
        s.driver.step(5);
        const Memory after = memoryNow();
        const bool over = s.app->_isOver;
        s.driver.touchEnded({320, 300});
        state.counters["rss_before_MB"] = before.rssMB;
        state.counters["rss_after_MB"] = after.rssMB;
        state.counters["heap_before_MB"] = before.heapMB;
        state.counters["heap_after_MB"] = after.heapMB;
        std::fprintf(stderr, "clock jump of %.0f s mid-round: resident %.1f -> %.1f MB, heap %.2f -> %.2f MB%s\n", jump,
                     before.rssMB, after.rssMB, before.heapMB, after.heapMB, over ? ", the round crashed" : "");
        if (over) state.SkipWithError("the round crashed at the jump");
        if (after.rssMB - before.rssMB > 5.0 || after.heapMB - before.heapMB > 5.0)
            state.SkipWithError("memory grew over the jump");
    }
}
BENCHMARK(BM_ClockJump)->Arg(600)->Arg(3600)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
