// The replay reader, as bv --replay and bv_replay use it: the input is the
// text of a replay file. A file the reader refuses must say why; one it
// takes must write back to a text that reads as the same, and a short one is
// played headless against the real game, whose answers it supplies (clock,
// calendar, network events for any request, background completions): it may
// diverge, never crash.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/config.h"
#include "bv/replay/Replay.h"
#include "common/GameStart.h"
#include "headless/ReplayPlayer.h"

using namespace bv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ReplayReadResult read = readReplay(text);
    if (!read.replay) {
        if (read.error.empty() || read.problem == ReplayReadResult::Problem::None) __builtin_trap();
        return 0;
    }
    const std::string written = writeReplay(*read.replay);
    const ReplayReadResult again = readReplay(written);
    if (!again.replay || writeReplay(*again.replay) != written) __builtin_trap();
    if (read.replay->frameCount() <= 400) {
        ReplayPlayer player(*read.replay, gameVersion());
        const ReplayPlayResult result =
            player.play([](Engine& e, StateProbe& p, StateSummary& s) { return startPlayedGame(e, p, s); });
        if (!result.matched && (!result.divergence || result.divergence->message.empty())) __builtin_trap();
    }
    return 0;
}
