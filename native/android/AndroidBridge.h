#pragma once
// Android: static methods of the game's Java classes, called through JNI.
//
// The bridge finds each class as package prefix + class name (e.g.
// "org/example/bv/" + "BridgeJNI") and each method by name and signature
// text. Supported signatures: "()V", "(I)V" and "()Z". A missing class or
// method, an unsupported signature, a wrong number of int arguments or a
// Java exception thrown by the method makes the call fail (ok = false) with
// one error line in the log; no Java exception is ever left pending.
//
// Threads: a thread that is not attached to the VM yet is attached on its
// first call and detached again when it exits. Classes are looked up once and
// kept as global references, so make the first call of each class from a
// thread that sees the app's class loader (the game thread does).
#include <jni.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "bv/core/Log.h"
#include "native/NativeBridge.h"

namespace bv {

class AndroidBridge : public NativeBridge {
public:
    // packagePrefix is a JNI path such as "org/example/bv/"; dots are turned
    // into slashes and a missing trailing slash is added.
    AndroidBridge(JavaVM* vm, std::string packagePrefix, Log& log);
    ~AndroidBridge() override;
    AndroidBridge(const AndroidBridge&) = delete;
    AndroidBridge& operator=(const AndroidBridge&) = delete;

    NativeResult callStaticJava(const std::string& className, const std::string& method,
                                const std::vector<int>& intArgs, const std::string& signature) override;
    // There is no iOS side on Android: always fails, logged.
    NativeResult callStaticObjC(const std::string& className, const std::string& method,
                                const std::vector<NamedArg>& args) override;

    const std::string& packagePrefix() const { return prefix_; }

private:
    JNIEnv* env();
    // A global reference to prefix_ + className, or nullptr (with the reason in `why`).
    jclass findClass(JNIEnv* env, const std::string& className, std::string& why);
    NativeResult fail(const std::string& call, const std::string& why);

    JavaVM* vm_;
    std::string prefix_;
    Log& log_;
    std::mutex classesMutex_;
    std::unordered_map<std::string, jclass> classes_;
};

}  // namespace bv
