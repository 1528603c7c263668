#pragma once
// A play of a replay acts on nothing outside the game: no picture is saved,
// no link is opened, no other program is started. What the game asked for
// is noted instead (and logged), so a play still shows that Share or a link
// was pressed.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bv/core/Engine.h"
#include "native/NativeBridge.h"

namespace bv {

class Log;

// What a play asked of the world outside, in order: native calls as
// "AppController.shareAction {step=3}", links as "link https://...".
class PlayRequests {
public:
    // Notes one request. Only the first kKept are kept; all are counted.
    void add(std::string what);
    const std::vector<std::string>& kept() const { return kept_; }
    size_t count() const { return count_; }
    // One line for people: "none", or the requests joined with ", " (and
    // how many more there were).
    std::string describe() const;

    static constexpr size_t kKept = 64;

private:
    std::vector<std::string> kept_;
    size_t count_ = 0;
};

// The bridge of a play: every call is noted and logged, none reaches any
// native side, and each answers as a call into missing native code does
// ({} : not reached), as the desktop's and the page's bridges answer every
// call whose result the game reads; so the play goes the recorded way.
class PlayBridge : public NativeBridge {
public:
    PlayBridge(Log& log, std::shared_ptr<PlayRequests> asked);
    NativeResult callStaticJava(const std::string& className, const std::string& method,
                                const std::vector<int>& intArgs, const std::string& signature) override;
    NativeResult callStaticObjC(const std::string& className, const std::string& method,
                                const std::vector<NamedArg>& args) override;
    const PlayRequests& asked() const { return *asked_; }

private:
    void note(const std::string& call);

    Log& log_;
    std::shared_ptr<PlayRequests> asked_;
};

// Makes a PlayBridge on the engine's log, noting into `asked` (a record of
// its own when null).
std::function<std::unique_ptr<NativeBridge>(Engine&)> playBridgeMaker(std::shared_ptr<PlayRequests> asked);

// The services of a play with its links noted in `asked` and logged; the
// play's own device still opens none.
EngineServices noteLinks(EngineServices services, std::shared_ptr<PlayRequests> asked);

}  // namespace bv
