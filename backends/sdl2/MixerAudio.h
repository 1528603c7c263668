#pragma once
// Sound effects through SDL_mixer. Without a sound device the game runs
// silent, which is logged once.
#include <map>
#include <string>

#include "bv/core/Audio.h"
#include "bv/storage/FileSystem.h"

struct Mix_Chunk;

namespace bv {

class MixerAudio : public Audio {
public:
    MixerAudio(FileSystem& files, Log& log);
    ~MixerAudio() override;
    void playEffect(const std::string& file) override;
    void pauseBackgroundMusic() override;
    bool isOpen() const { return open_; }

private:
    FileSystem& files_;
    Log& log_;
    bool open_ = false;
    std::map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace bv
