/*
 * Keeps changes to settings as operations, key by key, until they are replayed on a store. Each
 * setter builds one change and hands it to SettingChanges::add, which merges it into the key's
 * list where the outcome stays the same whatever value is stored. Replaying goes through each list
 * in order, and appending sends another object's changes through the same merging.
 */
#include "bv/storage/PendingChanges.h"

#include <algorithm>
#include <limits>

#include "bv/storage/SettingsStore.h"

namespace bv {

namespace {

int64_t addSaturating(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // Only operands of one sign can overflow, so b's sign tells which end was passed.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Whether two increments in a row come to the same as their sum added once,
// whatever they are added to: of one sign, with a sum in range. (+5 then -5
// near the top of the range is not 0: the first one stops at the end.)
bool foldsInto(const SettingChange& last, const SettingChange& next, int64_t* sum) {
    if (last.kind != SettingChange::Add || next.kind != SettingChange::Add) return false;
    if ((last.n < 0) != (next.n < 0)) return false;
    return !__builtin_add_overflow(last.n, next.n, sum);
}

}  // namespace

std::optional<int64_t> integerAfter(const SettingChange& c, std::optional<int64_t> stored) {
    switch (c.kind) {
        case SettingChange::SetInt:
            return c.n;
        case SettingChange::SetText:
            return std::nullopt;
        case SettingChange::Add:
            // The default counts only without a stored integer: adding 2 with default 10 gives 12
            // on nothing, 5 on a stored 3.
            return addSaturating(stored ? *stored : c.def, c.n);
        case SettingChange::AtLeast:
            return stored ? std::max(*stored, c.n) : c.n;
    }
    return std::nullopt;
}

void SettingChanges::add(SettingChange c) {
    int64_t sum = 0;
    if (c.isSet()) {
        // A set makes the key's earlier changes irrelevant.
        list_.assign(1, std::move(c));
    } else if (absolute()) {
        // The value is known here, so the change is worked out at once: set 5, then add 3, becomes
        // set 8. A text counts as no integer, so an increment starts from its own default.
        SettingChange& set = list_.front();
        const std::optional<int64_t> before =
            set.kind == SettingChange::SetInt ? std::optional<int64_t>(set.n) : std::nullopt;
        set.kind = SettingChange::SetInt;
        set.n = *integerAfter(c, before);
        set.text.clear();
    } else if (!list_.empty() && foldsInto(list_.back(), c, &sum)) {
        // The first increment's default stands: the second one starts from
        // an integer either way.
        list_.back().n = sum;
    } else if (!list_.empty() && list_.back().kind == SettingChange::AtLeast && c.kind == SettingChange::AtLeast) {
        // Raises to 3 and then 7 equal one raise to 7.
        list_.back().n = std::max(list_.back().n, c.n);
    } else {
        // Order matters between kinds: on a stored 0, add 5 then at least 3 gives 5, the reverse
        // 8.
        list_.push_back(std::move(c));
    }
}

void PendingChanges::setInt(const std::string& key, int64_t value) {
    SettingChange c;
    c.n = value;
    byKey_[key].add(std::move(c));
}

void PendingChanges::setText(const std::string& key, const std::string& value) {
    SettingChange c;
    c.kind = SettingChange::SetText;
    c.text = value;
    byKey_[key].add(std::move(c));
}

void PendingChanges::add(const std::string& key, int64_t n, int64_t def) {
    SettingChange c;
    c.kind = SettingChange::Add;
    c.n = n;
    c.def = def;
    byKey_[key].add(std::move(c));
}

void PendingChanges::atLeast(const std::string& key, int64_t value) {
    SettingChange c;
    c.kind = SettingChange::AtLeast;
    c.n = value;
    byKey_[key].add(std::move(c));
}

void PendingChanges::applyTo(SettingsStore& store) const {
    for (const auto& [key, changes] : byKey_) {
        for (const SettingChange& c : changes.list()) {
            switch (c.kind) {
                case SettingChange::SetInt:
                    store.setInt(key, c.n);
                    break;
                case SettingChange::SetText:
                    store.setString(key, c.text);
                    break;
                case SettingChange::Add:
                    store.addInt(key, c.n, c.def);
                    break;
                case SettingChange::AtLeast:
                    store.setIntMax(key, c.n);
                    break;
            }
        }
    }
}

// Newer changes act as if made here after the existing ones.
void PendingChanges::append(const PendingChanges& newer) {
    for (const auto& [key, changes] : newer.byKey_)
        for (const SettingChange& c : changes.list()) byKey_[key].add(c);
}

}  // namespace bv
