#include "bv/core/Log.h"

#include <cstdint>
#include <cstdio>

namespace bv {

namespace {

// The length of the well-formed UTF-8 sequence at the start of s (1 to 4),
// or 0 when its first byte does not start one: overlong forms, surrogates
// and values past U+10FFFF are not well formed.
size_t utf8Sequence(std::string_view s, uint32_t& cp) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    size_t n;
    uint32_t min;
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2, cp = c & 0x1f, min = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3, cp = c & 0x0f, min = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xc0) != 0x80) return 0;
        cp = cp << 6 | (b(i) & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return n;
}

void appendHex(std::string& out, const char* prefix, unsigned v, int digits) {
    static const char* hex = "0123456789abcdef";
    out += prefix;
    for (int i = digits - 1; i >= 0; --i) out += hex[(v >> (4 * i)) & 15];
}

}  // namespace

std::string logSafe(std::string_view text) {
    std::string out;
    size_t pos = 0, chars = 0;
    while (pos < text.size() && chars < kLogTextMaxChars) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        ++chars;
        if (c < 0x80) {
            ++pos;
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\\')
                out += "\\\\";
            else if (c < 0x20 || c == 0x7f)
                appendHex(out, "\\x", c, 2);
            else
                out += static_cast<char>(c);
            continue;
        }
        uint32_t cp = 0;
        const size_t n = utf8Sequence(text.substr(pos), cp);
        if (n == 0) {
            appendHex(out, "\\x", c, 2);
            ++pos;
        } else if (cp < 0xa0) {
            appendHex(out, "\\u", cp, 4);  // C1 control characters
            pos += n;
        } else {
            out.append(text.substr(pos, n));
            pos += n;
        }
    }
    if (pos < text.size()) out += "... (cut, " + std::to_string(text.size()) + " bytes in all)";
    return out;
}

void Log::dump(const std::string& label, const std::string& valueText) {
    write(LogLevel::Plain, "- \"" + label + "\" = " + valueText);
}

void StderrLog::write(LogLevel level, const std::string& line) {
    const char* prefix = level == LogLevel::Info ? "[INFO] " : level == LogLevel::Error ? "[ERR] " : "";
    std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
    std::fflush(stderr);
}

void CaptureLog::write(LogLevel level, const std::string& line) {
    lines.push_back({level, line});
    if (echo) std::fprintf(stderr, "%s\n", line.c_str());
}

std::string CaptureLog::text() const {
    std::string out;
    for (const auto& l : lines) {
        out += l.text;
        out += '\n';
    }
    return out;
}

bool CaptureLog::contains(const std::string& fragment) const { return count(fragment) > 0; }

size_t CaptureLog::count(const std::string& fragment) const {
    size_t n = 0;
    for (const auto& l : lines)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace bv
