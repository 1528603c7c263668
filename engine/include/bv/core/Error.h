#pragma once
// Failures raised in game logic carry the call stack where they were raised.
// Every handler boundary (touch, timer, action callback, frame update, network
// completion) runs its handler through guarded(), which writes the error report
// and lets the game go on.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bv {

class Log;

class GameError : public std::runtime_error {
public:
    // skipFrames: helper frames above the raising function to leave out.
    explicit GameError(const std::string& what, int skipFrames = 0);
    // The stack from the raising function outwards, one frame per line.
    const std::string& stack() const { return stack_; }

private:
    std::string stack_;
};

[[noreturn]] void raiseError(const std::string& message);

// The report goes to this log once installed (start-up installs it first).
void installErrorReport(Log* log);

// Writes the report for a caught failure: a line of 40 '-', "ERROR: " and the
// text, an empty line, the stack, and a closing line of 40 '-'.
void reportError(const std::string& message, const std::string& stack);

// Lines the report adds after the stack, before its closing line (the game
// names the replay of the run there); none when unset. It runs inside the
// report: a failure it raises is dropped.
void setErrorReportAppendix(std::function<std::vector<std::string>()> appendix);

// Runs fn; a failure it raises ends it and is reported. Returns false then.
template <class F>
bool guarded(F&& fn) {
    try {
        fn();
        return true;
    } catch (const GameError& e) {
        reportError(e.what(), e.stack());
    } catch (const std::exception& e) {
        reportError(e.what(), "");
    }
    return false;
}

}  // namespace bv
