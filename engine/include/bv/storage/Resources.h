#pragma once
#include <string>

namespace bv {
// The folder that holds res/: next to the installed executable when present
// (share/bv), else the source tree's, fixed at build time.
std::string resourceRoot();
}  // namespace bv
