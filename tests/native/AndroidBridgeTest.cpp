// The Android bridge against a real JVM running the test classes in
// tests/native/java (org.example.bv.BridgeJNI, AppActivity, CallLog).
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bv/core/Log.h"
#include "native/android/AndroidBridge.h"
#include "tests/native/NativePrinters.h"
#include "tests/native/SceneTouches.h"

namespace bv {
namespace {

// The JVM's own output, including what -Xcheck:jni has to say about misuse.
std::mutex jvmOutputMutex;
// Filled by captureJvmOutput, possibly on threads of the VM itself, so it is touched only under
// jvmOutputMutex.
std::string jvmOutput;

// Takes the place of the VM's own vfprintf, so that the tests can search its messages. The result
// follows the vfprintf contract: the full length, or a negative number on error.
extern "C" jint JNICALL captureJvmOutput(FILE*, const char* format, va_list args) {
    char buffer[4096];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::lock_guard<std::mutex> lock(jvmOutputMutex);
    // vsnprintf returns the length the whole text would have had, not what fitted. A message of
    // 5000 characters gives n = 5000, but only 4095 are in the buffer, so the count is cut to
    // that; a negative n adds nothing.
    if (n > 0) jvmOutput.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
    return n;
}

// Returns and empties the text in one step under the lock, so each take sees only what was printed
// since the last one.
std::string takeJvmOutput() {
    std::lock_guard<std::mutex> lock(jvmOutputMutex);
    return std::exchange(jvmOutput, {});
}

// One VM per process: JNI_CreateJavaVM cannot run twice.
JavaVM* testVm() {
    // The static remembers a failure too: if the VM cannot be made, every later call returns the
    // same null and SetUp fails each test, without a second attempt.
    static JavaVM* vm = [] {
        // The options hold a bare pointer into this string, so it must live until JNI_CreateJavaVM
        // has returned.
        std::string classPath = std::string("-Djava.class.path=") + BV_JNI_TEST_CLASSES;
        // -Xcheck:jni makes the VM report wrong use of JNI, and the vfprintf entry brings those
        // reports to captureJvmOutput. -Xrs keeps the VM from installing handlers for signals such
        // as SIGINT.
        JavaVMOption options[] = {
            {const_cast<char*>(classPath.c_str()), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Xrs"), nullptr},
            {const_cast<char*>("-XX:-UsePerfData"), nullptr},
            {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
            {const_cast<char*>("-Xmx64m"), nullptr},
            {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureJvmOutput)},
        };
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = static_cast<jint>(std::size(options));
        args.options = options;
        // An option the VM does not know makes creation fail instead of being skipped, so the
        // tests cannot run without the checks they rely on.
        args.ignoreUnrecognized = JNI_FALSE;
        JavaVM* created = nullptr;
        JNIEnv* env = nullptr;
        // Creating the VM also attaches the calling thread, which is why SetUp can get its
        // environment with GetEnv alone.
        if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
            std::fprintf(stderr, "JNI_CreateJavaVM failed:\n%s\n", takeJvmOutput().c_str());
            return static_cast<JavaVM*>(nullptr);
        }
        return created;
    }();
    return vm;
}

// Gives each test a fresh bridge and log over the one shared VM. Because the Java record and the
// VM's output outlive a test, SetUp empties both and TearDown judges only what this test caused.
class AndroidBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        vm = testVm();
        ASSERT_NE(vm, nullptr) << "no JVM";
        ASSERT_EQ(vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6), JNI_OK);
        bridge = std::make_unique<AndroidBridge>(vm, "org/example/bv/", log);
        // Drops calls left over from an earlier test. The VM's output is emptied second, so
        // anything this very lookup prints is dropped as well.
        takeJavaCalls();
        takeJvmOutput();
    }

    void TearDown() override {
        // googletest runs TearDown even after a fatal failure in SetUp; with no environment there
        // is nothing to check or clear.
        if (!env) return;
        EXPECT_FALSE(env->ExceptionCheck()) << "a Java exception was left pending";
        env->ExceptionClear();
        // The bridge goes before the output is read, so a warning caused by its destruction still
        // fails the test.
        bridge.reset();
        const std::string out = takeJvmOutput();
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << "the JVM complained:\n" << out;
    }

    // What the Java classes recorded since the last take, e.g. "rate();sendMsgToTimeLine(12)".
    std::string takeJavaCalls() { return callLogString("take", "()Ljava/lang/String;", nullptr); }

    // Asks the Java side how many running threads bear this name. A failed lookup gives -1, which
    // no real count equals, so a test expecting 0 does not pass by accident.
    int liveThreadsNamed(const char* name) {
        jclass cls = env->FindClass("org/example/bv/CallLog");
        EXPECT_NE(cls, nullptr);
        if (!cls) return -1;
        jmethodID m = env->GetStaticMethodID(cls, "liveThreadsNamed", "(Ljava/lang/String;)I");
        EXPECT_NE(m, nullptr);
        if (!m) {
            env->ExceptionClear();
            env->DeleteLocalRef(cls);
            return -1;
        }
        jstring jname = env->NewStringUTF(name);
        jint n = env->CallStaticIntMethod(cls, m, jname);
        EXPECT_FALSE(env->ExceptionCheck()) << "CallLog.liveThreadsNamed threw";
        env->ExceptionClear();
        env->DeleteLocalRef(jname);
        env->DeleteLocalRef(cls);
        return n;
    }

    // Declared before the bridge that is given it, so the log is destroyed after the bridge.
    CaptureLog log;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    std::unique_ptr<AndroidBridge> bridge;

private:
    // Calls a static String method of CallLog, with one string argument or, when arg is null, with
    // none. If the class or method is missing it returns a placeholder text, so that a test
    // expecting an empty record fails too.
    std::string callLogString(const char* method, const char* signature, jstring arg) {
        jclass cls = env->FindClass("org/example/bv/CallLog");
        EXPECT_NE(cls, nullptr) << "CallLog class missing from " << BV_JNI_TEST_CLASSES;
        if (!cls) {
            env->ExceptionClear();
            return "<no CallLog>";
        }
        jmethodID m = env->GetStaticMethodID(cls, method, signature);
        EXPECT_NE(m, nullptr) << "CallLog." << method << signature;
        if (!m) {
            env->ExceptionClear();
            env->DeleteLocalRef(cls);
            return "<no CallLog method>";
        }
        auto s =
            static_cast<jstring>(arg ? env->CallStaticObjectMethod(cls, m, arg) : env->CallStaticObjectMethod(cls, m));
        EXPECT_FALSE(env->ExceptionCheck()) << "CallLog." << method << " threw";
        // Cleared before the string is read, since most JNI functions must not be called while an
        // exception is pending. After a throw s is null and the result stays empty.
        env->ExceptionClear();
        std::string out;
        if (s) {
            const char* chars = env->GetStringUTFChars(s, nullptr);
            // Copied into the std::string first, because the characters are no longer valid once
            // released.
            out = chars;
            env->ReleaseStringUTFChars(s, chars);
            env->DeleteLocalRef(s);
        }
        env->DeleteLocalRef(cls);
        return out;
    }
};

// Each row is called through the bridge and must leave exactly its own entry in the Java record.
// The rows with -7 and 2147483647 show that the sign and the largest int survive the passage.
TEST_F(AndroidBridgeTest, VoidCallsReachJavaWithTheirArgument) {
    struct Case {
        const char* method;
        const char* signature;
        std::vector<int> args;
        const char* recorded;
    };
    const Case cases[] = {
        {"showInterstritial", "()V", {}, "showInterstritial()"},
        {"rate", "()V", {}, "rate()"},
        {"gotoMore", "()V", {}, "gotoMore()"},
        {"sendMsgToTimeLine", "(I)V", {12}, "sendMsgToTimeLine(12)"},
        {"sendMsgToFaceBook", "(I)V", {-7}, "sendMsgToFaceBook(-7)"},
        {"sendMsgToFaceBook", "(I)V", {2147483647}, "sendMsgToFaceBook(2147483647)"},
        {"rateKA", "()V", {}, "rateKA()"},
        {"rateMU", "()V", {}, "rateMU()"},
        {"ratePE", "()V", {}, "ratePE()"},
        {"rateRO", "()V", {}, "rateRO()"},
        {"rateNE", "()V", {}, "rateNE()"},
        {"hideAds", "()V", {}, "hideAds()"},
        {"showAds", "()V", {}, "showAds()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        NativeResult r = bridge->callStaticJava("BridgeJNI", c.method, c.args, c.signature);
        // A void call that worked is true with no value; a failed one is expected to equal a
        // default NativeResult.
        EXPECT_EQ(r, (NativeResult{true, {}}));
        EXPECT_EQ(takeJavaCalls(), c.recorded);
    }
    // Calls that succeed write nothing to the log.
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

// The answer must arrive as the value of the result, so a false answer remains a success.
// isAppInstalledPE is not in the table because its Java method throws; the next test covers it.
TEST_F(AndroidBridgeTest, InstallQueriesAnswerTheirBoolean) {
    const std::pair<const char*, bool> cases[] = {
        {"isAppInstalledKA", true},
        {"isAppInstalledMU", false},
        {"isAppInstalledRO", false},
        {"isAppInstalledNE", true},
    };
    for (const auto& [method, installed] : cases) {
        SCOPED_TRACE(method);
        NativeResult r = bridge->callStaticJava("AppActivity", method, {}, "()Z");
        EXPECT_EQ(r, (NativeResult{true, installed}));
        EXPECT_EQ(takeJavaCalls(), std::string(method) + "()");
    }
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

// A throwing query must not look like the answer "not installed", and its exception must not stay
// behind to spoil the following call.
TEST_F(AndroidBridgeTest, ThrowingQueryFailsClearsTheExceptionAndTheNextCallWorks) {
    NativeResult r = bridge->callStaticJava("AppActivity", "isAppInstalledPE", {}, "()Z");
    EXPECT_EQ(r, NativeResult{});
    EXPECT_FALSE(env->ExceptionCheck());
    ASSERT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_EQ(log.lines[0].level, LogLevel::Error);
    EXPECT_TRUE(log.contains("AppActivity.isAppInstalledPE ()Z")) << log.text();
    EXPECT_TRUE(log.contains("java.lang.RuntimeException: package manager unavailable")) << log.text();

    EXPECT_EQ(bridge->callStaticJava("AppActivity", "isAppInstalledKA", {}, "()Z"), (NativeResult{true, true}));
    // Both calls are recorded, so the throwing method was entered before it failed.
    EXPECT_EQ(takeJavaCalls(), "isAppInstalledPE();isAppInstalledKA()");
    // Still the single line of the first call: the second one added none.
    EXPECT_EQ(log.lines.size(), 1u) << log.text();
}

// A failed result does not mean that nothing happened in Java: the method records its call with 5
// before it throws. The log line also carries the arguments, as "[5]".
TEST_F(AndroidBridgeTest, ThrowingVoidCallFailsAfterRunning) {
    NativeResult r = bridge->callStaticJava("BridgeJNI", "brokenShare", {5}, "(I)V");
    EXPECT_EQ(r, NativeResult{});
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(takeJavaCalls(), "brokenShare(5)");
    ASSERT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_TRUE(log.contains("BridgeJNI.brokenShare (I)V [5]")) << log.text();
    EXPECT_TRUE(log.contains("java.lang.IllegalStateException: share sheet missing")) << log.text();
    EXPECT_EQ(bridge->callStaticJava("BridgeJNI", "rate", {}, "()V"), (NativeResult{true, {}}));
}

// Covers missing classes, missing methods, unsupported signatures and wrong argument counts. In
// each case the bridge must refuse before Java runs, leave no exception pending and log one error
// that names the call and the reason.
TEST_F(AndroidBridgeTest, CallsThatCannotBeMadeFailWithOneLogLine) {
    struct Case {
        const char* className;
        const char* method;
        std::vector<int> args;
        const char* signature;
        const char* why;
    };
    // A JNI lookup matches the whole signature, return type included, so rate()Z is not found
    // although rate()V exists. The argument count needs a check of its own, since JNI reads as
    // many arguments as the signature declares without knowing how many were given.
    const Case cases[] = {
        {"NoSuchBridge", "rate", {}, "()V", "class org/example/bv/NoSuchBridge not found"},
        {"BridgeJNI", "rateXX", {}, "()V", "no static method rateXX()V"},
        {"BridgeJNI", "rate", {}, "()Z", "no static method rate()Z"},
        {"BridgeJNI", "sendMsgToTimeLine", {}, "()V", "no static method sendMsgToTimeLine()V"},
        {"AppActivity", "isAppInstalledKA", {}, "()V", "no static method isAppInstalledKA()V"},
        {"BridgeJNI", "notStatic", {}, "()V", "no static method notStatic()V"},
        {"BridgeJNI", "rate", {1}, "(Ljava/lang/String;)V", "unsupported signature"},
        {"BridgeJNI", "sendMsgToTimeLine", {1, 2}, "(II)V", "unsupported signature"},
        {"BridgeJNI", "rate", {}, "", "unsupported signature"},
        {"BridgeJNI", "sendMsgToTimeLine", {}, "(I)V", "takes 1 int argument(s), got 0"},
        {"BridgeJNI", "sendMsgToTimeLine", {1, 2}, "(I)V", "takes 1 int argument(s), got 2"},
        {"BridgeJNI", "rate", {3}, "()V", "takes 0 int argument(s), got 1"},
        {"AppActivity", "isAppInstalledKA", {1}, "()Z", "takes 0 int argument(s), got 1"},
    };
    for (const Case& c : cases) {
        const std::string call = describeJavaCall(c.className, c.method, c.args, c.signature);
        SCOPED_TRACE(call);
        // Emptied for each row, so that the size check below counts this call alone.
        log.lines.clear();
        NativeResult r = bridge->callStaticJava(c.className, c.method, c.args, c.signature);
        EXPECT_EQ(r, NativeResult{});
        EXPECT_FALSE(env->ExceptionCheck());
        // Keeps one failed row from disturbing the next: takeJavaCalls makes JNI calls itself and
        // needs a clear environment.
        env->ExceptionClear();
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0].level, LogLevel::Error);
        EXPECT_TRUE(log.contains("native call failed: " + call + ": ")) << log.text();
        EXPECT_TRUE(log.contains(c.why)) << log.text();
        EXPECT_EQ(takeJavaCalls(), "");
    }
}

// All four spellings must end up as "org/example/bv/", the slashed form that class lookup needs
// with the class name appended.
TEST_F(AndroidBridgeTest, PackagePrefixMayBeWrittenWithDotsOrWithoutTrailingSlash) {
    for (const char* prefix : {"org/example/bv/", "org/example/bv", "org.example.bv", "org.example.bv."}) {
        SCOPED_TRACE(prefix);
        AndroidBridge b(vm, prefix, log);
        EXPECT_EQ(b.packagePrefix(), "org/example/bv/");
        EXPECT_EQ(b.callStaticJava("BridgeJNI", "gotoMore", {}, "()V"), (NativeResult{true, {}}));
        EXPECT_EQ(takeJavaCalls(), "gotoMore()");
    }
    // A prefix without such classes is accepted at construction; the failure shows only when a
    // call looks for the class.
    AndroidBridge elsewhere(vm, "com/other/", log);
    EXPECT_EQ(elsewhere.callStaticJava("BridgeJNI", "gotoMore", {}, "()V"), NativeResult{});
    EXPECT_TRUE(log.contains("class com/other/BridgeJNI not found")) << log.text();
    EXPECT_EQ(takeJavaCalls(), "");
}

// The worker is a plain C++ thread the VM knows nothing of. The name Java reports, "bv native",
// shows that the bridge attached it, and the count of 0 after the join shows that it was detached
// again.
TEST_F(AndroidBridgeTest, ThreadNotAttachedToTheVmIsAttachedForTheCallAndDetachedWhenItEnds) {
    NativeResult r;
    std::thread worker([&] { r = bridge->callStaticJava("BridgeJNI", "whoCalls", {}, "()V"); });
    // The join comes before r and the thread count are read: it makes the worker's write visible
    // and ensures the thread has ended.
    worker.join();
    EXPECT_EQ(r, (NativeResult{true, {}}));
    EXPECT_EQ(takeJavaCalls(), "whoCalls(bv native)");
    EXPECT_EQ(liveThreadsNamed("bv native"), 0);
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

// With an exception already pending the bridge must neither call Java nor clear what it did not
// raise; it fails and logs once.
TEST_F(AndroidBridgeTest, ExceptionAlreadyPendingIsLeftToItsOwner) {
    jclass iae = env->FindClass("java/lang/IllegalArgumentException");
    ASSERT_NE(iae, nullptr);
    // This only marks the exception as pending; the C++ code runs on until it is checked or
    // cleared.
    env->ThrowNew(iae, "raised by the caller");
    env->DeleteLocalRef(iae);

    NativeResult r = bridge->callStaticJava("BridgeJNI", "rate", {}, "()V");
    EXPECT_EQ(r, NativeResult{});
    EXPECT_TRUE(env->ExceptionCheck());
    // The test raised it, so the test clears it, before takeJavaCalls uses JNI and TearDown looks
    // for leftovers.
    env->ExceptionClear();
    EXPECT_EQ(log.count("already pending"), 1u) << log.text();
    EXPECT_EQ(takeJavaCalls(), "");
}

// This thread never returns into Java, so local references the bridge forgot to delete would pile
// up over the rounds instead of being freed.
TEST_F(AndroidBridgeTest, RepeatedCallsOfEveryOutcomeKeepTheJvmQuiet) {
    // -Xcheck:jni reports leaked local references and ignored exceptions;
    // TearDown fails the test on any such warning.
    for (int i = 0; i < 200; ++i) {
        bridge->callStaticJava("BridgeJNI", "sendMsgToTimeLine", {i}, "(I)V");
        bridge->callStaticJava("AppActivity", "isAppInstalledNE", {}, "()Z");
        bridge->callStaticJava("AppActivity", "isAppInstalledPE", {}, "()Z");
        bridge->callStaticJava("BridgeJNI", "rateXX", {}, "()V");
        bridge->callStaticJava("NoSuchBridge", "rate", {}, "()V");
    }
    // Two of the five calls succeed silently and three log one line each, so 200 rounds give 600
    // lines.
    EXPECT_EQ(log.lines.size(), 600u);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(bridge->callStaticJava("AppActivity", "isAppInstalledNE", {}, "()Z"), (NativeResult{true, true}));
}

// Neither case can reach Java, yet both must give an ordinary failed result and a log line that
// names the call.
TEST_F(AndroidBridgeTest, ObjectiveCCallsAndAMissingVmFailAndAreLogged) {
    EXPECT_EQ(bridge->callStaticObjC("AppController", "shareAction", {{"step", 12}}), NativeResult{});
    EXPECT_TRUE(log.contains("AppController.shareAction {step=12}")) << log.text();

    // A null VM is accepted by the constructor and reported only when a call needs an environment.
    AndroidBridge noVm(nullptr, "org/example/bv/", log);
    EXPECT_EQ(noVm.callStaticJava("BridgeJNI", "rate", {}, "()V"), NativeResult{});
    EXPECT_TRUE(log.contains("BridgeJNI.rate ()V: no JNI environment")) << log.text();
    // One line for the Objective-C call and one for the bridge without a VM.
    EXPECT_EQ(log.lines.size(), 2u) << log.text();
    EXPECT_EQ(takeJavaCalls(), "");
}

// ---- the game's own scenes against the Java classes ----------------------------

TEST_F(AndroidBridgeTest, TheGamesScenesReachTheJavaMethodsTheyCall) {
    // The walk gets the real bridge and a way to take the Java record, which is otherwise
    // reachable only inside the fixture.
    bv::test::walkTheScenes(bv::test::kAndroidPhone, *bridge, [this] { return takeJavaCalls(); });
    // Such a line would mean that a scene asks for a method name or signature the Java classes do
    // not have.
    EXPECT_FALSE(log.contains("no static method")) << log.text();
}

}  // namespace
}  // namespace bv
