/*
 * Collects what a play asks of the world outside. The bridge and the device wrapper both write
 * into a PlayRequests held by shared pointer, so native calls and links land in one list, in the
 * order made, when the caller gives playBridgeMaker and noteLinks the same record. Each request is
 * logged as it is noted. The bridge then answers with an empty result itself, while the wrapper
 * still asks the device inside it.
 */
#include "common/PlayBridge.h"

#include "bv/core/Log.h"

namespace bv {

void PlayRequests::add(std::string what) {
    ++count_;
    // Past kKept the text is dropped while the count goes on, which bounds the memory a long play
    // can take.
    if (kept_.size() < kKept) kept_.push_back(std::move(what));
}

std::string PlayRequests::describe() const {
    if (count_ == 0) return "none";
    std::string out;
    for (const std::string& k : kept_) out += (out.empty() ? "" : ", ") + k;
    // With 70 requests, 64 are listed and the line ends in " and 6 more".
    if (count_ > kept_.size()) out += " and " + std::to_string(count_ - kept_.size()) + " more";
    return out;
}

PlayBridge::PlayBridge(Log& log, std::shared_ptr<PlayRequests> asked)
    : log_(log), asked_(asked ? std::move(asked) : std::make_shared<PlayRequests>()) {}

void PlayBridge::note(const std::string& call) {
    asked_->add(call);
    log_.info("play: not acted on: " + call);
}

NativeResult PlayBridge::callStaticJava(const std::string& className, const std::string& method,
                                        const std::vector<int>& intArgs, const std::string& signature) {
    note(describeJavaCall(className, method, intArgs, signature));
    return {};
}

NativeResult PlayBridge::callStaticObjC(const std::string& className, const std::string& method,
                                        const std::vector<NamedArg>& args) {
    note(describeObjCCall(className, method, args));
    return {};
}

std::function<std::unique_ptr<NativeBridge>(Engine&)> playBridgeMaker(std::shared_ptr<PlayRequests> asked) {
    // The capture is copied at each call, not moved out, so every bridge from one maker shares the
    // record; a null one stays null and each bridge makes its own.
    return [asked = std::move(asked)](Engine& engine) -> std::unique_ptr<NativeBridge> {
        return std::make_unique<PlayBridge>(engine.log(), asked);
    };
}

namespace {

// The play's device, with the links it is asked to open noted on the way.
class LinkNotingDevice : public Device {
public:
    LinkNotingDevice(std::unique_ptr<Device> inner, Log& log, std::shared_ptr<PlayRequests> asked)
        : inner_(std::move(inner)), log_(log), asked_(std::move(asked)) {}
    TargetPlatform targetPlatform() const override { return inner_->targetPlatform(); }
    std::string platformName() const override { return inner_->platformName(); }
    std::string languageCode() const override { return inner_->languageCode(); }
    std::string deviceModel() const override { return inner_->deviceModel(); }
    Size screenPixels() const override { return inner_->screenPixels(); }
    int64_t epochSeconds() const override { return inner_->epochSeconds(); }
    std::tm localTime() const override { return inner_->localTime(); }
    bool openURL(const std::string& url) override {
        asked_->add("link " + logSafe(url));
        log_.info("play: not opened: " + logSafe(url));
        // The game gets the inner device's own answer, so noting a link does not change what it
        // sees.
        return inner_->openURL(url);
    }

private:
    std::unique_ptr<Device> inner_;
    Log& log_;
    std::shared_ptr<PlayRequests> asked_;
};

}  // namespace

EngineServices noteLinks(EngineServices services, std::shared_ptr<PlayRequests> asked) {
    if (!asked) asked = std::make_shared<PlayRequests>();
    // The wrapper keeps a reference to the log, so the log must be set here and must outlive the
    // device.
    services.device = std::make_unique<LinkNotingDevice>(std::move(services.device), *services.log, std::move(asked));
    return services;
}

}  // namespace bv
