// The browser offers no font files: labels use the packaged fonts.
#include "render/Fonts.h"

namespace bv {

SystemFontLookup systemFontLookup() {
    return [](const std::string&, bool) { return std::string(); };
}

}  // namespace bv
