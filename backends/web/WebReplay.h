#pragma once
// Replays in the page (backends/web/replay.js is the page's side): the
// replay of the visit so far for the page's "download replay" hook, and a
// replay the page was given, played frame by frame instead of the browser's
// clock and input.
#include <functional>
#include <string>

struct SDL_Renderer;

namespace bv {

class Engine;
class ReplayPlayback;

// What Module.bvReplayText() answers: the replay of this visit so far.
void webOfferReplay(std::function<std::string()> text);
// The file the page put in place of a new run (?replay=URL), if any.
constexpr const char* kWebGivenReplay = "/replay.bvr";
// One frame of a given replay: the recorded touches and interval, the
// picture drawn. Input is dropped. Once the replay is over its verdict goes
// to the console (and to Module.bvReplayVerdict()).
void webReplayFrame(Engine& engine, SDL_Renderer* renderer, ReplayPlayback& playback);

}  // namespace bv
