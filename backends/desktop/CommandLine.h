#pragma once
// The desktop program's command line.
#include <optional>
#include <string>
#include <vector>

#include "desktop/RendererChoice.h"

namespace bv {

struct CommandLine {
    enum class Action { Play, Help, Version, Refuse };
    Action action = Action::Play;
    // From --renderer=MODE; Auto when not given.
    RendererMode renderer = RendererMode::Auto;
    // From --pacing=display|fixed; unset when not given.
    std::optional<FramePacing> pacing;
    // Why the command line was refused (Action::Refuse), with what was given
    // escaped as log lines escape it.
    std::string problem;
    // --record FILE: the run's replay is written to FILE at the end.
    std::string recordPath;
    // --replay FILE: plays FILE in the window instead of a new run.
    std::string replayPath;
};

// args without the program name. --help and --version win over whatever
// else is given, unless something before them was refused already.
CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace bv
