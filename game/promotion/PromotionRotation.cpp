// The promotion client's daily rotation: its creation with the daily reset,
// the start rule, the list fetch with its retries and its fallback endpoint,
// the pick of the day's next app, and the picture cache with its downloads.
#include "bv/core/Engine.h"
#include "bv/core/Log.h"
#include "bv/net/HttpClient.h"
#include "bv/storage/Json.h"
#include "promotion/DeviceInfo.h"
#include "promotion/PromotionClient.h"
#include "promotion/PromotionJson.h"

namespace bv {

using nlohmann::json;
using promotion::dumpSafe;
using promotion::hasOkRet;
using promotion::member;

namespace {

// The path of both endpoints, chosen by the target platform.
std::string endpointPath(MyApp& app) {
    return app.engine().device().targetPlatform() == TargetPlatform::Android ? "/tessaly/Network_android.php"
                                                                             : "/tessaly/Network.php";
}

// The local calendar fields of a moment, as the rotation stores them.
json calendar(const std::tm& t) {
    return json{{"year", t.tm_year + 1900}, {"month", t.tm_mon + 1}, {"day", t.tm_mday},
                {"hour", t.tm_hour},        {"min", t.tm_min},       {"sec", t.tm_sec},
                {"wday", t.tm_wday + 1},    {"yday", t.tm_yday + 1}, {"isdst", t.tm_isdst > 0}};
}

}  // namespace

HTTP::HTTP(MyApp& app)
    : HTTP_URL_POST_IP("http://" + app.config().promotion.primaryAddress + endpointPath(app)),
      HTTP_URL_POST_DOMAIN("http://" + app.config().promotion.fallbackHost + endpointPath(app)),
      app_(app) {
    // Daily reset: a new day of the year starts the rotation again.
    const std::tm now = app_.engine().device().localTime();
    const json stored = parseJsonBounded(app_.settings().get(keys::curDate));
    const bool sameDay = stored.is_object() && stored.contains("yday") && stored["yday"].is_number_integer() &&
                         stored["yday"].get<int>() == now.tm_yday + 1;
    if (!sameDay && !app_.settings().knows(keys::curDate)) {
        // The default stands in for a date the store cannot read just now
        // (another program holds the file): no reason to restart the stored
        // rotation. The next launch looks again.
        app_.engine().log().info("promotion: the stored date cannot be read now; no daily reset on this launch");
    } else if (!sameDay) {
        app_.settings().set(keys::curImgId, -1);
        app_.settings().set(keys::curDate, calendar(now).dump());
    }
    _curShowImg.reset();
    _curAppName = DeviceInfo::getPackageName(app_);
    _url_post = HTTP_URL_POST_IP;
}

void HTTP::GetAppList() {
    _retryTimes = 0;
    sendAppList();
}

void HTTP::sendAppList() {
    app_.engine().log().plain("send GetAppList");
    const json info{
        {"reqestId", REQ_GETAPPLIST}, {"phonemodel", DeviceInfo::getDeviceId(app_)}, {"sig", sig(REQ_GETAPPLIST)}};
    sendRequest("POST", _url_post, info, [this](const HttpReply& r) {
        Log& log = app_.engine().log();
        const json& result = r.result;
        log.dump("msg", result.is_object() && result.contains("msg") ? dumpSafe(result["msg"]) : "nil");
        if (hasOkRet(result)) {
            // A list that is not a list counts as an empty one.
            _appList = result.contains("msg") && result["msg"].is_array() ? result["msg"] : json::array();
            count_down = 0;
            _retryTimes = 0;
            showPush();
            return;
        }
        log.plain("retry 93");
        if (_retryTimes >= 2 * REQ_RETRY_TIMES) return;
        ++_retryTimes;
        if (_retryTimes > REQ_RETRY_TIMES) _url_post = HTTP_URL_POST_DOMAIN;
        sendAppList();
    });
}

std::string HTTP::getName(const std::string& filename) const {
    const std::string lang = app_.engine().device().isChinese() ? "cn" : "en";
    const size_t s = filename.size() > 1 ? filename.find('/', 1) : std::string::npos;
    const size_t d = filename.find('.');
    if (s == std::string::npos || d == std::string::npos || d <= s) return "";
    return filename.substr(s + 1, d - s - 1) + "_" + lang + "." + filename.substr(d + 1);
}

void HTTP::showPush() {
    if (count_down) --*count_down;
    if (count_down && *count_down > 0) return;
    Log& log = app_.engine().log();
    if (_appList.empty()) {
        log.error("Down file list is null!");
        return;
    }
    GameSettings& settings = app_.settings();
    const int64_t n = static_cast<int64_t>(_appList.size());
    auto position = [n](int64_t counter) { return static_cast<int>(((counter % n) + n) % n) + 1; };
    int64_t counter = settings.add(keys::curImgId, 1);
    _id = position(counter);
    if (member(_appList[_id - 1], "appName") == _curAppName) {
        counter = settings.add(keys::curImgId, 1);
        _id = position(counter);
        log.plain(logSafe(member(_appList[_id - 1], "appName")) + "\t" + _curAppName);
    }
    const json& entry = _appList[_id - 1];
    log.plain(logSafe(member(entry, "appName")) + "\t" + _curAppName);

    const std::string name = getName(member(entry, "imgName"));
    // A name that would leave the cache is neither written nor read.
    if (!FileSystem::isNameInside(name)) {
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
    if (_retryTimes >= REQ_RETRY_TIMES) return;
    settings.add(keys::curImgId, -1);
    ++_retryTimes;
    count_down = 0;
    getFile(member(entry, "downFileLink"), name, [this] { showPush(); });
}

void HTTP::getFile(const std::string& url, const std::string& filename, std::function<void()> callback) {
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
        if (_retryTimes >= REQ_RETRY_TIMES) return;
        ++_retryTimes;
        getFile(downloadUrl_, filename, callback);
        return;
    }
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
    callback();
}

// ---- start rule ---------------------------------------------------------------------

void startPromotion(MyApp& app) {
    if (!app.isObjectExists(MyApp::INSTANCE_HTTP)) {
        app.setObject(MyApp::INSTANCE_HTTP, std::make_shared<HTTP>(app));
        app.engine().log().info(std::string("create ") + MyApp::INSTANCE_HTTP);
    }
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
