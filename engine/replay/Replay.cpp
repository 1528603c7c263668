#include "bv/replay/Replay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bv {

// ---- checksums --------------------------------------------------------------

void StateHash::bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        h_ ^= b[i];
        h_ *= 0x100000001b3ull;
    }
}

void StateHash::add(double v) {
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    add(bits);
}

void StateHash::add(int64_t v) { add(static_cast<uint64_t>(v)); }

void StateHash::add(uint64_t v) {
    // Little-endian byte order whatever the machine's.
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    bytes(b, sizeof b);
}

void StateHash::add(std::string_view text) {
    add(static_cast<uint64_t>(text.size()));
    bytes(text.data(), text.size());
}

// ---- small pieces ------------------------------------------------------------

double Replay::seconds() const {
    uint64_t us = 0;
    for (uint32_t f : frameMicros) us += f;
    return static_cast<double>(us) / 1e6;
}

uint32_t dtToMicros(double dt) {
    if (!(dt > 0)) return 0;
    const double us = std::round(dt * 1e6);
    return us >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(us);
}

double microsToDt(uint32_t micros) { return static_cast<double>(micros) / 1e6; }

std::string escapeReplayText(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "=";
    out.reserve(text.size() + 1);
    for (unsigned char c : text) {
        if (c > ' ' && c < 0x7f && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> unescapeReplayText(std::string_view field) {
    if (field.empty() || field.front() != '=') return std::nullopt;
    std::string out;
    out.reserve(field.size());
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 1; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 2 >= field.size()) return std::nullopt;
        const int hi = digit(field[i + 1]), lo = digit(field[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

}  // namespace bv
