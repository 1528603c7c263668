#pragma once
// Sound effects through the browser's Web Audio: each sound is decoded once
// into a buffer by the browser and each play is a buffer source of its own,
// mixed by the browser's audio thread; nothing mixes on the page's thread.
// The page makes its AudioContext at the player's first gesture (a phone's
// browser lets no sound out before one); an effect asked for just before,
// such as the click of the button whose touch it was, plays then.
#include <map>
#include <string>

#include "bv/core/Audio.h"
#include "bv/core/Log.h"
#include "bv/storage/FileSystem.h"

namespace bv {

class WebAudio : public Audio {
public:
    WebAudio(FileSystem& files, Log& log) : files_(files), log_(log) {}
    void playEffect(const std::string& file) override;
    // The game has no music: nothing to pause.
    void pauseBackgroundMusic() override {}

private:
    FileSystem& files_;
    Log& log_;
    std::map<std::string, std::string> paths_;  // by effect; empty: not found (said once)
};

}  // namespace bv
