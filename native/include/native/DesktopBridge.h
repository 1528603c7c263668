#pragma once
// Desktop builds have no Android or iOS side: every call fails the way a call
// into missing native code would, and says so in the log.
#include <memory>

#include "bv/core/Log.h"
#include "native/NativeBridge.h"

namespace bv {

class DesktopBridge : public NativeBridge {
public:
    explicit DesktopBridge(Log& log) : log_(log) {}
    NativeResult callStaticJava(const std::string& className, const std::string& method,
                                const std::vector<int>& intArgs, const std::string& signature) override;
    NativeResult callStaticObjC(const std::string& className, const std::string& method,
                                const std::vector<NamedArg>& args) override;

private:
    Log& log_;
};

std::unique_ptr<NativeBridge> makeDesktopBridge(Log& log);

}  // namespace bv
