#include "headless/HostSystem.h"

#ifdef __EMSCRIPTEN__
#include "web/Web.h"
#else
#include "posix/PosixSystem.h"
#endif

namespace bv {

SystemServices hostSystem() {
#ifdef __EMSCRIPTEN__
    return webSystem();
#else
    return posixSystem();
#endif
}

}  // namespace bv
