#pragma once
// Changes to settings that are not where they must go yet (the file is
// locked; another tab of the page has not seen them), kept as what the game
// did rather than as the values it came to: a set, an increment, a raise to
// at least a value. Carried out later onto whatever is stored then, a
// count's increments add up and a best score stays the larger, whoever else
// wrote meanwhile.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bv {

class SettingsStore;

struct SettingChange {
    enum Kind { SetInt, SetText, Add, AtLeast } kind = SetInt;
    int64_t n = 0;     // SetInt: the value; Add: the increment; AtLeast: the value
    int64_t def = 0;   // Add: what the increment starts from when no integer is stored
    std::string text;  // SetText: the value
    bool isSet() const { return kind == SetInt || kind == SetText; }
};

// The integer a change leaves, on a stored integer (none: nothing, or no
// integer, is stored). Sums stop at the ends of the range. Empty for a text.
std::optional<int64_t> integerAfter(const SettingChange& c, std::optional<int64_t> stored);

// One key's changes, oldest first, folded as they come: everything after a
// set folds into it (its outcome is known), an increment after an increment
// of the same sign into one, a raise after a raise into one. So however many
// rounds a lock lasts, a key keeps one or two changes.
class SettingChanges {
public:
    void add(SettingChange c);
    // Whether the outcome does not depend on what is stored.
    bool absolute() const { return !list_.empty() && list_.front().isSet(); }
    const std::vector<SettingChange>& list() const { return list_; }
    bool empty() const { return list_.empty(); }

private:
    std::vector<SettingChange> list_;
};

// The changes to every key, for a store that carries them out elsewhere.
class PendingChanges {
public:
    void setInt(const std::string& key, int64_t value);
    void setText(const std::string& key, const std::string& value);
    void add(const std::string& key, int64_t n, int64_t def);
    void atLeast(const std::string& key, int64_t value);
    bool empty() const { return byKey_.empty(); }
    void clear() { byKey_.clear(); }
    // Each change carried out on the store by the call that made it: a set
    // as a set, an increment as addInt, a raise as setIntMax.
    void applyTo(SettingsStore& store) const;
    // Puts `newer` after these changes, key by key.
    void append(const PendingChanges& newer);
    const std::map<std::string, SettingChanges>& byKey() const { return byKey_; }

private:
    std::map<std::string, SettingChanges> byKey_;
};

}  // namespace bv
