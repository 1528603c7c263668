// The real mixer, on SDL's silent audio driver: every packaged sound decodes
// and plays; a missing one is logged once and the game goes on.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bv/core/Log.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/Resources.h"
#include "sdl2/MixerAudio.h"

using namespace bv;

namespace {
// The real mixer on SDL's silent driver, finding the game's sounds.
class MixerAudioTest : public ::testing::Test {
protected:
    MixerAudioTest() {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        files.addSearchPath("res/");
        files.addSearchPath("res/UI/");
    }
    CaptureLog log;
    FileSystem files{resourceRoot(), ""};
};
}  // namespace

TEST_F(MixerAudioTest, PlaysEveryPackagedSound) {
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

namespace {
// SDL's threads that feed an open device ("SDLAudioP2" and the like).
int audioThreads() {
    int n = 0;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(t.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name.rfind("SDLAudio", 0) == 0;
    }
    return n;
}
}  // namespace

// A still game lets the device go once nothing has played for a while of
// still stretches, so that its thread stops feeding it silence; the next
// effect opens it again and plays.
TEST_F(MixerAudioTest, LetsTheDeviceGoAfterSilentStillStretchesAndOpensItForTheNextEffect) {
    {
        MixerAudio audio(files, log);
        ASSERT_TRUE(audio.isOpen()) << log.text();
        audio.playEffect("Button.wav");
        ASSERT_GT(Mix_Playing(-1), 0);
        // Still stretches while the effect plays do not count.
        audio.quietPassed(10);
        EXPECT_FALSE(audio.isLetGo());
        for (int i = 0; i < 500 && Mix_Playing(-1) > 0; ++i) SDL_Delay(10);
        ASSERT_EQ(Mix_Playing(-1), 0);
        audio.quietPassed(MixerAudio::kSilentSecondsToLetGo / 2);
        EXPECT_FALSE(audio.isLetGo());
        EXPECT_EQ(audioThreads(), 1);
        audio.quietPassed(MixerAudio::kSilentSecondsToLetGo / 2);
        EXPECT_TRUE(audio.isLetGo());
        EXPECT_EQ(audioThreads(), 0);  // no device, no thread
        audio.pauseBackgroundMusic();
        audio.playEffect("Button.wav");
        EXPECT_FALSE(audio.isLetGo());
        // The new thread names itself once it runs.
        for (int i = 0; i < 200 && audioThreads() == 0; ++i) SDL_Delay(5);
        EXPECT_EQ(audioThreads(), 1);
        EXPECT_GT(Mix_Playing(-1), 0);
        EXPECT_EQ(log.lines.size(), 0u) << log.text();
        // An effect resets the count.
        audio.quietPassed(MixerAudio::kSilentSecondsToLetGo - 0.5);
        for (int i = 0; i < 500 && Mix_Playing(-1) > 0; ++i) SDL_Delay(10);
        audio.quietPassed(0.4);
        EXPECT_FALSE(audio.isLetGo());
    }
    SDL_Quit();
}
