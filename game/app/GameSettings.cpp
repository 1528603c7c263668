/*
 * Turns each typed key into a call on the SettingsStore, with the key's type selecting the
 * overload, so that a WriteOnlyBoolKey can be set but an attempt to read one does not compile.
 */
#include "app/GameSettings.h"

#include "bv/storage/SettingsStore.h"

namespace bv {

int64_t GameSettings::get(IntKey k) const { return store_.getInt(k.name, k.def); }
bool GameSettings::get(BoolKey k) const { return store_.getBool(k.name, k.def); }
std::string GameSettings::get(TextKey k) const { return store_.getString(k.name, k.def); }
void GameSettings::set(IntKey k, int64_t v) { store_.setInt(k.name, v); }
void GameSettings::set(BoolKey k, bool v) { store_.setBool(k.name, v); }
void GameSettings::set(TextKey k, const std::string& v) { store_.setString(k.name, v); }
void GameSettings::set(WriteOnlyBoolKey k, bool v) { store_.setBool(k.name, v); }
// The default goes along as well as the name, unlike in set() and setAtLeast(), which pass no
// default.
int64_t GameSettings::add(IntKey k, int64_t n) { return store_.addInt(k.name, n, k.def); }
void GameSettings::setAtLeast(IntKey k, int64_t v) { store_.setIntMax(k.name, v); }
bool GameSettings::knows(TextKey k) const { return store_.knows(k.name); }
bool GameSettings::knows(BoolKey k) const { return store_.knows(k.name); }
bool GameSettings::knows(IntKey k) const { return store_.knows(k.name); }

}  // namespace bv
