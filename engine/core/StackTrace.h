#pragma once
// The call stack for error reports, one frame per line. Each backend has its
// own source: Boost.Stacktrace on the desktop, the browser's own stack on the
// web.
#include <string>

namespace bv {

// The stack from the caller of GameError's constructor outwards; skip leaves
// out that many more frames above it.
std::string captureStack(int skip);

}  // namespace bv
