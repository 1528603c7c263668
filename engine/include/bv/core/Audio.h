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
};

}  // namespace bv
