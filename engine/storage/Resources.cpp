#include "bv/storage/Resources.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace bv {

namespace {
#ifndef BV_RESOURCE_DIR_FROM_BINARY
#define BV_RESOURCE_DIR_FROM_BINARY "../share/bv"
#endif

#ifdef BV_SOURCE_RESOURCE_DIR
// True when dir is the build directory or inside it.
bool inBuildTree([[maybe_unused]] const fs::path& dir) {
#ifdef BV_BUILD_DIR
    std::error_code ec;
    const fs::path build = fs::weakly_canonical(BV_BUILD_DIR, ec);
    const fs::path here = fs::weakly_canonical(dir, ec);
    const auto [b, h] = std::mismatch(build.begin(), build.end(), here.begin(), here.end());
    return b == build.end();
#else
    return true;
#endif
}
#endif
}  // namespace

std::string resourceRoot() {
    std::error_code ec;
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    fs::path exeDir;
    if (n > 0) {
        buf[n] = 0;
        exeDir = fs::path(buf).parent_path();
        // Next to the binary (a build tree), or where the installation put them.
        for (const fs::path& candidate : {exeDir / "res", exeDir / BV_RESOURCE_DIR_FROM_BINARY / "res"})
            if (fs::is_directory(candidate, ec)) return fs::canonical(candidate.parent_path(), ec).string() + "/";
    }
#ifdef BV_SOURCE_RESOURCE_DIR
    // Programs of the build tree (tests, benchmarks, the game before it is
    // installed) read the resources from the source tree; an installed copy
    // never does.
    if (exeDir.empty() || inBuildTree(exeDir)) return fs::path(BV_SOURCE_RESOURCE_DIR).parent_path().string() + "/";
#endif
    return "./";
}

}  // namespace bv
