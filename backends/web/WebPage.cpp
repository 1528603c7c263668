// The calls from C++ into the page's script (pre.js defines the Module.bv*
// helpers they use).
#include <emscripten.h>

#include <cstdlib>

#include "web/Web.h"

namespace {

// The bodies are the page's script, not C++: clang-format would break them.
// clang-format off
EM_JS(void, js_console, (int isError, const char* line), {
    const text = UTF8ToString(line);
    if (isError) console.error(text); else console.log(text);
});

EM_JS(int, js_open_tab, (const char* url), {
    Module.bvOpenTab(UTF8ToString(url));
    return 1;
});

EM_JS(int, js_share, (const char* path, int score), { return Module.bvShare(UTF8ToString(path), score); });

EM_JS(int, js_storage_persistent, (), { return Module.bvStorage === "persistent" ? 1 : 0; });

EM_JS(char*, js_storage_error, (), {
    const text = String(Module.bvStorageError || "no storage");
    return Module.bvNewString(text);
});

EM_JS(void, js_sync_storage, (), { Module.bvSyncStorage(); });

EM_JS(void, js_signal_ready, (), { Module.bvSignalReady(); });

EM_JS(void, js_watch_away, (), {
    Module.bvWasAway = null;
    Module.bvNoteAway();
});

EM_JS(char*, js_stack, (), {
    // Room for the glue frames between the module's own.
    const limit = Error.stackTraceLimit;
    Error.stackTraceLimit = 200;
    const text = String(new Error().stack || "");
    Error.stackTraceLimit = limit;
    return Module.bvNewString(text);
});

// clang-format on

}  // namespace

namespace bv {

void ConsoleLog::write(LogLevel level, const std::string& line) {
    const char* prefix = level == LogLevel::Info ? "[INFO] " : level == LogLevel::Error ? "[ERR] " : "";
    js_console(level == LogLevel::Error ? 1 : 0, (prefix + line).c_str());
}

bool webOpenInNewTab(const std::string& url) { return js_open_tab(url.c_str()) != 0; }

bool webShareSnapshot(const std::string& path, int score) { return js_share(path.c_str(), score) != 0; }

bool webStorageIsPersistent() { return js_storage_persistent() != 0; }

std::string webStorageError() { return takeScriptString(js_storage_error()); }

void webSyncStorage() { js_sync_storage(); }

void webSignalReady() { js_signal_ready(); }

void webWatchAway() { js_watch_away(); }

std::string takeScriptString(char* p) {
    std::string out = p ? p : "";
    std::free(p);
    return out;
}

// The browser's stack, one frame per line as "#i name (where)". Only the
// module's own frames are kept (the script's glue between them is left
// out), and the first two of
// those, this function and GameError's constructor, too: the first frame
// shown is the one that raised.
[[gnu::noinline]] std::string webStack(int skip) {
    const std::string raw = takeScriptString(js_stack());
    std::string out;
    int index = 0, seen = 0;
    const int drop = 2 + skip;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\n', start);
        if (end == std::string::npos) end = raw.size();
        std::string line = raw.substr(start, end - start);
        start = end + 1;
        const size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        line = line.substr(at);
        if (line.rfind("at ", 0) != 0 || line.find(".wasm:") == std::string::npos) continue;
        if (++seen <= drop) continue;
        out += '#' + std::to_string(index++) + ' ' + line.substr(3) + '\n';
        if (index == 64) break;
    }
    return out;
}

// The browser offers no font files: labels use the packaged fonts.
SystemServices webSystem() {
    SystemServices s;
    s.captureStack = webStack;
    return s;
}

}  // namespace bv
