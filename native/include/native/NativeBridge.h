#pragma once
// Synchronous static calls into the game's own Android and iOS code. Every
// call reports whether it reached the native side and what came back; the
// game uses only the install queries' and the package-name query's results.
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace bv {

// What a native method answered: nothing, a boolean, an integer or a text.
using NativeValue = std::variant<std::monostate, bool, int, std::string>;

struct NativeResult {
    bool ok = false;      // the call reached the native method and it returned normally
    NativeValue value{};  // its result, when it has one
    friend bool operator==(const NativeResult&, const NativeResult&) = default;
};

// One named argument of an iOS call, such as ("score", 12).
struct NamedArg {
    std::string name;
    int value = 0;
    friend bool operator==(const NamedArg&, const NamedArg&) = default;
};

class NativeBridge {
public:
    virtual ~NativeBridge() = default;
    // Android: a static method of a Java class, by method name and signature
    // text: "()V" (no argument, no result), "(I)V" (one int), "()Z" (boolean).
    virtual NativeResult callStaticJava(const std::string& className, const std::string& method,
                                        const std::vector<int>& intArgs, const std::string& signature) = 0;
    // iOS: a class method of an Objective-C class with named arguments.
    virtual NativeResult callStaticObjC(const std::string& className, const std::string& method,
                                        const std::vector<NamedArg>& args) = 0;
};

// Text for log lines and test messages, such as "BridgeJNI.rate ()V",
// "BridgeJNI.sendMsgToTimeLine (I)V [12]" and "AppController.shareAction {step=12}".
std::string describeJavaCall(const std::string& className, const std::string& method, const std::vector<int>& intArgs,
                             const std::string& signature);
std::string describeObjCCall(const std::string& className, const std::string& method,
                             const std::vector<NamedArg>& args);
// "none", "true"/"false", "12" or the text in double quotes.
std::string describeValue(const NativeValue& value);
// "ok none", "ok \"org.example.bv\"", "failed".
std::string describeResult(const NativeResult& result);

}  // namespace bv
