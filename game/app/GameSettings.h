#pragma once
// The seven values the game keeps across launches: one place for their keys,
// types and defaults. Each screen that owns a key reads and writes it here.
#include <cstdint>
#include <limits>
#include <string>

namespace bv {

class SettingsStore;

struct IntKey {
    const char* name;
    int64_t def;
};
struct BoolKey {
    const char* name;
    bool def;
};
struct TextKey {
    const char* name;
    const char* def;
};
// A key that is written but never read back.
struct WriteOnlyBoolKey {
    const char* name;
};

namespace keys {
inline constexpr IntKey score{"score", 0};                           // best score so far
inline constexpr IntKey retryNum{"retryNum", 0};                     // game overs towards the next rating prompt
inline constexpr BoolKey isPingFen{"isPingFen", false};              // the player chose to rate the game
inline constexpr WriteOnlyBoolKey isPlayingMusic{"ISPLAYINGMUSIC"};  // the sound switch as last set
inline constexpr BoolKey firstPush{"firstPush", true};               // no title screen built yet on this install
inline constexpr TextKey curDate{"curDate", "{}"};                   // JSON of the last daily promotion reset
inline constexpr IntKey curImgId{"curImgId", -1};                    // promotion rotation counter
}  // namespace keys

// A stored integer may hold anything another program put there: arithmetic
// on one stops at the ends of the range instead of overflowing.
inline int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

class GameSettings {
public:
    explicit GameSettings(SettingsStore& store) : store_(store) {}
    int64_t get(IntKey k) const;
    bool get(BoolKey k) const;
    std::string get(TextKey k) const;
    void set(IntKey k, int64_t v);
    void set(BoolKey k, bool v);
    void set(TextKey k, const std::string& v);
    void set(WriteOnlyBoolKey k, bool v);
    // Counts n more under k and returns the new count (see
    // SettingsStore::addInt: kept as an increment until it is saved).
    int64_t add(IntKey k, int64_t n);
    // Stores v under k unless a larger value is stored already.
    void setAtLeast(IntKey k, int64_t v);
    // Whether the value read under k is what the file holds, rather than a
    // default standing in for it while the file cannot be read.
    bool knows(TextKey k) const;
    bool knows(BoolKey k) const;
    bool knows(IntKey k) const;

private:
    SettingsStore& store_;
};

}  // namespace bv
