#include "desktop/DataDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace bv {

namespace fs = std::filesystem;

namespace {
std::string withSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

// Empty when dir is (now) a writable directory, else why not.
std::string makeWritable(const std::string& dir, bool shared, unsigned uid) {
    std::error_code ec;
    if (shared) {
        // Only the last level is ours to make; its parent is the shared root.
        // Without its trailing slash, so that a link in its place is seen as one.
        std::string last = dir;
        while (last.size() > 1 && last.back() == '/') last.pop_back();
        if (mkdir(last.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
        struct stat st {};
        if (lstat(last.c_str(), &st) != 0) return std::strerror(errno);
        if (!S_ISDIR(st.st_mode)) return "not a directory";
        if (st.st_uid != uid) return "owned by another user";
        if (st.st_mode & (S_IWGRP | S_IWOTH)) return "writable by other users";
    } else {
        const fs::path p = fs::path(dir).lexically_normal();
        fs::create_directories(p.has_filename() ? p : p.parent_path(), ec);
        if (!fs::is_directory(dir)) return ec ? ec.message() : "not a directory";
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return "";
}
}  // namespace

std::vector<std::string> dataDirectoryCandidates(const char* xdgDataHome, const char* home, const char* tmpDir,
                                                 unsigned uid) {
    std::vector<std::string> out;
    if (xdgDataHome && xdgDataHome[0] == '/') out.push_back(withSlash(xdgDataHome) + "bv/");
    if (home && home[0] == '/') {
        const std::string dflt = withSlash(home) + ".local/share/bv/";
        if (out.empty() || out.front() != dflt) out.push_back(dflt);
    }
    const std::string tmp = tmpDir && tmpDir[0] == '/' ? tmpDir : "/tmp";
    out.push_back(withSlash(tmp) + "bv-" + std::to_string(uid) + "/");
    return out;
}

DataDirectory pickDataDirectory(const std::vector<std::string>& candidates, const std::string& sharedRoot,
                                unsigned uid) {
    DataDirectory out;
    const fs::path root = fs::path(withSlash(sharedRoot)).lexically_normal();
    for (const std::string& c : candidates) {
        // Directly in the shared root, like the temporary directory's bv-UID.
        const bool shared = (fs::path(withSlash(c)).lexically_normal().parent_path().parent_path() / "") == root;
        const std::string why = makeWritable(c, shared, uid);
        if (why.empty()) {
            out.path = withSlash(c);
            return out;
        }
        if (out.refused.empty()) out.refused = c + ": " + why;
    }
    return out;
}

}  // namespace bv
