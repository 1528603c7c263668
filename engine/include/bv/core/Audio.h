#pragma once
// Sound effects and the background music.
#include <string>

namespace bv {

class Audio {
public:
    virtual ~Audio() = default;
    // Plays a sound effect, found along the asset search path, once.
    virtual void playEffect(const std::string& file) = 0;
    virtual void pauseBackgroundMusic() = 0;
    // The game has slept through a still stretch this long: a sound device
    // that costs while it plays nothing may be let go until the next effect.
    virtual void quietPassed(double /*seconds*/) {}
};

}  // namespace bv
