/*
 * Shows a promotion over the paused game: it fetches a list of apps from a server, picks the next
 * entry by a counter kept in the settings, and downloads that entry's picture unless it is already
 * on disk. startPromotion leads to GetAppList, whose answer reaches showPush; from there control
 * goes straight to createImg, or through getFile and callback1 back to showPush. The steps share
 * _appList, _id, count_down and _retryTimes, so a change to one of these affects the others.
 * createImg pauses the game and removeCallback undoes that, so the two must stay matched.
 */
#include "src/app/scenes/Http.h"

#include <filesystem>

#include "native/NativeBridge.h"
#include "platform/Action.h"
#include "platform/Engine.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Touch.h"
#include "platform/Widgets.h"
#include "src/app/Native.h"
#include "src/app/scenes/DeviceInfo.h"

namespace bv {

using nlohmann::json;

namespace {

std::string endpointPath(MyApp& app) {
    return app.engine().device().targetPlatform() == TargetPlatform::Android ? "/tessaly/Network_android.php"
                                                                             : "/tessaly/Network.php";
}

// A form or query value as text: numbers in decimal, texts as they are.
std::string asText(const json& v) {
    // Texts need their own case because dump() would put quotes around them; numbers, arrays and
    // objects can go through dump() as they are.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_null()) return "";
    return v.dump();
}

// A missing field and an empty one both give "", so callers need one check. A missing imgName, for
// instance, becomes an empty name that showPush refuses.
std::string member(const json& entry, const char* name) {
    if (!entry.is_object() || !entry.contains(name)) return "";
    return asText(entry[name]);
}

// A value as one log line: compact JSON, cut and escaped like all outside text.
std::string dumpSafe(const json& v) { return logSafe(v.dump(-1, ' ', false, json::error_handler_t::replace)); }

// The type is tested before the value, so a "ret" holding the text "0" is not a success. A
// failureRecord has no "ret" and fails here too.
bool hasOkRet(const json& r) { return r.is_object() && r.contains("ret") && r["ret"].is_number() && r["ret"] == 0; }

// The local calendar fields of a moment, as the rotation stores them.
json calendar(const std::tm& t) {
    // std::tm counts years from 1900 and months, weekdays and days of the year from 0. 1 January
    // 2023, a Sunday, is thus stored with month 1, wday 1 and yday 1.
    return json{{"year", t.tm_year + 1900}, {"month", t.tm_mon + 1}, {"day", t.tm_mday}, {"hour", t.tm_hour},
                {"min", t.tm_min},          {"sec", t.tm_sec},       {"wday", t.tm_wday + 1}, {"yday", t.tm_yday + 1},
                {"isdst", t.tm_isdst > 0}};
}

}  // namespace

// The two URLs are built from the parameter app rather than the member app_, so they do not depend
// on the order in which the members are initialised.
HTTP::HTTP(MyApp& app)
    : HTTP_URL_POST_IP("http://" + app.config().promotion.primaryAddress + endpointPath(app)),
      HTTP_URL_POST_DOMAIN("http://" + app.config().promotion.fallbackHost + endpointPath(app)),
      app_(app) {
    // Daily reset: a new day of the year starts the rotation again.
    const std::tm now = app_.engine().device().localTime();
    const json stored = parseJsonBounded(app_.settings().get(keys::curDate));
    // A stored value that is empty, not JSON or without an integer yday counts as another day, so
    // the first run resets as well. The + 1 matches calendar().
    const bool sameDay = stored.is_object() && stored.contains("yday") && stored["yday"].is_number_integer() &&
                         stored["yday"].get<int>() == now.tm_yday + 1;
    if (!sameDay) {
        // showPush adds 1 before it picks, so -1 makes the next pick counter 0, the first entry of
        // the list.
        app_.settings().set(keys::curImgId, -1);
        app_.settings().set(keys::curDate, calendar(now).dump());
    }
    _curShowImg.reset();
    _curAppName = DeviceInfo::getPackageName(app_);
    _url_post = HTTP_URL_POST_IP;
}

HTTP::~HTTP() {
    // Without a current engine there is no scheduler or touch list left to clean up. With one, the
    // waiting timer must go, since its function uses this object.
    if (!Engine::hasCurrent()) return;
    app_.engine().scheduler().unschedule(_handleWaitForReplace);
    if (overlayListener_) app_.engine().touches().remove(overlayListener_);
}

// The MD5 of the decimal request number followed directly by the signing text. Nothing else enters
// it, so a repeated request carries the same signature.
std::string HTTP::sig(int requestId) const {
    return md5Hex(std::to_string(requestId) + app_.config().promotion.signingText);
}

json HTTP::failureRecord(int statusCode) { return json{{"status", false}, {"statusCode", statusCode}}; }

// ---- the wire -------------------------------------------------------------------

void HTTP::sendRequest(const std::string& mode, const std::string& url, const json& requireInfo,
                       HttpCallback callback) {
    // The fields are read by name below, so only an object will do. On this path the callback is
    // not called.
    if (!requireInfo.is_object()) {
        app_.engine().log().error("Http:sendRequest method parameter is not a table object");
        return;
    }
    HttpRequest request;
    // GETs are picture downloads; POSTs are answered with a list or a short
    // object.
    request.maxBodyBytes = mode == "POST" ? kMaxAnswerBytes : kMaxPictureBytes;
    if (mode == "POST") {
        request.method = HttpRequest::Method::Post;
        request.url = url;
        for (const auto& [name, value] : requireInfo.items()) request.form.emplace_back(name, asText(value));
    } else {
        request.method = HttpRequest::Method::Get;
        // name=value& for every field; values are percent-encoded so that a
        // name from the server cannot change the query.
        std::string query;
        // The json type keeps its keys sorted, so {"sig": "x", "filename": "p"} becomes
        // "filename=p&sig=x&", with a trailing "&".
        for (const auto& [name, value] : requireInfo.items()) query += urlEncode(name) + "=" + urlEncode(asText(value)) + "&";
        request.url = url + "?" + query;
    }
    // The answer can arrive after this object is gone. The weak pointer expires with alive_, and
    // the handler then returns before it touches this.
    std::weak_ptr<bool> alive = alive_;
    app_.engine().http().send(std::move(request), [this, alive, mode, callback](const HttpEvent& e) {
        if (alive.expired()) return;
        resolveHttpResult(mode, e, callback);
    });
}

void HTTP::resolveHttpResult(const std::string& mode, const HttpEvent& event, const HttpCallback& callback) {
    Log& log = app_.engine().log();
    if (mode == "GET") {
        // Downloads get each event raw, progress and failures included, and callback1 sorts them
        // out. The pointer refers to the caller's event, so the callback must not keep it.
        callback(HttpReply{json(), &event});
        return;
    }
    // Progress is not an outcome. A POST callback runs only on a failure or a completed answer,
    // which keeps sendAppList from retrying too early.
    if (event.name == "progress") return;
    if (event.name != "completed") {
        log.plain("发起请求失败：" + std::to_string(event.errorCode) + "," + logSafe(event.errorMessage));
        callback(HttpReply{failureRecord(kFailedRequest), nullptr});
        return;
    }
    if (event.statusCode != 200) {
        log.plain("请求结束，但没有返回 200 响应代码，错误码为：" + std::to_string(event.statusCode));
        callback(HttpReply{failureRecord(kNotOk), nullptr});
        return;
    }
    // Nested deeper than kMaxJsonDepth counts as not JSON.
    json decoded = parseJsonBounded(event.body);
    if (decoded.is_discarded()) {
        log.plain(logSafe(event.body));
        callback(HttpReply{failureRecord(kNotJson), nullptr});
        return;
    }
    // Any valid JSON gets this far, even a bare number or an array, so callbacks must check the
    // shape themselves, as hasOkRet does.
    callback(HttpReply{std::move(decoded), nullptr});
}

// Reports once, to whichever address _url_post holds at the moment, and does not retry; a failure
// is only logged.
void HTTP::addAppTimes() {
    const json info{{"reqestId", REQ_ADDCLICKTIMES},
                    {"phonemodel", DeviceInfo::getDeviceId(app_)},
                    {"appName", _curAppName},
                    {"sig", sig(REQ_ADDCLICKTIMES)}};
    sendRequest("POST", _url_post, info, [this](const HttpReply& r) {
        if (hasOkRet(r.result))
            app_.engine().log().plain("Add times success.");
        else
            app_.engine().log().dump("result", dumpSafe(r.result));
    });
}

// ---- the rotation -----------------------------------------------------------------

void HTTP::GetAppList() {
    // The reset sits here and not in sendAppList, which calls itself for each retry and would
    // otherwise never reach the limit.
    _retryTimes = 0;
    sendAppList();
}

void HTTP::sendAppList() {
    app_.engine().log().plain("send GetAppList");
    const json info{{"reqestId", REQ_GETAPPLIST}, {"phonemodel", DeviceInfo::getDeviceId(app_)}, {"sig", sig(REQ_GETAPPLIST)}};
    sendRequest("POST", _url_post, info, [this](const HttpReply& r) {
        Log& log = app_.engine().log();
        const json& result = r.result;
        log.dump("msg", result.is_object() && result.contains("msg") ? dumpSafe(result["msg"]) : "nil");
        if (hasOkRet(result)) {
            // A list that is not a list counts as an empty one.
            _appList = result.contains("msg") && result["msg"].is_array() ? result["msg"] : json::array();
            // Zero lets showPush go ahead at once: it lowers the value to -1, and only a value
            // above 0 holds it back.
            count_down = 0;
            _retryTimes = 0;
            showPush();
            return;
        }
        log.plain("retry 93");
        // The retries are split evenly between the two addresses. If REQ_RETRY_TIMES were 3, the
        // first request and retries 1 to 3 would keep the current address, and retries 4 to 6
        // would use the fallback. Nothing here switches back, so later requests stay on the
        // fallback.
        if (_retryTimes >= 2 * REQ_RETRY_TIMES) return;
        ++_retryTimes;
        if (_retryTimes > REQ_RETRY_TIMES) _url_post = HTTP_URL_POST_DOMAIN;
        sendAppList();
    });
}

// The name comes from the server and is appended to the writable path, so it must be relative and
// free of "." and ".." parts. "sub/promo_en.png" passes, "../promo_en.png" does not.
bool HTTP::safeCacheName(const std::string& name) const {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    for (const auto& part : std::filesystem::path(name))
        if (part == ".." || part == ".") return false;
    return true;
}

// Drops the first folder and puts the language before the extension: "/img/promo.png" has its
// slash at 4 and its dot at 10, and gives "promo_en.png", or "promo_cn.png" on a Chinese device.
std::string HTTP::getName(const std::string& filename) const {
    const std::string lang = app_.engine().device().isChinese() ? "cn" : "en";
    // The search starts at 1 so that a leading slash is not taken for the end of the first folder.
    const size_t s = filename.size() > 1 ? filename.find('/', 1) : std::string::npos;
    const size_t d = filename.find('.');
    // The first dot counts, so a dot inside the first folder's name, as in "img.v2/promo.png",
    // gives "" and the caller refuses the entry.
    if (s == std::string::npos || d == std::string::npos || d <= s) return "";
    return filename.substr(s + 1, d - s - 1) + "_" + lang + "." + filename.substr(d + 1);
}

void HTTP::showPush() {
    // A count of 3 lets two calls pass without effect and goes ahead on the third; an unset count
    // never holds anything back.
    if (count_down) --*count_down;
    if (count_down && *count_down > 0) return;
    Log& log = app_.engine().log();
    if (_appList.empty()) {
        log.error("Down file list is null!");
        return;
    }
    GameSettings& settings = app_.settings();
    const int64_t n = static_cast<int64_t>(_appList.size());
    // Maps any counter to 1..n. In C++ the remainder of a negative number is negative, hence the
    // added n: with n = 3, counter -1 gives 3, counter 0 gives 1 and counter 3 gives 1 again. The
    // empty list was turned away above, so n is not 0.
    auto position = [n](int64_t counter) { return static_cast<int>(((counter % n) + n) % n) + 1; };
    int64_t counter = saturatingAdd(settings.get(keys::curImgId), 1);
    settings.set(keys::curImgId, counter);
    _id = position(counter);
    // An entry for this very game is skipped by moving one place on, and the counter is stored
    // again so that the next pick continues from there.
    if (member(_appList[_id - 1], "appName") == _curAppName) {
        counter = saturatingAdd(counter, 1);
        settings.set(keys::curImgId, counter);
        _id = position(counter);
        log.plain(logSafe(member(_appList[_id - 1], "appName")) + "\t" + _curAppName);
    }
    const json& entry = _appList[_id - 1];
    log.plain(logSafe(member(entry, "appName")) + "\t" + _curAppName);

    const std::string name = getName(member(entry, "imgName"));
    if (!safeCacheName(name)) {
        log.error("promotion picture name not usable: \"" + logSafe(member(entry, "imgName")) + "\"");
        return;
    }
    const std::string path = app_.engine().files().writablePath() + name;
    log.plain(std::to_string(_id) + " \t " + app_.engine().files().writablePath() + logSafe(name));
    if (app_.engine().files().isFileExist(path)) {
        createImg(path);
        return;
    }
    log.plain("retry 250");
    // callback1 raises the same counter, so failed answers and repeated passes draw on one limit.
    // Without it, a picture that never reaches the disk would be requested forever.
    if (_retryTimes >= REQ_RETRY_TIMES) return;
    // Takes the counter back one step so that the pass after the download picks the same entry.
    // From 5, a pick stores 6, this restores 5, and the next pass reaches 6 again.
    settings.set(keys::curImgId, saturatingAdd(settings.get(keys::curImgId), -1));
    ++_retryTimes;
    count_down = 0;
    getFile(member(entry, "downFileLink"), name, [this] { showPush(); });
}

void HTTP::getFile(const std::string& url, const std::string& filename, std::function<void()> callback) {
    // Kept for callback1, which is given the file name but not the address when it has to ask
    // again.
    downloadUrl_ = url;
    const json info{{"reqestId", REQ_DOWNLOADFILE},
                    {"phonemodel", DeviceInfo::getDeviceId(app_)},
                    {"filename", filename},
                    {"sig", sig(REQ_DOWNLOADFILE)}};
    sendRequest("GET", url, info, [this, filename, callback](const HttpReply& r) {
        if (r.event) callback1(*r.event, filename, callback);
    });
}

void HTTP::callback1(const HttpEvent& event, const std::string& filename, const std::function<void()>& callback) {
    Log& log = app_.engine().log();
    char line[512];
    if (event.name == "progress") {
        if (event.errorCode != 0) {
            std::snprintf(line, sizeof line, "REQUEST - getErrorCode() = %d, getErrorMessage() = %s", event.errorCode,
                          logSafe(event.errorMessage).c_str());
            log.plain(line);
        }
        return;
    }
    if (event.name != "completed") return;  // failed without an answer: the pass ends
    if (event.statusCode != 200) {
        std::snprintf(line, sizeof line, "REQUEST - getResponseStatusCode() = %ld", event.statusCode);
        log.plain(line);
        log.plain("REQUEST - getResponseHeadersString() =\n" + logSafe(event.headers));
        // Asks again for the same file until the shared limit is reached; then the pass ends
        // without calling back.
        if (_retryTimes >= REQ_RETRY_TIMES) return;
        ++_retryTimes;
        getFile(downloadUrl_, filename, callback);
        return;
    }
    // Only a body over 1024 bytes is stored as a picture; a shorter one is logged as text.
    if (event.bodyLength() > 1024) {
        FileSystem& files = app_.engine().files();
        const std::string path = files.writablePath() + filename;
        // The write creates the folders of a name like "sub/promo_en.png"
        // itself. A failed write leaves no picture: the next pick downloads again.
        if (!files.writeBytes(path, event.body.data(), event.body.size()))
            log.error("promotion picture not written: " + logSafe(path));
    } else if (event.bodyLength() < 1024) {
        log.dump("body", logSafe(event.body));
    }
    // Called whether or not a file was written, because showPush looks for the file itself and
    // either shows it or tries again within the limit.
    callback();
}

// ---- the overlay ------------------------------------------------------------------

void HTTP::pause(Node* node) {
    // Walks the whole subtree; resume() must cover the same nodes, or some would stay paused after
    // the overlay closes.
    node->pause();
    for (const auto& c : node->getChildren()) pause(c.get());
}

void HTTP::resume(Node* node) {
    node->resume();
    for (const auto& c : node->getChildren()) resume(c.get());
}

void HTTP::setAdsShown(bool shown) {
    native::setAdsShown(app_.bridge(), app_.engine().device().targetPlatform() == TargetPlatform::Android, shown);
}

void HTTP::createImg(const std::string& path) {
    Engine& e = app_.engine();
    // This may be a call from the waiting timer, so the old timer is removed before another is
    // set; otherwise they would pile up frame by frame.
    if (_handleWaitForReplace != kNoTimer) {
        e.scheduler().unschedule(_handleWaitForReplace);
        _handleWaitForReplace = kNoTimer;
    }
    if (e.director().isReplacing()) {
        // Wait, frame by frame, until the new scene is running.
        _handleWaitForReplace = e.scheduler().schedule([this, path](double) { createImg(path); }, 0);
        return;
    }
    _retryTimes = 0;
    Scene* scene = e.director().getRunningScene();
    if (!scene) {
        e.log().error("HTTP:createImg running scene is nil!");
        return;
    }
    e.log().plain("##### " + scene->getName());
    // Pausing comes before the overlay is added, so the new layer is not among the paused nodes
    // and its fade can run.
    e.scheduler().setPaused(true);
    pause(scene);
    setAdsShown(false);

    const Size s = e.designSize();
    _curShowImg = LayerColor::create({0, 0, 0, 0}, s.width, s.height);
    _curShowImg->setOpacity(0);
    scene->addChild(_curShowImg, 1000000, 0);

    // Only the latest listener is remembered for removal, so one left from an earlier overlay has
    // to be taken out here.
    if (overlayListener_) e.touches().remove(overlayListener_);
    overlayListener_ = std::make_shared<TouchListener>();
    overlayListener_->onBegan = [](const Touch&) { return true; };
    e.touches().addFixedPriority(overlayListener_, -1);

    // The black layer dims first, to 180 of 255 in half a second; the picture and buttons are
    // added only after that.
    _curShowImg->runAction(sequence({fadeTo(0.5, 180), callFunc([this, path, s] {
        LayerColor* layer = _curShowImg.get();
        if (!layer) return;
        auto picture = Sprite::create(path);
        if (!picture->image()) {
            // Not a picture after all: close at once rather than freeze the game.
            app_.engine().log().error("HTTP:createImg cannot show " + logSafe(path));
            removeCallback();
            return;
        }
        const double w = picture->getContentSize().width, h = picture->getContentSize().height;
        picture->setPosition(s.width / 2, s.height / 2);
        auto pictureTouch = std::make_shared<TouchListener>();
        pictureTouch->swallow = true;
        // A raw pointer, because the listener is handed to the picture itself; a shared one would
        // let the two keep each other alive.
        Sprite* pic = picture.get();
        pictureTouch->onBegan = [pic](const Touch& t) { return pic->containsWorldPoint(t.location); };
        pictureTouch->onEnded = [this](const Touch&) { RemoveLy(true, nullptr); };
        picture->setTouchListener(pictureTouch);
        layer->addChild(picture);

        // Distance of the button positions from the picture's edges. On a 640 wide screen a 480
        // wide picture puts "no" at x = 320 - 240 + 46.7 = 126.7 and "yes" at 513.3.
        constexpr double inset = 140.0 / 3;
        auto no = Button::create("buttonNo.png", "buttonNo.png", "buttonNo.png");
        no->setScale(0.5);
        no->setPosition(s.width / 2 - w / 2 + inset, s.height / 2 - h / 2 + inset);
        no->setClickCallback([this](Button*) { RemoveLy(false, nullptr); });
        layer->addChild(no);
        auto yes = Button::create("buttonYes.png", "buttonYes.png", "buttonYes.png");
        yes->setScale(0.5);
        yes->setPosition(s.width / 2 + w / 2 - inset, s.height / 2 - h / 2 + inset);
        yes->setClickCallback([this](Button*) { RemoveLy(true, nullptr); });
        layer->addChild(yes);
    })}));
}

// With true this opens the entry's link and leaves the overlay up; only false fades it out and
// closes it.
void HTTP::RemoveLy(bool immediately, Scene*) {
    if (!_curShowImg) return;
    Engine& e = app_.engine();
    if (immediately) {
        // _id was set by an earlier pick and the list may have been replaced since, so the index
        // is checked again before use.
        if (_id < 1 || _id > static_cast<int>(_appList.size())) return;
        const json& entry = _appList[_id - 1];
        const std::string link =
            member(entry, e.device().targetPlatform() == TargetPlatform::Android ? "link_android" : "link_ios");
        // Checked before it is logged: a refused link is logged as refused.
        if (!isOpenableURL(link)) {
            e.log().error("promotion link refused: " + logSafe(link));
            return;
        }
        e.log().plain(logSafe(link));
        e.device().openURL(link);
        return;
    }
    for (const auto& c : _curShowImg->getChildren()) c->runAction(fadeOut(0.5));
    _curShowImg->runAction(fadeOut(0.5));
    // The delay equals the fade time above; change both together, or the overlay vanishes mid-fade
    // or lingers unseen.
    _curShowImg->runAction(sequence({delayTime(0.5), callFunc([this] { removeCallback(); })}));
}

// Ends the overlay for both the "no" button and an unreadable picture: it takes away the layer and
// listener, then resumes what createImg paused and asks for the ads again.
void HTTP::removeCallback() {
    Engine& e = app_.engine();
    // Keep the layer alive while its own action runs this.
    auto layer = _curShowImg;
    if (layer) layer->removeFromParent();
    _curShowImg.reset();
    if (overlayListener_) {
        e.touches().remove(overlayListener_);
        overlayListener_.reset();
    }
    Scene* scene = e.director().getRunningScene();
    if (!scene) {
        e.log().error("HTTP:gotoLink running scene is nil!");
        return;
    }
    resume(scene);
    e.scheduler().setPaused(false);
    setAdsShown(true);
}

// ---- start rule ---------------------------------------------------------------------

void startPromotion(MyApp& app) {
    // The object is created once and kept by the app, so its timers, list and retry count outlast
    // the scene that called this.
    if (!app.isObjectExists(MyApp::INSTANCE_HTTP)) {
        app.setObject(MyApp::INSTANCE_HTTP, std::make_shared<HTTP>(app));
        app.engine().log().info(std::string("create ") + MyApp::INSTANCE_HTTP);
    }
    // Read once, before either branch, so one call cannot do both. A call that finds it set only
    // clears it and raises _first; the next call then requests the list and lowers _first, so
    // further calls send nothing until _first is raised again.
    const bool firstPush = app.settings().get(keys::firstPush);
    if (!firstPush && app._first) {
        app._first = false;
        std::static_pointer_cast<HTTP>(app.getObject(MyApp::INSTANCE_HTTP))->GetAppList();
    }
    if (firstPush) {
        app.settings().set(keys::firstPush, false);
        app._first = true;
    }
}

}  // namespace bv
