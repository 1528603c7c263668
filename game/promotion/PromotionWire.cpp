// The promotion client's wire protocol: the signature, the POST form and the
// GET query of a request, and how the events of a request become the one
// result its caller sees.
#include "bv/core/Engine.h"
#include "bv/core/Log.h"
#include "bv/net/HttpClient.h"
#include "bv/net/Md5.h"
#include "bv/net/UrlEncode.h"
#include "bv/storage/Json.h"
#include "promotion/DeviceInfo.h"
#include "promotion/PromotionClient.h"
#include "promotion/PromotionJson.h"

namespace bv {

using nlohmann::json;

namespace promotion {

// A string goes out without JSON quotes and null becomes empty text; numbers, arrays and objects
// take their compact JSON form, so 3 becomes "3".
std::string asText(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_null()) return "";
    return v.dump();
}

std::string member(const json& entry, const char* name) {
    // The presence test must come first: operator[] on a const json object has undefined behaviour
    // for a missing key.
    if (!entry.is_object() || !entry.contains(name)) return "";
    return asText(entry[name]);
}

// With the replace handler, invalid UTF-8 becomes the replacement character; the default handler
// would throw from dump in the middle of logging.
std::string dumpSafe(const json& v) { return logSafe(v.dump(-1, ' ', false, json::error_handler_t::replace)); }

// The tests run left to right, so a non-object or a missing `ret` is simply false. The text "0"
// fails as well, while 0.0 passes.
bool hasOkRet(const json& r) { return r.is_object() && r.contains("ret") && r["ret"].is_number() && r["ret"] == 0; }

}  // namespace promotion

using promotion::asText;
using promotion::dumpSafe;
using promotion::hasOkRet;

// Hashes the decimal id followed directly by the configured text, with no separator; no other
// field of the request enters the hash.
std::string HTTP::sig(int requestId) const {
    return md5Hex(std::to_string(requestId) + app_.config().promotion.signingText);
}

// Has no `ret`, so hasOkRet is false for it and callers treat a failed request like an answer that
// reports an error.
json HTTP::failureRecord(int statusCode) { return json{{"status", false}, {"statusCode", statusCode}}; }

void HTTP::sendRequest(const std::string& mode, const std::string& url, const json& requireInfo,
                       HttpCallback callback) {
    // This return never calls the callback, so a caller waiting for a reply gets none.
    if (!requireInfo.is_object()) {
        app_.engine().log().error("Http:sendRequest method parameter is not a table object");
        return;
    }
    HttpRequest request;
    // GETs are picture downloads; POSTs are answered with a list or a short
    // object.
    request.maxBodyBytes = mode == "POST" ? kMaxAnswerBytes : kMaxPictureBytes;
    request.kind = mode == "POST" ? HttpRequest::Kind::Answer : HttpRequest::Kind::Download;
    if (mode == "POST") {
        request.method = HttpRequest::Method::Post;
        request.url = url;
        // A json object iterates in key order, not in the order written: addAppTimes sends
        // appName, phonemodel, reqestId, sig.
        for (const auto& [name, value] : requireInfo.items()) request.form.emplace_back(name, asText(value));
    } else {
        request.method = HttpRequest::Method::Get;
        // name=value& for every field; values are percent-encoded so that a
        // name from the server cannot change the query.
        std::string query;
        for (const auto& [name, value] : requireInfo.items())
            query += urlEncode(name) + "=" + urlEncode(asText(value)) + "&";
        request.url = url + "?" + query;
    }
    // The lambda holds a plain `this`, and events can arrive after the client is gone. The weak
    // pointer is tested before any member is touched.
    std::weak_ptr<bool> alive = alive_;
    app_.engine().http().send(std::move(request), [this, alive, mode, callback](const HttpEvent& e) {
        if (alive.expired()) return;
        resolveHttpResult(mode, e, callback);
    });
}

// A GET caller sees each event, progress included, and sorts them itself. A POST caller hears
// nothing of progress and gets either the decoded answer or a failure record.
void HTTP::resolveHttpResult(const std::string& mode, const HttpEvent& event, const HttpCallback& callback) {
    Log& log = app_.engine().log();
    if (mode == "GET") {
        // The reply only points at the event, so the callback must use it before returning and not
        // store it.
        callback(HttpReply{json(), &event});
        return;
    }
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
    // Text that did not parse arrives as a discarded value, not as an exception; it is logged and
    // replaced by a failure record.
    if (decoded.is_discarded()) {
        log.plain(logSafe(event.body));
        callback(HttpReply{failureRecord(kNotJson), nullptr});
        return;
    }
    callback(HttpReply{std::move(decoded), nullptr});
}

// Posts to whatever `_url_post` holds, so once the list fetch has switched to the fallback
// endpoint this goes there too. The outcome is only logged, without a retry.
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

}  // namespace bv
