// The promotion client's overlay: the picture over the running scene, which
// it freezes with the game's global timers and the banner ad, and its yes and
// no buttons.
#include "app/Native.h"
#include "bv/core/Engine.h"
#include "bv/core/Log.h"
#include "bv/flow/Action.h"
#include "bv/flow/Touch.h"
#include "bv/scene/LayerColor.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Widgets.h"
#include "native/NativeBridge.h"
#include "promotion/PromotionClient.h"
#include "promotion/PromotionJson.h"

namespace bv {

using nlohmann::json;
using promotion::member;

// The client takes the overlay's wait timer and touch listener with it.
HTTP::~HTTP() {
    if (!Engine::hasCurrent()) return;
    app_.engine().scheduler().unschedule(_handleWaitForReplace);
    if (overlayListener_) app_.engine().touches().remove(overlayListener_);
}

void HTTP::pause(Node* node) { node->pauseTree(); }

void HTTP::resume(Node* node) { node->resumeTree(); }

void HTTP::setAdsShown(bool shown) {
    native::setAdsShown(app_.bridge(), app_.engine().device().targetPlatform() == TargetPlatform::Android, shown);
}

void HTTP::createImg(const std::string& path) {
    Engine& e = app_.engine();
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
    e.scheduler().setPaused(true);
    pause(scene);
    setAdsShown(false);

    const Size s = e.designSize();
    _curShowImg = LayerColor::create({0, 0, 0, 0}, s.width, s.height);
    _curShowImg->setOpacity(0);
    scene->addChild(_curShowImg, 1000000, 0);

    if (overlayListener_) e.touches().remove(overlayListener_);
    overlayListener_ = std::make_shared<TouchListener>();
    overlayListener_->onBegan = [](const Touch&) { return true; };
    e.touches().addFixedPriority(overlayListener_, -1);

    _curShowImg->runAction(sequence({fadeTo(0.5, 180), callFunc([this, path] { showPicture(path); })}));
}

void HTTP::showPicture(const std::string& path) {
    if (!_curShowImg) return;
    auto picture = Sprite::create(path);
    if (!picture->image()) {
        // Not a picture after all: close at once rather than freeze the game.
        app_.engine().log().error("HTTP:createImg cannot show " + logSafe(path));
        removeCallback();
        return;
    }
    const Size s = app_.engine().designSize();
    picture->setPosition(s.width / 2, s.height / 2);
    // A touch that begins and ends on the picture is a yes.
    auto pictureTouch = std::make_shared<TouchListener>();
    pictureTouch->swallow = true;
    Sprite* pic = picture.get();
    pictureTouch->onBegan = [pic](const Touch& t) { return pic->containsWorldPoint(t.location); };
    pictureTouch->onEnded = [this](const Touch&) { RemoveLy(true, nullptr); };
    picture->setTouchListener(pictureTouch);
    _curShowImg->addChild(picture);
    addAnswerButtons(picture->getContentSize());
}

void HTTP::addAnswerButtons(Size picture) {
    const Size s = app_.engine().designSize();
    // No in the picture's lower-left corner, yes in its lower-right one.
    constexpr double inset = 140.0 / 3;
    const double bottom = s.height / 2 - picture.height / 2 + inset;
    auto no = Button::create("buttonNo.png", "buttonNo.png", "buttonNo.png");
    no->setPressedByCancel(true);
    no->setScale(0.5);
    no->setPosition(s.width / 2 - picture.width / 2 + inset, bottom);
    no->setClickCallback([this](Button*) { RemoveLy(false, nullptr); });
    _curShowImg->addChild(no);
    auto yes = Button::create("buttonYes.png", "buttonYes.png", "buttonYes.png");
    yes->setScale(0.5);
    yes->setPosition(s.width / 2 + picture.width / 2 - inset, bottom);
    yes->setClickCallback([this](Button*) { RemoveLy(true, nullptr); });
    _curShowImg->addChild(yes);
}

void HTTP::RemoveLy(bool immediately, Scene*) {
    if (!_curShowImg) return;
    Engine& e = app_.engine();
    if (immediately) {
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
    _curShowImg->runAction(sequence({delayTime(0.5), callFunc([this] { removeCallback(); })}));
}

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

}  // namespace bv
