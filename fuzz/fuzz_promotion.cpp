// The promotion client as a hostile server would drive it: the list answer,
// the daily rotation, the picture download with its cache, and the overlay
// over the running screen, on the headless driver and its scripted HTTP.
//
// Input: two bytes that choose how the list request and the download end
// (a status code, or a failure without an answer, in the low three bits; bit
// 3 pads that body past the longest answer its request takes), then the list
// body, then the separator line, then the download body. Every request of the
// pass gets the same answer of its kind, retries included.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzWorld.h"
#include "bv/net/HttpClient.h"
#include "bv/scene/LayerColor.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Widgets.h"
#include "promotion/PromotionClient.h"

using namespace bv;

namespace {

constexpr std::string_view kSeparator = "\n--download--\n";

struct Ending {
    bool answered;
    long status;
    bool oversized = false;
};
// Mostly 200, so that the bodies matter.
constexpr Ending kEndings[8] = {{true, 200}, {true, 200}, {true, 200}, {true, 200},
                                {true, 404}, {true, 500}, {true, 302}, {false, 0}};

Ending ending(uint8_t selector) {
    Ending e = kEndings[selector % 8];
    e.oversized = (selector & 8) != 0;
    return e;
}

void answer(FakeHttpClient& http, size_t i, const Ending& how, const std::string& body) {
    if (!how.answered) {
        http.fail(i, 7, "Couldn't connect to server");
        return;
    }
    std::string sent = body;
    if (how.oversized) sent.resize(std::max(sent.size(), http.requests()[i].request.maxBodyBytes + 1), ' ');
    http.complete(i, how.status, sent, "HTTP/1.1 " + std::to_string(how.status) + "\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const Ending listEnding = ending(data[0]);
    const Ending downloadEnding = ending(data[1]);
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t cut = rest.find(kSeparator);
    const std::string listBody(rest.substr(0, cut));
    const std::string downloadBody(cut == std::string_view::npos ? std::string_view()
                                                                 : rest.substr(cut + kSeparator.size()));

    fuzz::World w(fuzz::fuzzDevice(fuzz::Scratch::get().fresh("writable")));
    Engine& e = w.engine();
    e.director().runWithScene(Scene::create());
    w.driver.step(1);

    auto client = std::make_shared<HTTP>(*w.app);
    w.app->setObject(MyApp::INSTANCE_HTTP, client);
    client->GetAppList();

    // Every pass ends within its retry limits; the bound only stops a loop
    // that would not.
    FakeHttpClient& http = w.driver.http();
    for (int round = 0; round < 64; ++round) {
        const auto waiting = http.waiting();
        if (waiting.empty()) break;
        for (size_t i : waiting) {
            const bool isList = http.requests()[i].request.method == HttpRequest::Method::Post;
            answer(http, i, isList ? listEnding : downloadEnding, isList ? listBody : downloadBody);
        }
        w.driver.step(1);
    }
    if (!http.waiting().empty()) __builtin_trap();  // the client keeps asking for ever

    // The overlay fades in, then shows the picture with its two buttons.
    w.driver.advance(0.6);
    w.driver.render();
    const Size s = e.designSize();
    w.driver.tap({s.width / 2, s.height / 2});
    w.driver.tap({s.width / 2 - 150, s.height / 2 - 150});
    w.driver.step(1);
    w.driver.render();
    // "No" closes it with a fade.
    if (client->_curShowImg) {
        for (const auto& c : client->_curShowImg->getChildren()) {
            if (auto* b = dynamic_cast<Button*>(c.get())) {
                const Vec2 p = b->convertToWorldSpace({b->getContentSize().width / 2, b->getContentSize().height / 2});
                w.driver.tap(p);
            }
        }
    }
    w.driver.advance(0.6);
    w.driver.render();
    return 0;
}
