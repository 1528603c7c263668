#include "render/Fonts.h"

#include <SDL_ttf.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "bv/core/Log.h"
#include "bv/storage/FileSystem.h"

namespace bv {

std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool bad = false;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) bad = true;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(bad ? 0xFFFD : cp);
        i += bad ? 1 : len;
    }
    return out;
}

namespace {
bool hasCjk(const std::string& text) {
    for (char32_t c : decodeUtf8(text))
        if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
    return false;
}
}  // namespace

// ---- the label fonts ----------------------------------------------------------

FontCache::FontCache(FileSystem& files, Log& log, SystemFontLookup systemFonts)
    : files_(files), log_(log), systemFonts_(std::move(systemFonts)) {
    if (!TTF_WasInit()) TTF_Init();
}

FontCache::~FontCache() {
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
}

const std::string& FontCache::face(Face f) {
    if (!faces_[f]) {
        static const struct {
            const char* family;
            bool bold;
            const char* bundled;
        } kFaces[FaceCount] = {{"Liberation Sans", false, "fonts/LiberationSans-Regular.ttf"},
                               {"Liberation Sans", true, "fonts/LiberationSans-Bold.ttf"},
                               {"WenQuanYi Micro Hei", false, "fonts/wqy-microhei.ttc"}};
        std::string file = systemFonts_ ? systemFonts_(kFaces[f].family, kFaces[f].bold) : std::string();
        if (file.empty()) file = files_.fullPathForFilename(kFaces[f].bundled);
        faces_[f] = file;
    }
    return *faces_[f];
}

std::string FontCache::fileFor(const std::string& fontName, const std::string& text) {
    if (hasCjk(text) && !face(Cjk).empty()) return face(Cjk);
    const bool bold = fontName.find("Bold") != std::string::npos;
    const std::string& file = face(bold ? Bold : Regular);
    if (file.empty() && !warnedMissing_) {
        warnedMissing_ = true;
        log_.error(
            "font: no font for labels: the system has no \"Liberation Sans\" and the resources have no "
            "fonts folder (" +
            files_.resourceRoot() + "res/fonts/); text is not drawn");
    }
    return file;
}

TTF_Font* FontCache::font(const std::string& file, int pointSize) {
    if (file.empty()) return nullptr;
    auto key = std::make_pair(file, pointSize);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(file.c_str(), pointSize);
    if (!f && !warned_[file]) {
        warned_[file] = true;
        log_.error("font: cannot open " + file + ": " + TTF_GetError());
    }
    fonts_[key] = f;
    return f;
}

void FontCache::checkCoverage(TTF_Font* f, const std::string& file, const std::string& text) {
    if (!f || warned_[file + "#glyphs"]) return;
    for (char32_t c : decodeUtf8(text)) {
        if (c < 0x20) continue;
        if (!TTF_GlyphIsProvided32(f, static_cast<Uint32>(c))) {
            warned_[file + "#glyphs"] = true;
            log_.error("font: " + file + " has no glyph for U+" + std::to_string(static_cast<unsigned>(c)) + " in \"" +
                       text + "\"");
            return;
        }
    }
}

}  // namespace bv
