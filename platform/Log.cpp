/*
 * Formats log lines and writes them to stderr, or collects them in memory so they can be searched
 * afterwards.
 */
#include "platform/Log.h"

#include <cstdio>

namespace bv {

// The value text goes in unquoted: label a with value 3 gives - "a" = 3.
void Log::dump(const std::string& label, const std::string& valueText) {
    write(LogLevel::Plain, "- \"" + label + "\" = " + valueText);
}

void StderrLog::write(LogLevel level, const std::string& line) {
    const char* prefix = level == LogLevel::Info ? "[INFO] " : level == LogLevel::Error ? "[ERR] " : "";
    std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
    // Pushes each line out at once, so it is not lost if the process dies.
    std::fflush(stderr);
}

void CaptureLog::write(LogLevel level, const std::string& line) {
    lines.push_back({level, line});
    if (echo) std::fprintf(stderr, "%s\n", line.c_str());
}

std::string CaptureLog::text() const {
    std::string out;
    for (const auto& l : lines) {
        out += l.text;
        out += '\n';
    }
    return out;
}

bool CaptureLog::contains(const std::string& fragment) const { return count(fragment) > 0; }

// Counts matching lines, not occurrences: a line holding the fragment twice adds one.
size_t CaptureLog::count(const std::string& fragment) const {
    size_t n = 0;
    for (const auto& l : lines)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace bv
