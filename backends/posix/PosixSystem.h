#pragma once
// What a POSIX desktop gives the engine beneath its window (bv/core/Backend.h):
// stack traces through Boost.Stacktrace and the system's fonts through
// fontconfig.
#include <string>

#include "bv/core/Backend.h"

namespace bv {

SystemServices posixSystem();

// The stack from the caller of GameError's constructor outwards (a
// StackCapture).
std::string boostStack(int skip);

// Fontconfig with the configuration it reads by default ($FONTCONFIG_FILE,
// else the system's), read once per process.
SystemFontLookup fontconfigLookup();
// Fontconfig with a configuration of its own, read from this file.
SystemFontLookup fontconfigLookup(const std::string& configFile);

}  // namespace bv
