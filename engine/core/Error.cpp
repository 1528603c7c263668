#include "bv/core/Error.h"

#include <sstream>

#include "bv/core/Backend.h"
#include "bv/core/Log.h"

namespace bv {

namespace {
Log* g_reportLog = nullptr;
StderrLog g_fallbackLog;
std::function<std::vector<std::string>()> g_appendix;
bool g_inAppendix = false;
}  // namespace

void setErrorReportAppendix(std::function<std::vector<std::string>()> appendix) { g_appendix = std::move(appendix); }

// The backend's capture is called from here directly: it leaves out itself and
// this constructor, and the first frame shown is the one that raised.
[[gnu::noinline]] GameError::GameError(const std::string& what, int skipFrames) : std::runtime_error(what) {
    if (const StackCapture capture = installedSystem().captureStack) stack_ = capture(skipFrames);
}

[[gnu::noinline]] void raiseError(const std::string& message) { throw GameError(message, 1); }

void installErrorReport(Log* log) { g_reportLog = log; }

void reportError(const std::string& message, const std::string& stack) {
    Log& log = g_reportLog ? *g_reportLog : g_fallbackLog;
    const std::string rule(40, '-');
    log.error(rule);
    log.error("ERROR: " + message);
    log.error("");
    std::istringstream lines(stack);
    for (std::string line; std::getline(lines, line);) log.error(line);
    if (g_appendix && !g_inAppendix) {
        g_inAppendix = true;
        try {
            for (const auto& line : g_appendix()) log.error(line);
        } catch (const std::exception&) {
        }
        g_inAppendix = false;
    }
    log.error(rule);
}

}  // namespace bv
