/*
 * Runs static Java methods through JNI and turns each way of failing into a logged, failed result.
 * A call is checked against the supported signatures, then gets the thread's JNIEnv, the class and
 * the method ID, and only then is made. Classes are shared between threads as global references in
 * classes_, guarded by classesMutex_, while attachment to the VM is tracked per thread. An
 * exception raised on the way is taken off the thread before returning, since its text goes into
 * the log line.
 */
#include "native/android/AndroidBridge.h"

#include <utility>

namespace bv {

namespace {

// Detaches a thread that the bridge attached to the VM when that thread ends.
struct ThreadDetacher {
    JavaVM* vm = nullptr;
    ~ThreadDetacher() {
        // vm stays null on threads that env() did not attach, so those are left attached.
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local ThreadDetacher threadDetacher;

std::string normalizedPrefix(std::string prefix) {
    for (char& c : prefix)
        if (c == '.') c = '/';
    // "org.example.bv" becomes "org/example/bv/". An empty prefix stays empty, because a lone
    // slash in front of the class name would not be a valid JNI class path.
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    return prefix;
}

// Takes the pending exception off the thread and tells what it was,
// e.g. "java.lang.RuntimeException: no such sister game".
std::string takePendingException(JNIEnv* env) {
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before anything else, as FindClass and the calls after it must not run with an
    // exception pending. The local reference keeps the thrown object usable.
    env->ExceptionClear();
    if (!thrown) return "an unknown exception";
    std::string text = "an exception that could not be described";
    jclass throwable = env->FindClass("java/lang/Throwable");
    if (throwable) {
        jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
        if (toString) {
            auto str = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
            // toString is Java code and may throw itself; the general text set above then stands.
            if (!env->ExceptionCheck() && str) {
                if (const char* chars = env->GetStringUTFChars(str, nullptr)) {
                    text = chars;
                    env->ReleaseStringUTFChars(str, chars);
                }
            }
            // Local references are freed by hand because a thread attached from native code has no
            // return to Java that would release them.
            if (str) env->DeleteLocalRef(str);
        }
        env->DeleteLocalRef(throwable);
    }
    // Whatever went wrong while describing it is not worth keeping either.
    env->ExceptionClear();
    env->DeleteLocalRef(thrown);
    return text;
}

// The calls below pass arguments through C varargs, which nothing checks against the signature.
// Reducing the text to a Shape ties the argument count and the JNI function to one decision.
enum class Shape { Void, VoidInt, Bool, Unsupported };

Shape shapeOf(const std::string& signature) {
    if (signature == "()V") return Shape::Void;
    if (signature == "(I)V") return Shape::VoidInt;
    if (signature == "()Z") return Shape::Bool;
    return Shape::Unsupported;
}

size_t intArgCount(Shape shape) { return shape == Shape::VoidInt ? 1 : 0; }

}  // namespace

AndroidBridge::AndroidBridge(JavaVM* vm, std::string packagePrefix, Log& log)
    : vm_(vm), prefix_(normalizedPrefix(std::move(packagePrefix))), log_(log) {}

AndroidBridge::~AndroidBridge() {
    // Without this, destroying an unused bridge could attach the thread for nothing.
    if (classes_.empty()) return;
    JNIEnv* e = env();
    if (!e) return;  // the VM is gone; so are the references
    for (auto& [name, cls] : classes_) e->DeleteGlobalRef(cls);
}

JNIEnv* AndroidBridge::env() {
    if (!vm_) return nullptr;
    void* existing = nullptr;
    jint rc = vm_->GetEnv(&existing, JNI_VERSION_1_6);
    if (rc == JNI_OK) return static_cast<JNIEnv*>(existing);
    // Only a detached thread can be helped by attaching; another code, such as an unsupported JNI
    // version, ends here.
    if (rc != JNI_EDETACHED) return nullptr;

    JavaVMAttachArgs args{};
    args.version = JNI_VERSION_1_6;
    args.name = const_cast<char*>("bv native");
    args.group = nullptr;
    JNIEnv* attached = nullptr;
#if defined(__ANDROID__)
    // Android's jni.h declares this parameter as JNIEnv**, the JDK's as void**.
    rc = vm_->AttachCurrentThread(&attached, &args);
#else
    rc = vm_->AttachCurrentThread(reinterpret_cast<void**>(&attached), &args);
#endif
    if (rc != JNI_OK) return nullptr;
    // Set only once the attach has succeeded, so the detacher has nothing to do on a thread where
    // it failed.
    threadDetacher.vm = vm_;
    return attached;
}

jclass AndroidBridge::findClass(JNIEnv* e, const std::string& className, std::string& why) {
    {
        std::lock_guard<std::mutex> lock(classesMutex_);
        auto it = classes_.find(className);
        if (it != classes_.end()) return it->second;
    }
    // Not under the lock: loading the class may run Java code that calls back in.
    const std::string path = prefix_ + className;
    jclass local = e->FindClass(path.c_str());
    // A failure is not cached: the next call of this class looks it up again.
    if (!local) {
        why = "class " + path + " not found (" + takePendingException(e) + ")";
        return nullptr;
    }
    // A local reference is valid only on this thread, and not for long; the global one can be
    // cached for all threads and keeps the class loaded.
    auto global = static_cast<jclass>(e->NewGlobalRef(local));
    e->DeleteLocalRef(local);
    if (!global) {
        if (e->ExceptionCheck()) takePendingException(e);
        why = "no global reference to class " + path;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(classesMutex_);
    auto [it, inserted] = classes_.emplace(className, global);
    if (!inserted) e->DeleteGlobalRef(global);  // another thread got there first
    return it->second;
}

NativeResult AndroidBridge::fail(const std::string& call, const std::string& why) {
    log_.error("native call failed: " + call + ": " + why);
    return {};
}

NativeResult AndroidBridge::callStaticJava(const std::string& className, const std::string& method,
                                           const std::vector<int>& intArgs, const std::string& signature) {
    const std::string call = describeJavaCall(className, method, intArgs, signature);
    // Signature and argument count are settled before any JNI work, so a rejected call never
    // attaches the thread. "(I)V" with an empty list fails with "takes 1 int argument(s), got 0",
    // which is also what makes intArgs[0] below valid.
    const Shape shape = shapeOf(signature);
    if (shape == Shape::Unsupported) return fail(call, "unsupported signature (only ()V, (I)V and ()Z)");
    if (intArgs.size() != intArgCount(shape))
        return fail(call, "takes " + std::to_string(intArgCount(shape)) + " int argument(s), got " +
                              std::to_string(intArgs.size()));

    JNIEnv* e = env();
    if (!e) return fail(call, "no JNI environment for this thread");
    // Someone else's exception: not ours to swallow, and no JNI call may run with it pending.
    if (e->ExceptionCheck()) return fail(call, "a Java exception is already pending on this thread");

    std::string why;
    jclass cls = findClass(e, className, why);
    if (!cls) return fail(call, why);
    // The lookup may run the class's static initializer, so the exception reported here can be
    // something other than a missing method.
    jmethodID id = e->GetStaticMethodID(cls, method.c_str(), signature.c_str());
    if (!id)
        return fail(call, "no static method " + method + signature + " in " + prefix_ + className + " (" +
                              takePendingException(e) + ")");

    NativeResult result{true, {}};
    switch (shape) {
        case Shape::Void:
            e->CallStaticVoidMethod(cls, id);
            break;
        case Shape::VoidInt:
            e->CallStaticVoidMethod(cls, id, static_cast<jint>(intArgs[0]));
            break;
        case Shape::Bool:
            // The comparison gives a C++ bool, so the variant holds its bool alternative; a
            // jboolean is an unsigned char.
            result.value = e->CallStaticBooleanMethod(cls, id) == JNI_TRUE;
            break;
        case Shape::Unsupported:
            break;
    }
    // Must come before the result is used: after a throw the returned value means nothing, and
    // fail() drops it.
    if (e->ExceptionCheck()) return fail(call, "threw " + takePendingException(e));
    return result;
}

NativeResult AndroidBridge::callStaticObjC(const std::string& className, const std::string& method,
                                           const std::vector<NamedArg>& args) {
    return fail(describeObjCCall(className, method, args), "there is no iOS side on Android");
}

}  // namespace bv
