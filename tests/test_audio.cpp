// The real mixer, on SDL's silent audio driver: every packaged sound decodes
// and plays; a missing one is logged once and the game goes on.
#include <SDL.h>
#include <gtest/gtest.h>

#include "bv/core/Log.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/Resources.h"
#include "sdl2/MixerAudio.h"

using namespace bv;

TEST(MixerAudio, PlaysEveryPackagedSound) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    CaptureLog log;
    FileSystem files(resourceRoot(), "");
    files.addSearchPath("res/");
    files.addSearchPath("res/UI/");
    {
        MixerAudio audio(files, log);
        ASSERT_TRUE(audio.isOpen()) << log.text();
        for (const char* f : {"defen.mp3", "gameover.mp3", "anniu.mp3", "Button.wav"}) audio.playEffect(f);
        EXPECT_EQ(log.lines.size(), 0u) << log.text();
        audio.playEffect("missing.mp3");
        audio.playEffect("missing.mp3");
        EXPECT_EQ(log.count("audio: cannot load missing.mp3 (not found)"), 1u);
        audio.pauseBackgroundMusic();
    }
    SDL_Quit();
}
