/*
 * Finds the folder that contains res, first relative to the executable and then from a fallback,
 * and returns it with a trailing slash.
 */
#include "platform/Resources.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace bv {

std::string resourceRoot() {
    std::error_code ec;
    char buf[4096];
    // readlink adds no terminator, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n > 0) {
        buf[n] = 0;
        const fs::path exeDir = fs::path(buf).parent_path();
        for (const fs::path& candidate : {exeDir / "res", exeDir / ".." / "share" / "bv" / "res"})
            if (fs::is_directory(candidate, ec)) return fs::canonical(candidate.parent_path(), ec).string() + "/";
    }
#ifdef BV_SOURCE_RESOURCE_DIR
    return fs::path(BV_SOURCE_RESOURCE_DIR).parent_path().string() + "/";
#else
    return "./";
#endif
}

}  // namespace bv
