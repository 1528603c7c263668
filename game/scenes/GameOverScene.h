#pragma once
// The screen after every round: the round's score and the best, a new best
// stored, the rating prompt on every twentieth game over, and an icon for a
// sister game that is not installed.
#include <memory>
#include <vector>

#include "scenes/MenuScene.h"

namespace bv {

class GameOverScene : public MenuScene {
public:
    explicit GameOverScene(MyApp& app);
    void onEnter() override;
    void setScore();

    void PingFenON();
    void PingFen();
    void onPingFenOK();
    void onPingFenCancel();

    void adIconShow();
    void adKaKick() { sisterKick(0); }
    void adMuKick() { sisterKick(1); }
    void adPeKick() { sisterKick(2); }
    void adRoKick() { sisterKick(3); }
    void adNeKick() { sisterKick(4); }

    std::vector<Button*> _btns;
    int MASK_LAYER_TAG = 0;
    // The icon that slides in, if one was picked.
    Button* adIcon = nullptr;

private:
    void sisterKick(int game);
    void setMenuTouch(bool enabled);
    // Hides the rating prompt's mask and panel.
    void hidePrompt();
};

}  // namespace bv
