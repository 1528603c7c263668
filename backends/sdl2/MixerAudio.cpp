#include "sdl2/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "bv/core/Log.h"

namespace bv {

MixerAudio::MixerAudio(FileSystem& files, Log& log) : files_(files), log_(log) {
    // A small buffer keeps effects within a frame or two of their cause.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || !openDevice()) {
        log_.error(std::string("audio: no sound device, running silent (") + SDL_GetError() + ")");
        // Silent for good: SDL's audio, and its thread that looks for new
        // devices every few seconds, are let go at once.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
}

void MixerAudio::freeChunks() {
    for (auto& [k, c] : chunks_)
        if (c) Mix_FreeChunk(c);
    chunks_.clear();
}

bool MixerAudio::openDevice() {
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) return false;
    Mix_AllocateChannels(16);
    return true;
}

void MixerAudio::quietPassed(double seconds) {
    if (!open_ || letGo_) return;
    if (Mix_Playing(-1) > 0 || Mix_PlayingMusic()) {
        silentFor_ = 0;
        return;
    }
    silentFor_ += seconds;
    if (silentFor_ < kSilentSecondsToLetGo) return;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency_, &format, &channels_);
    Mix_CloseAudio();
    letGo_ = true;
}

MixerAudio::~MixerAudio() {
    if (open_ && !letGo_) Mix_HaltChannel(-1);
    freeChunks();
    if (open_) {
        if (!letGo_) Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void MixerAudio::playEffect(const std::string& file) {
    if (!open_) return;
    silentFor_ = 0;
    if (letGo_) {
        if (!openDevice()) {
            log_.error(std::string("audio: the sound device did not open again, running silent (") + SDL_GetError() +
                       ")");
            open_ = false;
            return;
        }
        letGo_ = false;
        // The effects were made for the device's rate and channels: another
        // device (one plugged in meanwhile) loads them anew.
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&frequency, &format, &channels);
        if (frequency != frequency_ || channels != channels_) freeChunks();
    }
    auto it = chunks_.find(file);
    if (it == chunks_.end()) {
        const std::string path = files_.fullPathForFilename(file);
        Mix_Chunk* c = path.empty() ? nullptr : Mix_LoadWAV(path.c_str());
        if (!c)
            log_.error("audio: cannot load " + file +
                       (path.empty() ? " (not found)" : ": " + std::string(Mix_GetError())));
        it = chunks_.emplace(file, c).first;
    }
    if (it->second) Mix_PlayChannel(-1, it->second, 0);
}

void MixerAudio::pauseBackgroundMusic() {
    if (open_ && !letGo_) Mix_PauseMusic();
}

}  // namespace bv
