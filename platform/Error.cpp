/*
 * Raises errors that carry the call stack of the place that raised them, and writes such reports
 * to a log. raiseError builds a GameError, whose constructor captures the stack as text;
 * reportError later prints message and stack between two rules.
 */
#include "platform/Error.h"

#include <boost/stacktrace.hpp>
#include <sstream>

#include "platform/Log.h"

namespace bv {

namespace {
Log* g_reportLog = nullptr;
StderrLog g_fallbackLog;

// Inlining would upset the frame count, hence noinline here and on the callers. raiseError passes
// 1, so 2 + 1 = 3 frames are left out, its own included; at most 64 are kept.
[[gnu::noinline]] std::string captureStack(int skip) {
    // Skip this function and GameError's constructor: the first frame shown is
    // the one that raised.
    boost::stacktrace::stacktrace st(static_cast<std::size_t>(2 + skip), 64);
    std::ostringstream out;
    for (size_t i = 0; i < st.size(); ++i) {
        const auto& f = st[i];
        std::string name = f.name();
        if (name.empty()) name = "??";
        out << '#' << i << ' ' << name;
        const std::string file = f.source_file();
        if (!file.empty()) out << " at " << file << ':' << f.source_line();
        out << '\n';
    }
    return out.str();
}
}  // namespace

[[gnu::noinline]] GameError::GameError(const std::string& what, int skipFrames)
    : std::runtime_error(what), stack_(captureStack(skipFrames)) {}

[[gnu::noinline]] void raiseError(const std::string& message) { throw GameError(message, 1); }

void installErrorReport(Log* log) { g_reportLog = log; }

void reportError(const std::string& message, const std::string& stack) {
    // The installed log is not owned and must outlive its use; installing null brings the fallback
    // back.
    Log& log = g_reportLog ? *g_reportLog : g_fallbackLog;
    const std::string rule(40, '-');
    log.error(rule);
    log.error("ERROR: " + message);
    log.error("");
    std::istringstream lines(stack);
    for (std::string line; std::getline(lines, line);) log.error(line);
    log.error(rule);
}

}  // namespace bv
