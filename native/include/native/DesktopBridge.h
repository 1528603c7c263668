#pragma once
// Desktop builds have no Android or iOS side: every call fails the way a call
// into missing native code would, and says so in the log; but for Share
// (AppController's shareAction and sendImageContent), which the desktop does
// itself when given the means (native/DesktopShare.h).
#include <memory>
#include <optional>

#include "bv/core/Log.h"
#include "native/DesktopShare.h"
#include "native/NativeBridge.h"

namespace bv {

class DesktopBridge : public NativeBridge {
public:
    explicit DesktopBridge(Log& log, std::optional<DesktopShare> share = std::nullopt)
        : log_(log), share_(std::move(share)) {}
    NativeResult callStaticJava(const std::string& className, const std::string& method,
                                const std::vector<int>& intArgs, const std::string& signature) override;
    NativeResult callStaticObjC(const std::string& className, const std::string& method,
                                const std::vector<NamedArg>& args) override;

private:
    Log& log_;
    std::optional<DesktopShare> share_;
};

std::unique_ptr<NativeBridge> makeDesktopBridge(Log& log);
// The same, sharing the snapshot at this path where the desktop can (not in
// a browser, which has no pictures folder).
std::unique_ptr<NativeBridge> makeDesktopBridge(Log& log, const std::string& snapshotPath);

}  // namespace bv
