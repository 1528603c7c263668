/*
 * Builds the one-line texts that stand for native calls and their results. The two call formatters
 * leave out the argument list when it is empty, and describeResult puts a status word in front of
 * what describeValue makes of the value. They keep no state and only read their arguments.
 */
#include "native/NativeBridge.h"

#include <type_traits>

namespace bv {

std::string describeJavaCall(const std::string& className, const std::string& method, const std::vector<int>& intArgs,
                             const std::string& signature) {
    std::string out = className + "." + method + " " + signature;
    if (!intArgs.empty()) {
        out += " [";
        for (size_t i = 0; i < intArgs.size(); ++i) {
            if (i) out += ", ";
            out += std::to_string(intArgs[i]);
        }
        out += "]";
    }
    return out;
}

std::string describeObjCCall(const std::string& className, const std::string& method,
                             const std::vector<NamedArg>& args) {
    std::string out = className + "." + method;
    if (!args.empty()) {
        out += " {";
        for (size_t i = 0; i < args.size(); ++i) {
            if (i) out += ", ";
            out += args[i].name + "=" + std::to_string(args[i].value);
        }
        out += "}";
    }
    return out;
}

std::string describeValue(const NativeValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // The lambda is instantiated once per alternative, so the tests must be if constexpr:
            // a plain if would have to compile std::to_string for a string too. Quotes tell the
            // text "12" from the integer 12.
            if constexpr (std::is_same_v<T, std::monostate>)
                return "none";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, int>)
                return std::to_string(v);
            else
                return "\"" + v + "\"";
        },
        value);
}

std::string describeResult(const NativeResult& result) {
    if (result.ok) return "ok " + describeValue(result.value);
    // A failure without a value is just "failed", not "failed none".
    if (std::holds_alternative<std::monostate>(result.value)) return "failed";
    return "failed " + describeValue(result.value);
}

}  // namespace bv
