#pragma once
// The small pieces of the replay file's text that its reader and its writer
// share: the names of the target platforms and touch phases, exact reals,
// 64-bit hex, and splitting a line into its words.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bv/replay/Replay.h"

namespace bv::replaytext {

inline const char* targetName(TargetPlatform t) {
    switch (t) {
        case TargetPlatform::Android:
            return "android";
        case TargetPlatform::IPhone:
            return "iphone";
        case TargetPlatform::IPad:
            return "ipad";
        case TargetPlatform::Other:
            break;
    }
    return "other";
}

inline std::optional<TargetPlatform> targetFromName(std::string_view s) {
    if (s == "android") return TargetPlatform::Android;
    if (s == "iphone") return TargetPlatform::IPhone;
    if (s == "ipad") return TargetPlatform::IPad;
    if (s == "other") return TargetPlatform::Other;
    return std::nullopt;
}

inline char phaseLetter(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began:
            return 'b';
        case TouchPhase::Moved:
            return 'm';
        case TouchPhase::Ended:
            return 'e';
        case TouchPhase::Cancelled:
            break;
    }
    return 'c';
}

inline std::optional<TouchPhase> phaseFromLetter(std::string_view s) {
    if (s == "b") return TouchPhase::Began;
    if (s == "m") return TouchPhase::Moved;
    if (s == "e") return TouchPhase::Ended;
    if (s == "c") return TouchPhase::Cancelled;
    return std::nullopt;
}

// The shortest text that reads back as exactly the same double.
inline std::string exactReal(double v) {
    char buf[64];
    if (std::fabs(v) < 1e9) {
        for (int decimals = 0; decimals <= 17; ++decimals) {
            std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
            if (std::strtod(buf, nullptr) == v) return buf;
        }
    }
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

inline std::string hex64(uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

using Words = std::vector<std::string_view>;

inline Words words(std::string_view line) {
    Words out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// A whole word as a number of T: false when it is not one or does not fit.
template <class T>
bool number(std::string_view s, T& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// A number of T within [lo, hi].
template <class T>
bool numberIn(std::string_view s, T& out, T lo, T hi) {
    return number(s, out) && out >= lo && out <= hi;
}

inline bool hexNumber(std::string_view s, uint64_t& out) {
    if (s.size() != 16) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out, 16);
    return ec == std::errc() && p == end;
}

inline bool real(std::string_view s, double& out) {
    if (s.empty() || s.size() > 40) return false;
    char buf[48];
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = '\0';
    char* end = nullptr;
    out = std::strtod(buf, &end);
    return end == buf + s.size() && std::isfinite(out);
}

}  // namespace bv::replaytext
