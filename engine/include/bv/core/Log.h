#pragma once
// The game's log: plain, info and error lines and dumps of a value. The
// desktop writes it to stderr; tests capture it.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

// Text from outside the program (server answers, links, names in them),
// made fit for one log line: at most kLogTextMaxChars characters are kept,
// with the whole length in bytes noted after a cut; control characters
// (newline included), backslashes and bytes that are not UTF-8 are written
// as escapes, so no such text can start or fake a line of its own.
constexpr size_t kLogTextMaxChars = 256;
std::string logSafe(std::string_view text);

enum class LogLevel { Plain, Info, Error };

class Log {
public:
    virtual ~Log() = default;
    void plain(const std::string& line) { write(LogLevel::Plain, line); }
    void info(const std::string& line) { write(LogLevel::Info, line); }
    void error(const std::string& line) { write(LogLevel::Error, line); }
    // A value dumped as indented text (JSON, for structured values).
    void dump(const std::string& label, const std::string& valueText);
    virtual void write(LogLevel level, const std::string& line) = 0;
};

class StderrLog : public Log {
public:
    void write(LogLevel level, const std::string& line) override;
};

// Keeps every line (and can echo to stderr for debugging a test).
class CaptureLog : public Log {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    void write(LogLevel level, const std::string& line) override;
    std::vector<Line> lines;
    bool echo = false;
    // All lines joined by "\n".
    std::string text() const;
    bool contains(const std::string& fragment) const;
    size_t count(const std::string& fragment) const;
};

}  // namespace bv
