#pragma once
// The screen the game opens on: the menu panel with a score panel reading 0
// and the stored best.
#include "scenes/MenuScene.h"

namespace bv {

class TitleScene : public MenuScene {
public:
    explicit TitleScene(MyApp& app);
    void setScore(int64_t score);
};

}  // namespace bv
