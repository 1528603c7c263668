#pragma once
// A bridge for tests of the game's callers: keeps every call in order and
// answers with what the test scripted for that method.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "native/NativeBridge.h"

namespace bv {

struct RecordedCall {
    enum class Kind { Java, ObjC };
    Kind kind = Kind::Java;
    std::string className;
    std::string method;
    std::string signature;            // Java calls only
    std::vector<int> intArgs;         // Java calls only
    std::vector<NamedArg> namedArgs;  // iOS calls only

    // The value of a named argument, if the call had it.
    std::optional<int> arg(const std::string& name) const;
    // One line, e.g. "java BridgeJNI.sendMsgToTimeLine (I)V [12]" or
    // "objc AppController.shareAction {step=12}".
    std::string describe() const;
};

class RecordingBridge : public NativeBridge {
public:
    NativeResult callStaticJava(const std::string& className, const std::string& method,
                                const std::vector<int>& intArgs, const std::string& signature) override;
    NativeResult callStaticObjC(const std::string& className, const std::string& method,
                                const std::vector<NamedArg>& args) override;

    // From now on, calls of className.method answer `result` (until scripted
    // again). Unscripted methods answer {ok = true, no value}.
    void script(const std::string& className, const std::string& method, NativeResult result);

    const std::vector<RecordedCall>& calls() const { return calls_; }
    size_t count(const std::string& method) const;
    bool called(const std::string& method) const { return count(method) > 0; }
    // The latest call; throws std::logic_error when there has been none.
    const RecordedCall& last() const;
    // Forgets the calls made so far; scripted answers stay.
    void clear() { calls_.clear(); }
    // Every call, one line each, for failure messages.
    std::string describeCalls() const;

private:
    NativeResult answer(const std::string& className, const std::string& method) const;

    std::vector<RecordedCall> calls_;
    std::map<std::pair<std::string, std::string>, NativeResult> scripts_;
};

}  // namespace bv
