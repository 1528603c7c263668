/*
 * Keeps each native call in order and answers it from a table of scripted results. Both call
 * methods append to calls_ before looking up the answer, so a call scripted to fail is recorded as
 * well. The queries read that same list. Nothing here locks, so calls and queries must not overlap
 * across threads.
 */
#include "native/RecordingBridge.h"

#include <algorithm>
#include <stdexcept>

namespace bv {

// With duplicate names the first one wins; nullopt tells a missing argument from one whose value
// is 0.
std::optional<int> RecordedCall::arg(const std::string& name) const {
    for (const auto& a : namedArgs)
        if (a.name == name) return a.value;
    return std::nullopt;
}

std::string RecordedCall::describe() const {
    if (kind == Kind::Java) return "java " + describeJavaCall(className, method, intArgs, signature);
    return "objc " + describeObjCCall(className, method, namedArgs);
}

NativeResult RecordingBridge::callStaticJava(const std::string& className, const std::string& method,
                                             const std::vector<int>& intArgs, const std::string& signature) {
    calls_.push_back({RecordedCall::Kind::Java, className, method, signature, intArgs, {}});
    return answer(className, method);
}

NativeResult RecordingBridge::callStaticObjC(const std::string& className, const std::string& method,
                                             const std::vector<NamedArg>& args) {
    calls_.push_back({RecordedCall::Kind::ObjC, className, method, {}, {}, args});
    return answer(className, method);
}

void RecordingBridge::script(const std::string& className, const std::string& method, NativeResult result) {
    scripts_[{className, method}] = std::move(result);
}

NativeResult RecordingBridge::answer(const std::string& className, const std::string& method) const {
    // The key is class and method only, so signature and arguments do not change the answer.
    auto it = scripts_.find({className, method});
    if (it != scripts_.end()) return it->second;
    return {true, {}};
}

size_t RecordingBridge::count(const std::string& method) const {
    // Compares the method name alone: the same name in two classes, or on both platforms, is added
    // up.
    return static_cast<size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const RecordedCall& c) { return c.method == method; }));
}

const RecordedCall& RecordingBridge::last() const {
    if (calls_.empty()) throw std::logic_error("RecordingBridge::last: no native call was made");
    // The reference points into calls_, so a later call or clear() can invalidate it.
    return calls_.back();
}

std::string RecordingBridge::describeCalls() const {
    if (calls_.empty()) return "(no native calls)";
    std::string out;
    for (const auto& c : calls_) {
        if (!out.empty()) out += '\n';
        out += c.describe();
    }
    return out;
}

}  // namespace bv
