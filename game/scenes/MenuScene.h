#pragma once
// The menu panel that the title and game-over screens share: the layout
// chosen by the design height, six buttons with one touch handler, the sound
// toggle, the periodic shake of three buttons, and sharing.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bv/flow/Scheduler.h"
#include "bv/scene/Node.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Widgets.h"

namespace bv {

class MyApp;

// The layout file for a design height.
std::string menuLayoutFile(double designHeight);

class MenuScene : public Scene {
public:
    enum Tag { kRate = 1, kPlay = 2, kSound = 3, kLeaderboard = 4, kMore = 5, kShare = 6 };
    static constexpr int kLayoutRootTag = 3;

    explicit MenuScene(MyApp& app);
    ~MenuScene() override;

    void onOK(Button* button, TouchEventType type);
    void shareButtonPressed(int64_t score);
    void iconShake();

    MyApp& app;
    std::shared_ptr<Node> _uiNode;
    Node* uiNode = nullptr;
    bool lock = false;
    std::vector<Button*> arr_shake;
    TimerId _shake = kNoTimer;

protected:
    // Construction steps, in the order the screens call them.
    void createUiRoot();  // lock cleared, _uiNode added
    Node* addLayout();    // the layout file's root added to _uiNode
    void bindButtons();   // uiNode, the six buttons, arr_shake, background
    void setSoundButtonImage();
    void startShake();
    Button* menuButton(const char* name) const;
    Node* layoutWidget(const char* name) const;
    void soundToggle(Button* button);
    bool isIos() const;
    bool isAndroid() const;

    std::string layoutFile_;
    std::array<Button*, 6> buttons_{};  // rate, play, sound, leaderboard, more, share
};

}  // namespace bv
