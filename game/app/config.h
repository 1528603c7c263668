#pragma once
// Settings fixed at build time: store links, the promotion server, the
// package name and the version. Values come from CMake cache variables
// (cmake/Config.cmake).
#include <array>
#include <string>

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
    StoreLinks links;
    std::string packageName;
    std::string version;  // the project version, "1.0.0"
    PromotionServer promotion;
};

Config loadConfig();

// The project version alone, for --version.
std::string gameVersion();

}  // namespace bv
