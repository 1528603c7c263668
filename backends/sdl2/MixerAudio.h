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
    // After kSilentSecondsToLetGo of still stretches with nothing playing,
    // the device, and the thread that feeds it silence many times a second,
    // are let go; the next effect opens it again.
    void quietPassed(double seconds) override;
    bool isOpen() const { return open_; }
    bool isLetGo() const { return letGo_; }

    static constexpr double kSilentSecondsToLetGo = 3.0;

private:
    bool openDevice();
    void freeChunks();

    FileSystem& files_;
    Log& log_;
    bool open_ = false;
    bool letGo_ = false;
    double silentFor_ = 0;
    int frequency_ = 0, channels_ = 0;
    std::map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace bv
