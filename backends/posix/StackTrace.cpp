#include <boost/stacktrace.hpp>
#include <sstream>

#include "posix/PosixSystem.h"

namespace bv {

[[gnu::noinline]] std::string boostStack(int skip) {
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

SystemServices posixSystem() {
    SystemServices s;
    s.captureStack = boostStack;
    s.systemFonts = fontconfigLookup();
    return s;
}

}  // namespace bv
