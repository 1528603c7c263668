#pragma once
// System-font lookup for labels. Engine-internal.
#include <map>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace bv {

class FileSystem;
class Log;

class FontCache {
public:
    FontCache(FileSystem& files, Log& log);
    ~FontCache();
    // The font file for a font name and a text: "Arial-BoldMT" is Liberation
    // Sans Bold, "Arial" (and every other name) Liberation Sans Regular; text
    // with CJK characters takes a CJK font.
    std::string fileFor(const std::string& fontName, const std::string& text);
    TTF_Font* font(const std::string& file, int pointSize);
    // Logs once per font when the text has characters the font lacks.
    void checkCoverage(TTF_Font* f, const std::string& file, const std::string& text);

private:
    FileSystem& files_;
    Log& log_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::map<std::string, bool> warned_;
    std::string cjk_;
};

// Decodes UTF-8 (invalid bytes become U+FFFD).
std::u32string decodeUtf8(const std::string& s);

}  // namespace bv
