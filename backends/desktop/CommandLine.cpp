#include "desktop/CommandLine.h"

#include "bv/core/Log.h"
#include "desktop/FrameSchedule.h"

namespace bv {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine out;
    auto refuse = [&](const std::string& why) {
        out.action = CommandLine::Action::Refuse;
        out.problem = why;
        return out;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out.action = CommandLine::Action::Help;
            return out;
        }
        if (a == "--version") {
            out.action = CommandLine::Action::Version;
            return out;
        }
        if (a == "--record" || a == "--replay" || a.rfind("--record=", 0) == 0 || a.rfind("--replay=", 0) == 0) {
            const std::string name = a.substr(0, 8);
            std::string file;
            if (a.size() > 8) {
                file = a.substr(9);
            } else {
                if (i + 1 >= args.size()) return refuse("option '" + name + "' needs a file");
                file = args[++i];
            }
            if (file.empty()) return refuse("option '" + name + "' needs a file");
            (name == "--record" ? out.recordPath : out.replayPath) = file;
            if (!out.recordPath.empty() && !out.replayPath.empty())
                return refuse("--record and --replay cannot be given together");
            continue;
        }
        if (a.rfind("--pacing=", 0) == 0 || a == "--pacing") {
            std::string value;
            if (a.size() > 8) {
                value = a.substr(9);
            } else {
                if (i + 1 >= args.size()) return refuse("option '--pacing' needs a value");
                value = args[++i];
            }
            FramePacing pacing = FramePacing::Display;
            if (!parseFramePacing(value, pacing))
                return refuse("unknown pacing '" + logSafe(value) + "' (it is display or fixed)");
            out.pacing = pacing;
            continue;
        }
        std::string value;
        if (a.rfind("--renderer=", 0) == 0) {
            value = a.substr(11);
        } else if (a == "--renderer") {
            if (i + 1 >= args.size()) return refuse("option '--renderer' needs a value");
            value = args[++i];
        } else {
            return refuse((a.rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") + logSafe(a) + "'");
        }
        if (!parseRendererMode(value, out.renderer))
            return refuse("unknown renderer '" + logSafe(value) + "' (it is auto, software or accelerated)");
    }
    return out;
}

}  // namespace bv
