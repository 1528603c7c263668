// The promotion client on the headless driver: the wire format, the daily
// rotation with its picture cache, and the overlay over the running screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "GameFixture.h"
#include "LoopbackServer.h"
#include "bv/flow/KeyFocus.h"
#include "bv/net/HttpClient.h"
#include "bv/net/Md5.h"
#include "desktop/InputTranslator.h"
#include "headless/ScratchDir.h"
#include "posix/CurlHttp.h"
#include "promotion/DeviceInfo.h"
#include "promotion/PromotionClient.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"

using namespace bv;
using bv::test::device;
using bv::test::Game;
using nlohmann::json;

namespace {

// The instant is 22:13:20 UTC, so the few minutes that tests add to it stay inside the same UTC
// day, while adding kDay moves to the next day at the same time of day.
constexpr double kDay1 = 1700000000.0;  // 14 Nov 2023, day 318 of the year
constexpr double kDay = 86400.0;

// Reading in binary keeps every byte, so the result can be compared with what a server sent. A
// file that cannot be opened gives an empty string and no error, so a test that expects a file to
// be there checks that it exists as well.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A real picture from the source tree, for tests in which the picture must load. It has to stay
// larger than 1024 bytes: the client does not write a smaller body to the cache, and the tests
// that serve this one as a download would then show nothing.
std::string pictureBytes() { return fileBytes(std::string(BV_TEST_SOURCE_DIR) + "/../res/UI/pinfenBg.png"); }

// The two store links have different hosts, so a test can tell from the opened URL which
// platform's link was taken. The download link ends in the image name unchanged, which lets a test
// recognise the request for it.
json entry(const std::string& app, const std::string& img) {
    return json{{"appName", app},
                {"imgName", img},
                {"downFileLink", "http://127.0.0.1:9/" + img},
                {"link_android", "https://play.example.org/" + app},
                {"link_ios", "https://apps.example.org/" + app}};
}

// A ret of 0 marks success and makes the client read msg as the list. Other values of ret in these
// tests stand for a failed answer and lead to a retry.
std::string listAnswer(const json& entries) { return json{{"ret", 0}, {"msg", entries}}.dump(); }

// A writable directory that outlives one launch of the game.
struct Install {
    // Members are initialised in the order of their declaration, so scratch must stay above dir,
    // which is read from it.
    ScratchDir scratch{"bv-install"};
    const std::filesystem::path dir = scratch.path();
    // Each launch gets its own clock, platform and language but the same writable directory, which
    // is how settings and cached pictures pass from one launch to the next.
    HeadlessOptions options(double clock = kDay1, TargetPlatform t = TargetPlatform::Other,
                            const std::string& lang = "en") const {
        HeadlessOptions o = device(t);
        o.clock = clock;
        o.language = lang;
        o.writableDir = dir.string();
        return o;
    }
};

// A launch of an installation that has launched before, so the title screen
// fetches the promotion list.
std::unique_ptr<Game> laterLaunch(const HeadlessOptions& o) {
    // The flag has to be cleared before start(), because the title screen decides during start()
    // whether to fetch the list. Cleared afterwards, it would leave the game without a request and
    // the next answerLast would fail.
    auto g = std::make_unique<Game>(o);
    g->settings().set(keys::firstPush, false);
    g->start();
    return g;
}

// The cast is not checked, so the object stored under this key must be an HTTP. The reference does
// not own the client; fetch it again after the app is replaced, as the loopback test does.
HTTP& client(Game& g) { return *std::static_pointer_cast<HTTP>(g.app->getObject(MyApp::INSTANCE_HTTP)); }

// Requests that are POSTs of the given id.
int postsOf(Game& g, int id) {
    int n = 0;
    for (const auto& r : g.driver.http().requests()) {
        if (r.request.method != HttpRequest::Method::Post) continue;
        // The comparison is added as 0 or 1. The key is spelled reqestId on the wire, and a
        // corrected spelling here would match nothing and count 0.
        for (const auto& [k, v] : r.request.form) n += k == "reqestId" && v == std::to_string(id);
    }
    return n;
}

std::string formValue(const HttpRequest& r, const std::string& name) {
    for (const auto& [k, v] : r.form)
        if (k == name) return v;
    // A marker instead of an empty string, because a field may be sent with an empty value:
    // phonemodel is expected to be present and equal to "" in one test.
    return "<absent>";
}

// Answers the newest waiting request and runs the frame that delivers it.
void answerLast(Game& g, long status, const std::string& body, const std::string& headers = "") {
    // The indexes of waiting requests come in order of sending, so back() is the newest.
    // ASSERT_FALSE leaves only this helper: the calling test records the failure and goes on, so
    // code after a call cannot rely on an answer having been delivered.
    auto waiting = g.driver.http().waiting();
    ASSERT_FALSE(waiting.empty());
    g.driver.http().complete(waiting.back(), status, body, headers);
    g.driver.step(1);
}

}  // namespace

// ---- the wire -----------------------------------------------------------------------

TEST(PromotionWire, SignaturesDependOnTheKindOfRequestAlone) {
    Game g;
    g.start();
    HTTP& h = client(g);
    const std::string signing = g.config.promotion.signingText;
    EXPECT_EQ(signing.size(), 41u);
    // The signature is the MD5 of the request id in decimal followed by the signing text. No other
    // field of the request goes in, so two requests of the same kind carry the same signature.
    EXPECT_EQ(h.sig(1001), md5Hex("1001" + signing));
    EXPECT_EQ(h.sig(1001).size(), 32u);
    EXPECT_NE(h.sig(1000), h.sig(1001));
    EXPECT_NE(h.sig(1001), h.sig(1002));
    EXPECT_NE(h.sig(1000), h.sig(1002));
    // The standard MD5 answers for the empty string and for "abc" check md5Hex by itself. Without
    // them the comparison with sig() above would also pass with a wrong digest, since both sides
    // use the same function.
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The signing text is never written to the log.
    h.addAppTimes();
    answerLast(g, 200, R"({"ret": 1})");
    EXPECT_FALSE(g.driver.log().contains(signing));
}

TEST(PromotionWire, EndpointsByPlatform) {
    struct Case {
        TargetPlatform t;
        const char* path;
    };
    for (const auto& c :
         {Case{TargetPlatform::Android, "/tessaly/Network_android.php"},
          Case{TargetPlatform::IPhone, "/tessaly/Network.php"}, Case{TargetPlatform::Other, "/tessaly/Network.php"}}) {
        Game g(device(c.t));
        // A client built by hand on a game that was not started. No title screen runs, so no list
        // fetch is mixed into the requests, and the fields show what the constructor alone has
        // set.
        HTTP h(*g.app);
        EXPECT_EQ(h.HTTP_URL_POST_IP, "http://" + g.config.promotion.primaryAddress + c.path);
        EXPECT_EQ(h.HTTP_URL_POST_DOMAIN, "http://" + g.config.promotion.fallbackHost + c.path);
        // Each client begins at the primary address; _url_post moves to the fallback only after
        // repeated failures.
        EXPECT_EQ(h._url_post, h.HTTP_URL_POST_IP);
    }
}

TEST(PromotionWire, DeviceIdAndPackageName) {
    struct Case {
        const char* platform;
        const char* id;
    };
    for (const auto& c : {Case{"ios", "1234567890"}, Case{"mac", "1234567890"}, Case{"android", "1234567890"},
                          Case{"windows", "1234567890"}, Case{"linux", ""}}) {
        HeadlessOptions o;
        o.platformName = c.platform;
        Game g(o);
        // The scripted answer is given on every platform, not just ios. A platform that asked the
        // bridge when it should use the configured name would therefore return this different name
        // and fail the comparison below.
        g.bridge.script("AppController", "getPackageName", {true, std::string("org.example.ios-bv")});
        EXPECT_EQ(DeviceInfo::getDeviceId(*g.app), c.id) << c.platform;
        EXPECT_EQ(DeviceInfo::getPackageName(*g.app),
                  std::string(c.platform) == "ios" ? "org.example.ios-bv" : g.config.packageName);
    }
}

TEST(PromotionWire, ARequestThatIsNotATableIsRefused) {
    Game g;
    HTTP h(*g.app);
    bool called = false;
    // An array has no field names to send, so the call ends with a log line: no request goes out
    // and the callback does not run. The two frames that follow would bring out a callback that
    // was merely delayed.
    h.sendRequest("POST", h._url_post, json::array({1, 2}), [&](const HttpReply&) { called = true; });
    g.driver.step(2);
    EXPECT_FALSE(called);
    EXPECT_TRUE(g.driver.http().requests().empty());
    EXPECT_TRUE(g.driver.log().contains("Http:sendRequest method parameter is not a table object"));
}

TEST(PromotionWire, PostAnswersBecomeOneResult) {
    struct Case {
        const char* name;
        std::function<void(FakeHttpClient&, size_t)> answer;
        json expected;
        std::string logged;
    };
    // The client reduces failures to three codes: 10000 when no answer came, 10001 when the status
    // is not 200, and 10002 when a 200 body is empty or not JSON. A body that parses is handed on
    // as it is, even without ret or with a ret such as 3, so judging ret is left to the caller.
    const std::vector<Case> cases = {
        {"no answer", [](FakeHttpClient& h, size_t i) { h.fail(i, 7, "Couldn't connect to server"); },
         json{{"status", false}, {"statusCode", 10000}}, "发起请求失败：7,Couldn't connect to server"},
        {"status 500", [](FakeHttpClient& h, size_t i) { h.complete(i, 500, "oops"); },
         json{{"status", false}, {"statusCode", 10001}}, "请求结束，但没有返回 200 响应代码，错误码为：500"},
        {"empty body", [](FakeHttpClient& h, size_t i) { h.complete(i, 200, ""); },
         json{{"status", false}, {"statusCode", 10002}}, ""},
        {"not JSON", [](FakeHttpClient& h, size_t i) { h.complete(i, 200, "<html>"); },
         json{{"status", false}, {"statusCode", 10002}}, "<html>"},
        {"no ret", [](FakeHttpClient& h, size_t i) { h.complete(i, 200, R"({"msg": []})"); },
         json{{"msg", json::array()}}, ""},
        {"server error", [](FakeHttpClient& h, size_t i) { h.complete(i, 200, R"({"ret": 3, "msg": "bad sig"})"); },
         json{{"ret", 3}, {"msg", "bad sig"}}, ""},
    };
    for (const auto& c : cases) {
        Game g;
        HTTP h(*g.app);
        std::vector<json> results;
        h.sendRequest("POST", "http://127.0.0.1/x", json{{"reqestId", 1001}, {"phonemodel", ""}, {"sig", "s"}},
                      [&](const HttpReply& r) { results.push_back(r.result); });
        // This must stop the test on failure, because the next line takes element 0 of the list.
        ASSERT_EQ(g.driver.http().requests().size(), 1u);
        const HttpRequest& sent = g.driver.http().requests()[0].request;
        EXPECT_EQ(sent.method, HttpRequest::Method::Post);
        EXPECT_EQ(formValue(sent, "reqestId"), "1001");
        EXPECT_EQ(formValue(sent, "phonemodel"), "");
        // A progress event is dropped; the answer gives exactly one result.
        g.driver.http().progress(0);
        g.driver.step(1);
        EXPECT_TRUE(results.empty());
        c.answer(g.driver.http(), 0);
        g.driver.step(1);
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0], c.expected) << c.name;
        if (!c.logged.empty()) {
            EXPECT_TRUE(g.driver.log().contains(c.logged)) << c.name << "\n" << g.driver.log().text();
        }
        // With an empty expected text the check above is skipped, since every log contains an
        // empty string. The empty body must still leave its own line, so the last line is checked
        // directly.
        if (std::string(c.name) == "empty body") {
            EXPECT_EQ(g.driver.log().lines.back().text, "");
        }
    }
}

TEST(PromotionWire, GetQueryAppendsEveryFieldWithATrailingAmpersand) {
    Game g;
    HTTP h(*g.app);
    std::vector<std::string> events;
    h.sendRequest("GET", "http://127.0.0.1/get.php?k=v",
                  json{{"reqestId", 1000}, {"phonemodel", "1234567890"}, {"filename", "promo_en.png"}, {"sig", "abc"}},
                  [&](const HttpReply& r) { events.push_back(r.event->name); });
    ASSERT_EQ(g.driver.http().requests().size(), 1u);
    const std::string url = g.driver.http().requests()[0].request.url;
    // rfind with start position 0 can match only at the beginning, which makes it a prefix test.
    // The pairs are then looked for one by one, so the test does not depend on the order of the
    // fields.
    EXPECT_EQ(url.rfind("http://127.0.0.1/get.php?k=v?", 0), 0u) << url;
    EXPECT_EQ(url.back(), '&');
    for (const char* pair : {"reqestId=1000&", "phonemodel=1234567890&", "filename=promo_en.png&", "sig=abc&"})
        EXPECT_NE(url.find(pair), std::string::npos) << pair << " in " << url;
    // Every event reaches a GET caller unchanged.
    HttpEvent p, c;
    p.name = "progress";
    c.name = "completed";
    c.statusCode = 404;
    // Both events are queued in one go and must come out in one frame in the same order. Unlike a
    // POST, a GET gives its caller the progress event too, and a status of 404 still arrives as
    // "completed" and not as a result code.
    g.driver.http().answer(0, {p, c});
    g.driver.step(1);
    EXPECT_EQ(events, (std::vector<std::string>{"progress", "completed"}));
}

TEST(PromotionWire, ClickReportLogsItsOutcome) {
    Game g;
    HTTP h(*g.app);
    h.addAppTimes();
    const HttpRequest& r = g.driver.http().requests().at(0).request;
    EXPECT_EQ(formValue(r, "reqestId"), "1002");
    EXPECT_EQ(formValue(r, "appName"), g.config.packageName);
    EXPECT_EQ(formValue(r, "sig"), h.sig(1002));
    answerLast(g, 200, R"({"ret": 0})");
    EXPECT_TRUE(g.driver.log().contains("Add times success."));
    h.addAppTimes();
    // A status other than 200 becomes code 10001, as for any POST, and the report writes that
    // result to the log as JSON text. The report has no other visible result in this test.
    answerLast(g, 503, "");
    EXPECT_TRUE(g.driver.log().contains("\"statusCode\":10001"));
}

// ---- the rotation ------------------------------------------------------------------

TEST(PromotionRotation, FirstLaunchFetchesNothingAndLaterLaunchesFetchOnce) {
    Install install;
    {
        // The first launch finds the flag still set, clears it in the stored settings and sends
        // nothing. The inner block destroys this game before the second one opens the same
        // directory, and the second reads the cleared flag and fetches.
        Game g(install.options());
        g.start();
        EXPECT_TRUE(g.driver.http().requests().empty());
        EXPECT_FALSE(g.settings().get(keys::firstPush));
        EXPECT_TRUE(g.app->_first);
    }
    Game g(install.options());
    g.start();
    EXPECT_EQ(postsOf(g, 1001), 1);
    EXPECT_FALSE(g.app->_first);
    EXPECT_TRUE(g.driver.log().contains("send GetAppList"));
    const HttpRequest& r = g.driver.http().requests()[0].request;
    EXPECT_EQ(r.url, client(g).HTTP_URL_POST_IP);
    EXPECT_EQ(formValue(r, "sig"), client(g).sig(1001));
}

namespace {
// One launch on an installation that has launched before: answers the list
// fetch, serves a picture for every download and returns the appName shown.
std::string launchAndShow(Install& install, double clock, const json& list, const std::string& lang = "en") {
    // The whole launch lives inside this call: the game is destroyed on return, so the next call
    // on the same installation sees only what was stored on disk.
    auto launch = laterLaunch(install.options(clock, TargetPlatform::Other, lang));
    Game& g = *launch;
    answerLast(g, 200, listAnswer(list));
    // Without a cached picture one download is waiting and gets a real picture; with one, the loop
    // does not run. The bound of 3 keeps a client that goes on asking from holding the test here.
    for (int i = 0; i < 3 && !g.driver.http().waiting().empty(); ++i) answerLast(g, 200, pictureBytes());
    g.driver.step(1);
    HTTP& h = client(g);
    if (!h._curShowImg) return "<none>";
    // _id counts from 1 while the list counts from 0, hence the subtraction.
    return h._appList[h._id - 1]["appName"].get<std::string>();
}
}  // namespace

TEST(PromotionRotation, PicksSkipThisGameAndStartAgainEachDay) {
    Install install;
    const json list = json::array(
        {entry("com.a", "img/a.png"), entry("org.example.bv", "img/self.png"), entry("com.c", "img/c.png")});
    std::vector<std::string> shown;
    // The launches are a minute apart on one day. The counter in the settings moves on with each
    // picture shown, passes over the middle entry because it names this game, and wraps round
    // after the last: a, c, a, c.
    for (int i = 0; i < 4; ++i) shown.push_back(launchAndShow(install, kDay1 + 60 * i, list));
    EXPECT_EQ(shown, (std::vector<std::string>{"com.a", "com.c", "com.a", "com.c"}));
    // The next day starts again at the first entry; the same day of a later
    // year does not.
    EXPECT_EQ(launchAndShow(install, kDay1 + kDay, list), "com.a");
    // Only the day of the year is compared. The launch before was on 15 November 2023, day 319.
    // The leap day of 2024 makes 365 days later 14 November 2024, which is day 319 again, so the
    // counter is not reset and com.c follows com.a.
    EXPECT_EQ(launchAndShow(install, kDay1 + kDay + 365 * kDay, list), "com.c");
    // A new day's client stores the day and starts the counter again.
    Game g(install.options(kDay1 + 2 * kDay));
    // Building the client is enough; no launch or list is needed. The stored day was 319 and the
    // clock now says 16 November 2023, day 320, so the constructor writes 320 and sets the counter
    // to -1, the value before any picture was shown.
    HTTP h(*g.app);
    const json stored = json::parse(g.settings().get(keys::curDate));
    EXPECT_EQ(stored["yday"], 320);
    EXPECT_EQ(g.settings().get(keys::curImgId), -1);
}

TEST(PromotionRotation, AListOfOnlyThisGameShowsItsOwnPicture) {
    Install install;
    // The entry for this game is skipped only while there is another to pick. With nothing else in
    // the list it is used after all, so a list with one entry still shows a picture.
    EXPECT_EQ(launchAndShow(install, kDay1, json::array({entry("org.example.bv", "img/self.png")})), "org.example.bv");
}

TEST(PromotionRotation, CacheNames) {
    struct Case {
        const char* img;
        const char* lang;
        const char* name;
    };
    // The first folder is dropped, with or without a leading slash, and the language goes in front
    // of the first dot of what is left: img/promo.big.png gives promo.big.png and then
    // promo_en.big.png. The language zh is written as cn. A name without a folder, or without a
    // dot after it, gives an empty string, which means there is no usable cache name.
    const Case cases[] = {
        {"img/promo.png", "en", "promo_en.png"},
        {"/img/promo.png", "en", "promo_en.png"},
        {"img/promo.big.png", "en", "promo_en.big.png"},
        {"img/sub/promo.png", "en", "sub/promo_en.png"},
        {"img/promo.png", "zh", "promo_cn.png"},
        {"promo.png", "en", ""},
        {"a.b/promo", "en", ""},
    };
    for (const auto& c : cases) {
        HeadlessOptions o;
        o.language = c.lang;
        Game g(o);
        EXPECT_EQ(HTTP(*g.app).getName(c.img), c.name) << c.img;
    }
}

TEST(PromotionRotation, PicturesAreCachedPerLanguageAndNeverFetchedTwice) {
    Install install;
    const json list = json::array({entry("com.a", "img/a.png")});
    EXPECT_EQ(launchAndShow(install, kDay1, list), "com.a");
    // Checked before the contents, because fileBytes gives an empty string for a missing file and
    // its failure would then be harder to read.
    EXPECT_TRUE(std::filesystem::exists(install.dir / "a_en.png"));
    EXPECT_EQ(fileBytes((install.dir / "a_en.png").string()), pictureBytes());
    {
        // A second launch on the same day with the same list. The answer to the list must bring up
        // the picture in the same frame, since the file from the first launch is already there.
        Game g(install.options(kDay1 + 100));
        g.start();
        answerLast(g, 200, listAnswer(list));
        EXPECT_TRUE(g.driver.http().waiting().empty());  // no download: the cache serves
        EXPECT_NE(client(g)._curShowImg, nullptr);
    }
    // The language is part of the cache name, so the English file does not serve a Chinese launch.
    // The picture is downloaded once more and stored beside the first.
    EXPECT_EQ(launchAndShow(install, kDay1 + 200, list, "zh"), "com.a");
    EXPECT_TRUE(std::filesystem::exists(install.dir / "a_cn.png"));
}

TEST(PromotionRotation, AFailingServerGetsTwentyOneRequestsTheLastTenAtTheFallback) {
    Install install;
    auto launch = laterLaunch(install.options());
    Game& g = *launch;
    // A ret of 2 is a well-formed answer that reports failure. Each one makes the client ask again
    // until it gives up, and the bound of 30 lies above the expected 21, so a client that asked
    // too often would fail the count instead of looping for ever.
    for (int i = 0; i < 30 && !g.driver.http().waiting().empty(); ++i) answerLast(g, 200, R"({"ret": 2})");
    const auto& reqs = g.driver.http().requests();
    ASSERT_EQ(reqs.size(), 21u);
    HTTP& h = client(g);
    for (size_t i = 0; i < reqs.size(); ++i)
        EXPECT_EQ(reqs[i].request.url, i < 11 ? h.HTTP_URL_POST_IP : h.HTTP_URL_POST_DOMAIN) << i;
    // Requests 0 to 10 go to the primary address and 11 to 20 to the fallback. The retry line is
    // written for each failed answer, including the last one, after which no request follows; that
    // makes 21 and not 20.
    EXPECT_EQ(g.driver.log().count("retry 93"), 21u);
    EXPECT_EQ(g.driver.log().count("send GetAppList"), 21u);
    EXPECT_EQ(h._url_post, h.HTTP_URL_POST_DOMAIN);
}

TEST(PromotionRotation, DownloadsStopAfterTen) {
    Install install;
    auto launch = laterLaunch(install.options());
    Game& g = *launch;
    answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/a.png")})));
    int downloads = 0;
    // Each 404 with an empty body leads to another download of the same entry until ten have been
    // sent. The bound of 30 stops the test if that limit is lost.
    while (!g.driver.http().waiting().empty() && downloads < 30) {
        answerLast(g, 404, "", "HTTP/1.1 404 Not Found\r\n");
        ++downloads;
    }
    EXPECT_EQ(downloads, 10);
    // Every repeat is the same download: the entry's link, its cache name, signed.
    int gets = 0;
    for (const auto& r : g.driver.http().requests()) {
        if (r.request.method != HttpRequest::Method::Get) continue;
        ++gets;
        EXPECT_EQ(r.request.url.rfind("http://127.0.0.1:9/img/a.png?", 0), 0u) << r.request.url;
        for (const std::string& pair :
             std::vector<std::string>{"reqestId=1000&", "filename=a_en.png&", "sig=" + client(g).sig(1000) + "&"})
            EXPECT_NE(r.request.url.find(pair), std::string::npos) << pair;
    }
    EXPECT_EQ(gets, 10);
    EXPECT_EQ(g.driver.log().count("REQUEST - getResponseStatusCode() = 404"), 10u);
    EXPECT_EQ(g.driver.log().count("REQUEST - getResponseHeadersString() =\nHTTP/1.1 404 Not Found"), 10u);
    EXPECT_EQ(client(g)._curShowImg, nullptr);
    // The next launch tries the same entry again.
    EXPECT_EQ(g.settings().get(keys::curImgId), -1);
}

TEST(PromotionRotation, BodiesOfUpTo1024BytesAreNotPictures) {
    struct Case {
        size_t size;
        bool written, logged;
    };
    // The two limits meet at 1024 but leave that size out on both sides. A body is written only
    // above 1024 bytes and dumped to the log only below it, so 1023 is logged, 1025 is written,
    // and exactly 1024 is neither.
    for (const auto& c : {Case{1024, false, false}, Case{1023, false, true}, Case{1025, true, false}}) {
        Install install;
        auto launch = laterLaunch(install.options());
        Game& g = *launch;
        answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/a.png")})));
        // Only lines added after this point are searched, so what the list answer logged does not
        // count. A run of 100 letters is enough to recognise the body, even when the log holds
        // just the start of it.
        const size_t before = g.driver.log().lines.size();
        answerLast(g, 200, std::string(c.size, 'x'));
        EXPECT_EQ(std::filesystem::exists(install.dir / "a_en.png"), c.written) << c.size;
        bool dumped = false;
        for (size_t i = before; i < g.driver.log().lines.size(); ++i)
            dumped |= g.driver.log().lines[i].text.find(std::string(100, 'x')) != std::string::npos;
        EXPECT_EQ(dumped, c.logged) << c.size;
        // Nothing written: the next pick downloads again.
        if (!c.written) {
            EXPECT_EQ(g.driver.http().waiting().size(), 1u) << c.size;
        }
    }
}

TEST(PromotionRotation, NamesThatLeaveTheCacheAreNeitherWrittenNorRead) {
    Install install;
    auto launch = laterLaunch(install.options());
    Game& g = *launch;
    answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/../../evil.png")})));
    // The name is judged before anything is requested, so no download is started, and the refusal
    // is not followed by a retry.
    EXPECT_TRUE(g.driver.http().waiting().empty());
    EXPECT_TRUE(g.driver.log().contains("promotion picture name not usable"));
    EXPECT_FALSE(std::filesystem::exists(install.dir.parent_path() / "evil_en.png"));
}

TEST(PromotionRotation, AnEmptyListEndsThePass) {
    Install install;
    auto launch = laterLaunch(install.options());
    Game& g = *launch;
    // Success with nothing in it is not a failure: the client logs it and stops, where a failed
    // answer would make it ask again.
    answerLast(g, 200, listAnswer(json::array()));
    EXPECT_TRUE(g.driver.log().contains("Down file list is null!"));
    EXPECT_TRUE(g.driver.http().waiting().empty());
}

// ---- the overlay -------------------------------------------------------------------

namespace {
// A game whose promotion picture is ready in the cache on this launch.
struct Promoted {
    // The installation is declared before the game, so it is created first and destroyed last; the
    // game's directory exists for as long as the game does.
    Install install;
    Game g;
    // The constructor prepares a later launch and puts the picture under the name that img/a.png
    // has in English. The test must call start() itself and then fetch(), which answers the list.
    // The overlay then appears without a download.
    explicit Promoted(TargetPlatform t = TargetPlatform::Other) : g(install.options(kDay1, t)) {
        g.settings().set(keys::firstPush, false);
        std::ofstream(install.dir / "a_en.png", std::ios::binary) << pictureBytes();
    }
    void fetch() { answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/a.png")}))); }
    HTTP& h() { return client(g); }
};
// The point is half the content size in the node's own space, converted to the world. Scale and
// the positions of the parents are thereby included, so the result can be used directly as a touch
// position.
Vec2 centreOf(const Node* n) {
    const Size s = n->getContentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
}
}  // namespace

TEST(PromotionOverlay, FreezesTheScreenFadesInAndOffersYesAndNo) {
    Promoted p;
    p.g.start();
    auto* title = p.g.running<TitleScene>();
    ASSERT_NE(title, nullptr);
    p.fetch();
    HTTP& h = p.h();
    ASSERT_NE(h._curShowImg, nullptr);
    EXPECT_EQ(h._curShowImg->getLocalZOrder(), 1000000);
    EXPECT_EQ(h._curShowImg->getTag(), 0);
    EXPECT_TRUE(title->isPaused());
    EXPECT_TRUE(title->_uiNode->isPaused());
    EXPECT_TRUE(p.g.driver.engine().scheduler().isPaused());
    EXPECT_TRUE(p.g.bridge.called("hideAds"));
    EXPECT_TRUE(p.g.driver.log().contains("##### "));
    // No buttons during the fade; touches do nothing.
    p.g.driver.step(25);
    // Halfway through the fade the opacity is 90 of its final 180. The buttons are added only when
    // the fade ends, so children must not be looked up before the 26 further frames below.
    EXPECT_TRUE(h._curShowImg->getChildren().empty());
    EXPECT_NEAR(h._curShowImg->getOpacity(), 90, 1);
    p.g.driver.tap({320, 568});
    EXPECT_TRUE(p.g.driver.device().openedURLs.empty());
    p.g.driver.step(26);
    EXPECT_NEAR(h._curShowImg->getOpacity(), 180, 1e-6);
    // The order of the children is fixed: picture, No, Yes. Other tests reach Yes as child 2, so a
    // change of this order has to be made there too.
    ASSERT_EQ(h._curShowImg->getChildren().size(), 3u);
    Node* picture = h._curShowImg->getChildren()[0].get();
    Node* no = h._curShowImg->getChildren()[1].get();
    Node* yes = h._curShowImg->getChildren()[2].get();
    const Size ps = picture->getContentSize();
    EXPECT_EQ(picture->getPosition(), (Vec2{320, 568}));
    // The buttons sit 140/3, about 46.67, inside the lower corners of the picture. For a picture
    // 600 wide, No would be at 320 - 300 + 46.67 = 66.67 and Yes at 320 + 300 - 46.67 = 573.33.
    EXPECT_NEAR(no->getPositionX(), 320 - ps.width / 2 + 140.0 / 3, 1e-9);
    EXPECT_NEAR(yes->getPositionX(), 320 + ps.width / 2 - 140.0 / 3, 1e-9);
    EXPECT_NEAR(yes->getPositionY(), 568 - ps.height / 2 + 140.0 / 3, 1e-9);
    EXPECT_EQ(yes->getScaleX(), 0.5);

    // The frozen title takes no touch: Share, outside the picture, does nothing.
    p.g.bridge.clear();
    // The bridge was cleared just before, so the hideAds call made when the overlay opened is gone
    // and an empty list proves that this tap reached nothing.
    p.g.driver.tap(centreOf(title->uiNode->getChildByName("Bt_KtFenXiang01")));
    EXPECT_TRUE(p.g.driver.audio().played.empty());
    EXPECT_TRUE(p.g.bridge.calls().empty()) << p.g.bridge.describeCalls();
    EXPECT_TRUE(p.g.driver.device().openedURLs.empty());

    // Yes opens the store page, twice, and the overlay stays.
    p.g.driver.tap(centreOf(yes));
    p.g.driver.tap(centreOf(yes));
    // The list of opened URLs grows through the whole test: two from these taps and a third from
    // the touch on the picture. A platform that is neither Android nor iPhone gets the iOS link.
    EXPECT_EQ(p.g.driver.device().openedURLs,
              (std::vector<std::string>{"https://apps.example.org/com.a", "https://apps.example.org/com.a"}));
    // A touch that begins on the picture and ends elsewhere opens it too.
    p.g.driver.touchBegan(centreOf(picture));
    p.g.driver.touchEnded({5, 5});
    EXPECT_EQ(p.g.driver.device().openedURLs.size(), 3u);
    // The dark area around the picture does nothing.
    p.g.driver.tap({5, 5});
    EXPECT_EQ(p.g.driver.device().openedURLs.size(), 3u);

    // No: a 0.5 s fade, then the screen goes on where it stopped.
    p.g.driver.tap(centreOf(no));
    p.g.driver.step(25);
    // In the middle of the closing fade the overlay still counts as shown and the scheduler stays
    // paused. The screen is released only when the overlay has been removed, which is why the
    // checks after 26 more frames change together.
    EXPECT_NE(h._curShowImg, nullptr);
    EXPECT_TRUE(p.g.driver.engine().scheduler().isPaused());
    p.g.driver.step(26);
    EXPECT_EQ(h._curShowImg, nullptr);
    EXPECT_FALSE(title->isPaused());
    EXPECT_FALSE(p.g.driver.engine().scheduler().isPaused());
    EXPECT_TRUE(p.g.bridge.called("showAds"));
    EXPECT_EQ(title->getChildByTag(0), nullptr);
    // Pressing Play and reaching the round shows that the title takes touches again, beyond the
    // paused flags having been cleared.
    p.g.driver.tap(centreOf(title->uiNode->getChildByName("Bt_KtKaiShi01")));
    p.g.driver.step(1);
    EXPECT_NE(p.g.running<MainScene>(), nullptr);
}

// Keys on the overlay: Escape is its No; the focus walks No and Yes, and
// Return presses the focused one.
TEST(PromotionOverlay, EscapeIsNoAndTheFocusWalksItsButtons) {
    struct Case {
        std::vector<SDL_Keycode> keys;
        bool closed, opened;
    };
    // Closing and opening are separate results: No closes without a link, Yes opens the link and
    // leaves the overlay up, and Up and Down do neither, because the two buttons stand side by
    // side.
    const Case cases[] = {
        {{SDLK_ESCAPE}, true, false},
        {{SDLK_RETURN, SDLK_RETURN}, true, false},  // the focus starts on No, the first in screen order
        {{SDLK_RIGHT, SDLK_RIGHT, SDLK_RETURN}, false, true},
        {{SDLK_UP, SDLK_DOWN}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, the first " << c.keys.front());
        Promoted p;
        p.g.start();
        p.fetch();
        p.g.driver.step(51);  // faded in: the buttons are there
        HTTP& h = p.h();
        ASSERT_NE(h._curShowImg, nullptr);
        ASSERT_EQ(h._curShowImg->getChildren().size(), 3u);
        // The title's buttons are frozen under it: only No and Yes remain.
        EXPECT_EQ(p.g.driver.engine().keyFocus().focusable().size(), 2u);
        InputTranslator::Hooks hooks;
        // Both sizes are equal, so no scaling comes into play, and the pointer rests on the dark
        // area, where a press does nothing. What the case shows can then come only from the keys.
        hooks.geometry = [] { return WindowGeometry{{640, 1136}, {640, 1136}}; };
        hooks.pointer = [] { return Vec2{5, 5}; };
        InputTranslator in(p.g.driver.engine(), hooks);
        for (SDL_Keycode k : c.keys) {
            for (bool down : {true, false}) {
                SDL_Event ev{};
                ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                ev.key.keysym.sym = k;
                // For the arrow keys SDL builds the keycode from the scancode and one high bit, so
                // the mask gives back the real scancode: Right, 0x4000004F, becomes 0x4F. Return
                // and Escape give their character codes 13 and 27, so those two are identified by
                // sym alone.
                ev.key.keysym.scancode = static_cast<SDL_Scancode>(k & 0x1ff);
                in.handle(ev);
                p.g.driver.step(1);
            }
        }
        // Longer than the closing fade, so a No has fully removed the overlay before the pointer
        // to it is compared with null.
        p.g.driver.step(60);
        EXPECT_EQ(h._curShowImg == nullptr, c.closed);
        EXPECT_EQ(!p.g.driver.device().openedURLs.empty(), c.opened);
    }
}

TEST(PromotionOverlay, WaitsForASceneReplacementAndFreezesTheRound) {
    Promoted p;
    p.g.start();
    // Play is pressed; the picture becomes ready before the round is running.
    p.g.app->enterMainScene();
    auto waiting = p.g.driver.http().waiting();
    p.g.driver.http().complete(waiting.back(), 200, listAnswer(json::array({entry("com.a", "img/a.png")})));
    // Polling delivers the answer without running a frame. answerLast would not do here: its step
    // would carry out the scene change, and the picture would no longer arrive while the
    // replacement is pending.
    p.g.driver.engine().http().poll();
    HTTP& h = p.h();
    EXPECT_EQ(h._curShowImg, nullptr);
    // The client does not attach the overlay to the title, which is about to go. It keeps a timer
    // instead, and shows the picture once the new scene is running, as its parent below confirms.
    EXPECT_NE(h._handleWaitForReplace, kNoTimer);
    p.g.driver.step(2);
    auto* round = p.g.running<MainScene>();
    ASSERT_NE(round, nullptr);
    ASSERT_NE(h._curShowImg, nullptr);
    EXPECT_EQ(h._curShowImg->getParent(), round);
    // The round stands still under the overlay: no scroll, no points.
    const double x = round->centerNode->getPositionX();
    p.g.driver.step(400);
    EXPECT_EQ(round->centerNode->getPositionX(), x);
    EXPECT_EQ(round->score, 0);
    h.RemoveLy(false, nullptr);
    p.g.driver.step(50);  // removed in this frame; the round's timers fire again in it
    EXPECT_EQ(h._curShowImg, nullptr);
    const double resumedAt = round->centerNode->getPositionX();
    // The round scrolls 4 units a frame. Of the 50 frames just run only the last one moves it,
    // because the overlay goes in that frame and the timers already run again: x - 4. The ten
    // frames that follow add 40.
    EXPECT_EQ(resumedAt, x - 4);
    p.g.driver.step(10);
    EXPECT_EQ(round->centerNode->getPositionX(), resumedAt - 40);
}

TEST(PromotionOverlay, AndroidOpensTheAndroidLink) {
    Promoted p(TargetPlatform::Android);
    p.g.start();
    p.g.driver.advance(0.6);  // past the splash, to the title screen
    p.fetch();
    ASSERT_NE(p.h()._curShowImg, nullptr);
    p.g.driver.step(51);
    // The first argument selects the answer, true for Yes and false for No. Calling it directly
    // leaves touch handling out of this test, which is only about the link.
    p.h().RemoveLy(true, nullptr);
    EXPECT_EQ(p.g.driver.device().openedURLs, std::vector<std::string>{"https://play.example.org/com.a"});
    ASSERT_TRUE(p.g.bridge.called("hideAds"));
    // The signature is the JNI descriptor of a method without arguments that returns nothing. The
    // assertion above makes sure that a call has been recorded before last() is read.
    EXPECT_EQ(p.g.bridge.last().signature, "()V");
}

TEST(PromotionOverlay, ASecondNoDuringClosingRemovesItOnce) {
    Promoted p;
    p.g.start();
    p.fetch();
    p.g.driver.step(51);
    HTTP& h = p.h();
    h.RemoveLy(false, nullptr);
    p.g.driver.step(20);
    // The first No has already started the fade. This one must not start a second removal, which
    // would show up as a second showAds or as an error in the log once the fade has ended.
    h.RemoveLy(false, nullptr);
    h.RemoveLy(true, nullptr);  // yes during closing still opens the page
    EXPECT_EQ(p.g.driver.device().openedURLs.size(), 1u);
    p.g.driver.step(100);
    EXPECT_EQ(h._curShowImg, nullptr);
    EXPECT_EQ(p.g.bridge.count("showAds"), 1u);
    EXPECT_FALSE(p.g.driver.log().contains("ERROR"));
}

TEST(PromotionOverlay, ACachedFileThatIsNoPictureClosesAtOnce) {
    Install install;
    Game g(install.options());
    g.settings().set(keys::firstPush, false);
    std::ofstream(install.dir / "a_en.png") << "not a picture";
    g.start();
    // The file in the cache has the right name, so it is taken without a download, and the fault
    // comes out only when the picture is to be shown. The overlay must then undo its pause, or the
    // title would stay frozen with nothing on it to press.
    answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/a.png")})));
    g.driver.step(60);
    EXPECT_EQ(client(g)._curShowImg, nullptr);
    EXPECT_FALSE(g.driver.engine().scheduler().isPaused());
    EXPECT_FALSE(g.running<TitleScene>()->isPaused());
    EXPECT_TRUE(g.driver.log().contains("HTTP:createImg cannot show"));
}

// ---- a hostile server ----------------------------------------------------------------

namespace {
// The longest line and the whole size of a log, in bytes.
struct LogSize {
    size_t longest = 0, total = 0;
};
// Sizes are counted in bytes of UTF-8, so a Chinese character in a message counts as three.
LogSize sizeOf(const CaptureLog& log) {
    LogSize s;
    for (const auto& l : log.lines) {
        s.longest = std::max(s.longest, l.text.size());
        s.total += l.text.size();
    }
    return s;
}

// A PNG signature and IHDR declaring w x h, padded with zeros to `size` bytes.
std::string pngHeader(uint32_t w, uint32_t h, size_t size) {
    std::string b = "\x89PNG\r\n\x1a\n";
    auto put32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) b += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put32(13);
    b += "IHDR";
    put32(w);
    put32(h);
    // The length is given because the text contains zero bytes; without it the string would end at
    // the first one.
    b += std::string("\x08\x06\x00\x00\x00", 5);
    b.resize(size, '\0');
    return b;
}

// SOI and a baseline frame header declaring w x h, padded to `size` bytes.
std::string jpegHeader(uint32_t w, uint32_t h, size_t size) {
    std::string b = "\xff\xd8\xff\xc0";
    b += std::string("\x00\x11\x08", 3);
    b += static_cast<char>(h >> 8), b += static_cast<char>(h & 0xff);
    b += static_cast<char>(w >> 8), b += static_cast<char>(w & 0xff);
    b += std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    b.resize(size, '\0');
    return b;
}
}  // namespace

TEST(PromotionHostileServer, ListAnswersThatAreTooBigTooDeepOrNeverComeAreRetriedWithBoundedLogs) {
    struct Case {
        const char* name;
        std::function<void(FakeHttpClient&, size_t)> answer;
        std::string logged;  // what every answer leaves in the log
    };
    // The first answer has 140,016 bytes, below the size limit, and is refused for its depth. The
    // second has 64 arrays inside one object, which makes 65 levels; its ret of 0 would count as
    // success if it were accepted, so the retries prove that it is not.
    const std::string deep = R"({"ret":1,"msg":)" + std::string(70000, '[') + std::string(70000, ']') + "}";
    const std::string deepOk = R"({"ret":0,"msg":)" + std::string(64, '[') + std::string(64, ']') + "}";
    // 2,097,152 bytes, over the limit of 1,048,576, so the client reports a failed transfer. The
    // next text has 921,600 bytes and stays below it, so it arrives whole, fails as JSON and is
    // logged only in part.
    const std::string notJson(2 << 20, '<');
    const std::string notJsonBelowLimit(900 << 10, '<');
    const std::vector<Case> cases = {
        {"140 KB nested 70,000 deep", [&](FakeHttpClient& h, size_t i) { h.complete(i, 200, deep); },
         "... (cut, " + std::to_string(deep.size()) + " bytes in all)"},
        {"65 deep with ret 0", [&](FakeHttpClient& h, size_t i) { h.complete(i, 200, deepOk); }, deepOk},
        {"2 MB that is not JSON", [&](FakeHttpClient& h, size_t i) { h.complete(i, 200, notJson); },
         "发起请求失败：23,answer larger than 1048576 bytes"},
        {"900 KB that is not JSON", [&](FakeHttpClient& h, size_t i) { h.complete(i, 200, notJsonBelowLimit); },
         "... (cut, 921600 bytes in all)"},
        {"accepted and never answered",
         [](FakeHttpClient& h, size_t i) { h.fail(i, 28, "no byte received for 30000 ms"); },
         "发起请求失败：28,no byte received for 30000 ms"},
    };
    for (const auto& c : cases) {
        Install install;
        auto launch = laterLaunch(install.options());
        Game& g = *launch;
        for (int i = 0; i < 30 && !g.driver.http().waiting().empty(); ++i) {
            c.answer(g.driver.http(), g.driver.http().waiting().back());
            g.driver.step(1);
        }
        const auto& reqs = g.driver.http().requests();
        ASSERT_EQ(reqs.size(), 21u) << c.name;
        HTTP& h = client(g);
        EXPECT_EQ(reqs[10].request.url, h.HTTP_URL_POST_IP) << c.name;
        EXPECT_EQ(reqs[11].request.url, h.HTTP_URL_POST_DOMAIN) << c.name;
        EXPECT_EQ(reqs[0].request.maxBodyBytes, 1u << 20);
        EXPECT_EQ(reqs[0].request.kind, HttpRequest::Kind::Answer);
        EXPECT_EQ(g.driver.log().count("retry 93"), 21u) << c.name;
        // One such line for each of the 21 requests: every failure is reported, but none of them
        // twice.
        EXPECT_EQ(g.driver.log().count(c.logged), 21u) << c.name << "\n" << g.driver.log().text().substr(0, 2000);
        // Each answer leaves a few short lines, however large it was.
        const LogSize s = sizeOf(g.driver.log());
        // A character takes up to four bytes in UTF-8, hence the factor, and 64 leaves room for
        // the label and the note about the cut. The total of 64 KB covers all 21 failures
        // together; a single 900 KB body logged whole would exceed it many times over.
        EXPECT_LE(s.longest, 4 * kLogTextMaxChars + 64) << c.name;
        EXPECT_LT(s.total, 64u << 10) << c.name;
    }
}

TEST(PromotionHostileServer, APictureOverTheLimitIsNeitherKeptNorRetried) {
    struct Case {
        size_t size;
        bool written;
    };
    constexpr size_t kLimit = HTTP::kMaxPictureBytes;
    // (A 1 or 2 GB answer is cut off at the limit by the client, so the game
    // sees the same failed request as for one byte too many.)
    for (const auto& c : {Case{kLimit + 1, false}, Case{kLimit, true}}) {
        Install install;
        auto launch = laterLaunch(install.options());
        Game& g = *launch;
        answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/a.png")})));
        ASSERT_EQ(g.driver.http().waiting().size(), 1u);
        EXPECT_EQ(g.driver.http().requests().back().request.maxBodyBytes, kLimit);
        EXPECT_EQ(g.driver.http().requests().back().request.kind, HttpRequest::Kind::Download);
        answerLast(g, 200, pngHeader(4096, 4096, c.size));
        EXPECT_EQ(std::filesystem::exists(install.dir / "a_en.png"), c.written) << c.size;
        if (c.written) continue;
        // A download that fails without an answer ends the pass: no retry,
        // no log of the body, and the next launch tries the same entry.
        g.driver.step(5);
        EXPECT_TRUE(g.driver.http().waiting().empty());
        // The list and one download. A 404 is an answer and is tried up to ten times, but a
        // transfer broken off at the limit would break off again each time, at the cost of the
        // full limit.
        EXPECT_EQ(g.driver.http().requests().size(), 2u);
        EXPECT_EQ(client(g)._curShowImg, nullptr);
        EXPECT_EQ(g.settings().get(keys::curImgId), -1);
        EXPECT_LT(sizeOf(g.driver.log()).total, 4096u);
    }
}

TEST(PromotionHostileServer, PicturesThatDeclareTooManyPixelsAreRefusedBeforeDecoding) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The declared size alone is what counts: 30000 x 15000 would be 450 million pixels from a
    // file of 300 bytes. The picture 4097 wide has only 40,970 pixels and is refused all the same,
    // so a side is limited on its own and not just the area.
    const std::vector<Case> cases = {
        {"PNG of 30000 x 15000 in 300 bytes", pngHeader(30000, 15000, 300), "declares 30000 x 15000 pixels"},
        {"JPEG of 30000 x 15000 in 300 bytes", jpegHeader(30000, 15000, 300), "declares 30000 x 15000 pixels"},
        {"PNG of 8000 x 8000", pngHeader(8000, 8000, 198 << 10), "declares 8000 x 8000 pixels"},
        {"PNG one pixel too wide", pngHeader(4097, 10, 2000), "declares 4097 x 10 pixels"},
        {"not a picture", std::string(3000, 'x'), "not a PNG or JPEG picture"},
    };
    for (const auto& c : cases) {
        // Served by the server (bodies of up to 1024 bytes are not pictures,
        // so the short ones are planted in the cache as a download left them).
        Install install;
        std::ofstream(install.dir / "a_en.png", std::ios::binary) << c.bytes;
        auto launch = laterLaunch(install.options());
        Game& g = *launch;
        answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/a.png")})));
        g.driver.step(60);
        // Handled like a picture that does not load: the overlay closes and
        // the screen goes on.
        EXPECT_EQ(client(g)._curShowImg, nullptr) << c.name;
        EXPECT_FALSE(g.driver.engine().scheduler().isPaused()) << c.name;
        EXPECT_FALSE(g.running<TitleScene>()->isPaused()) << c.name;
        EXPECT_EQ(g.driver.log().count("image unreadable: "), 1u) << c.name << "\n" << g.driver.log().text();
        EXPECT_EQ(g.driver.log().count(std::string(": refused: ") + c.reason), 1u) << c.name;
    }
    // A download goes the same way.
    Install install;
    auto launch = laterLaunch(install.options());
    Game& g = *launch;
    answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/a.png")})));
    // At 2000 bytes the body is above the 1024 that a picture needs, so it is written to the cache
    // first and refused when it is to be shown, by the same check as the planted files.
    answerLast(g, 200, pngHeader(30000, 15000, 2000));
    g.driver.step(60);
    EXPECT_EQ(client(g)._curShowImg, nullptr);
    EXPECT_FALSE(g.driver.engine().scheduler().isPaused());
    EXPECT_EQ(g.driver.log().count("declares 30000 x 15000 pixels"), 1u);
}

namespace {
// On the desktop every line break would start a line of its own. The only
// break the game writes itself is the one after the headers' label.
void expectNoLineBreaksFromOutside(const CaptureLog& log) {
    const std::string headersLabel = "REQUEST - getResponseHeadersString() =\n";
    for (const auto& l : log.lines) {
        // Only lines that begin with the label have it removed before the search. A second break
        // in such a line, or any break in another line, still fails.
        const bool headers = l.text.rfind(headersLabel, 0) == 0;
        const std::string rest = headers ? l.text.substr(headersLabel.size()) : l.text;
        EXPECT_EQ(rest.find_first_of("\r\n"), std::string::npos) << l.text;
    }
}
}  // namespace

TEST(PromotionHostileServer, ServerTextReachesTheLogAsOneShortLine) {
    Promoted p;
    // The text after the break looks like a log line of its own. Written unescaped, it could not
    // be told from a message of the game.
    json list = json::array({entry("com.a\n[INFO] create http", "img/a.png")});
    // This game runs with the platform Other, which opens the iOS link, so that is the one to
    // change for the tap on Yes.
    list[0]["link_ios"] = "https://apps.example.org/a\n[INFO] create http";
    p.g.start();
    answerLast(p.g, 200, listAnswer(list));
    p.g.driver.step(51);
    HTTP& h = p.h();
    ASSERT_NE(h._curShowImg, nullptr);
    ASSERT_EQ(h._curShowImg->getChildren().size(), 3u);
    p.g.driver.tap(centreOf(h._curShowImg->getChildren()[2].get()));
    // The link is refused, and logged as refused, escaped.
    EXPECT_TRUE(p.g.driver.device().openedURLs.empty());
    EXPECT_TRUE(p.g.driver.log().contains("promotion link refused: https://apps.example.org/a\\n[INFO] create http"));
    EXPECT_TRUE(p.g.driver.log().contains("com.a\\n[INFO] create http\t" + h._curAppName));
    expectNoLineBreaksFromOutside(p.g.driver.log());

    // Headers and a short body of a failed download, and an answer's long
    // error text, come out cut and escaped as well.
    Install install;
    auto launch = laterLaunch(install.options());
    Game& g = *launch;
    answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/a.png")})));
    answerLast(g, 404, "", "HTTP/1.1 404 Not Found\r\nX-Forged: yes\r\n" + std::string(5000, 'h'));
    // The 404 before it has led to another download, which is the request answered here. These 10
    // bytes are below 1024, so the body goes to the log and not to the cache.
    answerLast(g, 200, "short\nbody");
    const LogSize s = sizeOf(g.driver.log());
    EXPECT_LE(s.longest, 4 * kLogTextMaxChars + 64);
    EXPECT_TRUE(g.driver.log().contains("HTTP/1.1 404 Not Found\\r\\nX-Forged: yes\\r\\n"));
    EXPECT_TRUE(g.driver.log().contains("bytes in all)"));
    EXPECT_TRUE(g.driver.log().contains("short\\nbody"));
    expectNoLineBreaksFromOutside(g.driver.log());
}

TEST(PromotionHostileServer, APrimaryThatAcceptsAndNeverAnswersLeadsToTheFallback) {
    // The real client, with a stall limit of 0.1 s in place of 30 s.
    bv::test::LoopbackServer primary, fallback;
    // This server accepts connections and then says nothing, so only the client's stall limit can
    // end a request to it.
    primary.silent();
    const std::string picture = pictureBytes();
    fallback.route("/tessaly/Network.php",
                   listAnswer(json::array({json{{"appName", "com.a"},
                                                {"imgName", "img/a.png"},
                                                {"downFileLink", "http://" + fallback.address() + "/img/a.png"},
                                                {"link_android", "https://play.example.org/com.a"},
                                                {"link_ios", "https://apps.example.org/com.a"}}})));
    fallback.route("/img/a.png", picture);
    Install install;
    HeadlessOptions o = install.options();
    o.httpClient = [] { return makeCurlHttpClient(HttpTimeouts{10000, 100}); };
    Game g(o);
    Config config = g.config;
    config.promotion.primaryAddress = primary.address();
    config.promotion.fallbackHost = fallback.address();
    // The game was built with its usual addresses, so the app is replaced by one with a changed
    // copy of the configuration. The old app is destroyed before the new one is built on the same
    // engine and bridge, and all of this comes before start(), which sends the first request.
    g.app.reset();
    g.app = std::make_unique<MyApp>(g.driver.engine(), g.bridge, config);
    g.settings().set(keys::firstPush, false);
    g.start();
    // Real time passes for the transfers; the game's frames go on meanwhile.
    for (int i = 0; i < 4000 && !client(g)._curShowImg; ++i) {
        g.driver.step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(primary.requests("/tessaly/Network.php"), 11);
    EXPECT_EQ(fallback.requests("/tessaly/Network.php"), 1);
    // The question mark belongs to the path searched for, because the client appends its fields to
    // the link as a query.
    EXPECT_EQ(fallback.requests("/img/a.png?"), 1);
    EXPECT_EQ(g.driver.log().count("retry 93"), 11u);
    // 28 is libcurl's code for a timeout. It appears once for each request to the silent server
    // and not for the fallback, whose first answer succeeds.
    EXPECT_EQ(g.driver.log().count("发起请求失败：28,"), 11u) << g.driver.log().text();
    EXPECT_NE(client(g)._curShowImg, nullptr);
    EXPECT_EQ(fileBytes((install.dir / "a_en.png").string()), picture);
}

TEST(PromotionRotation, APictureThatCannotBeWrittenIsLoggedAndDownloadedAgain) {
    Install install;
    // A file where the picture's folder should be: no write can succeed.
    std::ofstream(install.dir / "sub") << "in the way";
    auto launch = laterLaunch(install.options());
    Game& g = *launch;
    // The cache name is sub/a_en.png, so writing it needs a folder called sub, and the plain file
    // of that name prevents one from being made.
    answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/sub/a.png")})));
    answerLast(g, 200, pictureBytes());
    EXPECT_EQ(g.driver.log().count("promotion picture not written: "), 1u) << g.driver.log().text();
    // Nothing was written, so the next pick downloads again.
    EXPECT_FALSE(std::filesystem::exists(install.dir / "sub" / "a_en.png"));
    EXPECT_EQ(g.driver.http().waiting().size(), 1u);
    EXPECT_EQ(client(g)._curShowImg, nullptr);
}

TEST(PromotionRotation, ANewListLeavesOnlyThePicturesItNamesInTheCache) {
    namespace fs = std::filesystem;
    Install install;
    // A second directory outside the installation, reached only through the links made below. Its
    // files have names in the cache's own pattern, so they would be deleted if the clean-up
    // followed a link.
    ScratchDir outsideDir{"bv-outside"};
    const fs::path outside = outsideDir.path();
    fs::create_directories(outside / "dir");
    std::ofstream(outside / "dir" / "z_en.png") << "not ours";
    std::ofstream(outside / "victim_en.png") << "not ours";
    struct Case {
        const char* name;
        bool kept;
    };
    const Case cases[] = {
        {"a_en.png", true},           // named by the list
        {"a_cn.png", true},           // the same picture in the other language
        {"sub/b_en.png", true},       // named, in a folder of its own
        {"old_en.png", false},        // a picture of an earlier list
        {"sub/older_cn.jpg", false},  // the same, in a folder
        {"c_en.big.png", false},      // an earlier list's img/c.big.png
        {"share.jpg", true},          // the snapshot, and the game's other files
        {"settings.sqlite3.broken-1", true},
        {"notes.d/x_en.png", true},  // no cache name has a dot in a folder
        {"x.y_en.png", true},        // nor a dot before its language
    };
    for (const auto& c : cases) {
        fs::create_directories((install.dir / c.name).parent_path());
        // The files hold a real picture because a_en.png is shown at the end of the test without
        // being downloaded.
        std::ofstream(install.dir / c.name) << pictureBytes();
    }
    fs::create_directory_symlink(outside / "dir", install.dir / "linked");
    fs::create_symlink(outside / "victim_en.png", install.dir / "ln_en.png");
    auto launch = laterLaunch(install.options());
    Game& g = *launch;
    // A failed fetch says nothing about what is wanted: everything stays.
    answerLast(g, 200, R"({"ret": 7})");
    // The failed answer has also caused a new request, which is the one that gets the real list
    // next.
    for (const auto& c : cases) EXPECT_TRUE(fs::exists(install.dir / c.name)) << c.name;

    answerLast(g, 200, listAnswer(json::array({entry("com.a", "img/a.png"), entry("com.b", "img/sub/b.png")})));
    for (const auto& c : cases) EXPECT_EQ(fs::exists(install.dir / c.name), c.kept) << c.name;
    // The link's own name fits the pattern of a cached picture that the list does not mention, yet
    // it stays: the clean-up leaves links alone, and neither the link nor its target is removed.
    EXPECT_TRUE(fs::is_symlink(install.dir / "ln_en.png"));
    EXPECT_TRUE(fs::exists(outside / "victim_en.png"));
    EXPECT_TRUE(fs::exists(outside / "dir" / "z_en.png"));
    // The three are old_en.png, sub/older_cn.jpg and c_en.big.png, the entries of the table marked
    // as not kept.
    EXPECT_EQ(g.driver.log().count("removed 3 cached pictures that the promotion list no longer names"), 1u)
        << g.driver.log().text();
    // The list's own picture is still shown from the cache.
    EXPECT_NE(client(g)._curShowImg, nullptr);
}
