#pragma once
// One round: the ball, its trail, the ten obstacle panels, the score, the
// crash and the hand-over to the game-over screen.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bv/flow/Scheduler.h"
#include "bv/scene/Label.h"
#include "bv/scene/LayerColor.h"
#include "bv/scene/Node.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Sprite.h"

namespace bv {

class MyApp;
class Stone;
class Tailing;
class Ball;
class Label;
class LayerColor;

// The round's seed: the epoch seconds in decimal, reversed, the first six
// characters read as a number.
uint32_t seedFromClock(int64_t epochSeconds);

class MainScene : public Scene {
public:
    static constexpr int kTrailSlots = 200;
    static constexpr int kPanels = 10;
    static constexpr double kScroll = 4;         // units per frame
    static constexpr double kLift = 800;         // units/s² while the finger is down
    static constexpr double kTrailSpacing = 30;  // longest gap between segments

    explicit MainScene(MyApp& app);
    ~MainScene() override;

    void reset();
    void Update(double dt);
    // event: "began", "moved", "ended" or another name; the position is unused.
    bool onTouch(const std::string& event, double x, double y);
    void rushScore();

    void createStone();
    void drawStone();
    void cleanTrail();
    void burstTrail(double dt);
    void createBallSence();
    bool checkBall(const std::vector<Ball*>& accepted) const;
    void recyclePanels();
    void StoneCollision();
    void shakeScene(double force);
    void gameOver();
    void screen();

    MyApp& app;
    int64_t score = 0;
    int64_t nNum = 1;
    std::shared_ptr<Stone> stone;
    Vec2 startPos;
    // Slots 1 to 200 live at indices 0 to 199.
    std::array<std::shared_ptr<Tailing>, kTrailSlots> arr_stone;
    std::vector<std::shared_ptr<Node>> arr_node;
    int sceneIndex = 1;
    std::shared_ptr<Node> _uiNode;
    std::shared_ptr<LayerColor> bgNode;
    std::shared_ptr<Node> centerNode;
    std::shared_ptr<Node> stoneNode;
    std::shared_ptr<Sprite> scoreBadge;
    std::shared_ptr<Label> scoreLab;
    std::shared_ptr<Label> _explain;
    std::shared_ptr<LayerColor> curtain;
    TimerId _Update = kNoTimer;
    TimerId _addScore = kNoTimer;

private:
    double W() const { return size_.width; }
    double H() const { return size_.height; }
    Size size_;
    bool trailLive_ = false;  // some slot holds a segment
};

}  // namespace bv
