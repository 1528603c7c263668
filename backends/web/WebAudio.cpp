#include "web/WebAudio.h"

#include <emscripten.h>

namespace bv {

namespace {
// clang-format off
EM_JS(void, js_play_sound, (const char* path), { Module.bvPlaySound(UTF8ToString(path)); });
// clang-format on
}  // namespace

void WebAudio::playEffect(const std::string& file) {
    auto it = paths_.find(file);
    if (it == paths_.end()) {
        const std::string path = files_.fullPathForFilename(file);
        if (path.empty()) log_.error("audio: cannot load " + file + " (not found)");
        it = paths_.emplace(file, path).first;
    }
    if (!it->second.empty()) js_play_sound(it->second.c_str());
}

}  // namespace bv
