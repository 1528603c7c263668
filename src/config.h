#pragma once
// Settings fixed at build time: the screen, diagnostics, store links and the
// package name. Values come from CMake cache variables (cmake/Config.cmake).
#include <array>
#include <string>

#include "platform/Geometry.h"

namespace bv {

struct StoreLinks {
    std::string thisGame;   // this game's store page
    std::string moreGames;  // the maker's page of games
    // Store pages of the five sister games, in the order KA, MU, PE, RO, NE.
    std::array<std::string, 5> sisterGames;
};

struct PromotionServer {
    std::string primaryAddress;  // numeric IP address
    std::string fallbackHost;    // host name
    std::string signingText;     // 41 printable ASCII characters; never logged
};

struct Config {
    std::string orientation = "portrait";
    Size designResolution{640, 1136};  // replaced once at start-up
    int diagnosticLevel = 0;
    bool showFrameRate = false;
    bool periodicMemoryReport = false;
    StoreLinks links;
    std::string packageName;
    std::string version;  // the project version, "1.0.0"
    PromotionServer promotion;
};

Config loadConfig();

}  // namespace bv
