#include "desktop/CommandLine.h"

#include "bv/core/Log.h"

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
