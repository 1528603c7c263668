#include "bv/core/Backend.h"

namespace bv {

namespace {
SystemServices& system() {
    static SystemServices s;
    return s;
}
}  // namespace

void installSystem(SystemServices s) { system() = std::move(s); }

const SystemServices& installedSystem() { return system(); }

}  // namespace bv
