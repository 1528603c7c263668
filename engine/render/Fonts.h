#pragma once
// System-font lookup for labels. Engine-internal.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "bv/core/Backend.h"

typedef struct _TTF_Font TTF_Font;

namespace bv {

class FileSystem;
class Log;

class FontCache {
public:
    // systemFonts: the backend's lookup (bv/core/Backend.h); empty, the
    // packaged fonts only.
    FontCache(FileSystem& files, Log& log, SystemFontLookup systemFonts);
    ~FontCache();
    // The font file for a font name and a text: "Arial-BoldMT" is Liberation
    // Sans Bold, "Arial" (and every other name) Liberation Sans Regular; text
    // with CJK characters takes WenQuanYi Micro Hei. Each is the system's
    // copy when the system has one, else the copy in the fonts folder of the
    // resources. Empty when neither exists (logged once).
    std::string fileFor(const std::string& fontName, const std::string& text);
    TTF_Font* font(const std::string& file, int pointSize);
    // Logs once per font when the text has characters the font lacks.
    void checkCoverage(TTF_Font* f, const std::string& file, const std::string& text);

private:
    enum Face { Regular, Bold, Cjk, FaceCount };
    const std::string& face(Face f);

    FileSystem& files_;
    Log& log_;
    SystemFontLookup systemFonts_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::map<std::string, bool> warned_;
    std::optional<std::string> faces_[FaceCount];
    bool warnedMissing_ = false;
};

// Decodes UTF-8 (invalid bytes become U+FFFD).
std::u32string decodeUtf8(const std::string& s);

}  // namespace bv
