#pragma once
// The promotion client: the signed requests to the maker's promotion server,
// the daily rotation of promoted apps with its picture cache, and the
// full-screen overlay that shows one promoted picture. One class in three
// files: PromotionWire.cpp, PromotionRotation.cpp and PromotionOverlay.cpp.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/MyApp.h"
#include "bv/flow/Scheduler.h"

namespace bv {

class LayerColor;
class Node;
class Scene;
struct HttpEvent;
struct TouchListener;

// What a request's callback receives: for a POST the server's decoded
// object or a failure record; for a GET each event of the request.
struct HttpReply {
    nlohmann::json result;
    const HttpEvent* event = nullptr;
};
using HttpCallback = std::function<void(const HttpReply&)>;

class HTTP : public AppObject {
public:
    static constexpr int REQ_DOWNLOADFILE = 1000;
    static constexpr int REQ_GETAPPLIST = 1001;
    static constexpr int REQ_ADDCLICKTIMES = 1002;
    static constexpr int REQ_RETRY_TIMES = 10;
    static constexpr int kFailedRequest = 10000;
    static constexpr int kNotOk = 10001;
    static constexpr int kNotJson = 10002;
    // The longest answer to a POST and the largest picture taken; a longer
    // one is cut off as it arrives and ends as a request without an answer.
    static constexpr size_t kMaxAnswerBytes = 1u << 20;
    static constexpr size_t kMaxPictureBytes = 8u << 20;

    // Builds the client and runs the daily reset of the rotation.
    explicit HTTP(MyApp& app);
    ~HTTP() override;

    const std::string HTTP_URL_POST_IP;      // the primary endpoint
    const std::string HTTP_URL_POST_DOMAIN;  // the fallback endpoint

    // The signature of a kind of request: MD5 of its id and the signing text.
    std::string sig(int requestId) const;

    void sendRequest(const std::string& mode, const std::string& url, const nlohmann::json& requireInfo,
                     HttpCallback callback);
    void resolveHttpResult(const std::string& mode, const HttpEvent& event, const HttpCallback& callback);
    void addAppTimes();

    void GetAppList();
    void showPush();
    std::string getName(const std::string& filename) const;
    // The cache name of an imgName in a language code ("en", "cn"); empty
    // when imgName has no such name.
    static std::string cacheName(const std::string& filename, const std::string& lang);
    // Removes the cached pictures that the list in _appList does not name (in
    // either language): the cache holds the current list's pictures only.
    void keepOnlyListedPictures();
    void getFile(const std::string& url, const std::string& filename, std::function<void()> callback);
    void callback1(const HttpEvent& event, const std::string& filename, const std::function<void()>& callback);

    void createImg(const std::string& path);
    void RemoveLy(bool immediately, Scene* scene);
    void removeCallback();
    // A node and its whole subtree, the node first, children in order
    // (Node::pauseTree / resumeTree).
    static void pause(Node* node);
    static void resume(Node* node);

    nlohmann::json _appList = nlohmann::json::array();
    int _id = 0;
    std::string _curAppName;
    int _retryTimes = 0;
    std::optional<int> count_down;
    std::string _url_post;
    std::shared_ptr<LayerColor> _curShowImg;
    TimerId _handleWaitForReplace = kNoTimer;

private:
    void sendAppList();
    // The overlay's content once it has faded in: the picture, which is a
    // yes when touched, and its no and yes buttons.
    void showPicture(const std::string& path);
    void addAnswerButtons(Size picture);
    void setAdsShown(bool shown);
    static nlohmann::json failureRecord(int statusCode);

    MyApp& app_;
    std::string downloadUrl_;  // the link of the download under way
    std::shared_ptr<TouchListener> overlayListener_;
    // Requests still under way check it before calling back.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The promotion-service start that ends the title screen's construction.
void startPromotion(MyApp& app);

}  // namespace bv
