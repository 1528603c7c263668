// The system's fonts through fontconfig (the desktop; the browser has no
// font files of its own to offer).
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cstdlib>
#include <memory>

#include "posix/PosixSystem.h"

namespace bv {

namespace {

// The file of the best match for family and weight in config, when that match
// really is of the family: fontconfig always answers with some font, and a
// stand-in of another family would not have the metrics labels are laid out for.
std::string matchFont(FcConfig* config, const std::string& family, bool bold) {
    if (!config) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return {};
    std::string file;
    bool sameFamily = false;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0) sameFamily = true;
    int weight = FC_WEIGHT_REGULAR, index = 0;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // Labels open the first face of a file; the weight must be the one asked for.
    const bool rightWeight = bold ? weight >= FC_WEIGHT_DEMIBOLD : weight < FC_WEIGHT_DEMIBOLD;
    FcChar8* path = nullptr;
    if (sameFamily && rightWeight && index == 0 && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
    return file;
}

struct ConfigDeleter {
    void operator()(FcConfig* c) const {
        if (c) FcConfigDestroy(c);
    }
};

}  // namespace

SystemFontLookup fontconfigLookup() {
    return [](const std::string& family, bool bold) {
        // Read once per process: the fonts of the system do not change under a
        // game. At exit fontconfig frees it and the caches it keeps on the side.
        static FcConfig* const config = [] {
            FcConfig* c = FcInitLoadConfigAndFonts();
            std::atexit([] {
                if (config) FcConfigDestroy(config);
                FcFini();
            });
            return c;
        }();
        return matchFont(config, family, bold);
    };
}

SystemFontLookup fontconfigLookup(const std::string& configFile) {
    std::shared_ptr<FcConfig> config(FcConfigCreate(), ConfigDeleter{});
    if (!config || !FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config.get()))
        config.reset();
    return [config](const std::string& family, bool bold) { return matchFont(config.get(), family, bold); };
}

}  // namespace bv
