/*
 * Finds, reads and writes files for the game and checks which links may be opened. Folders are
 * stored with a trailing slash so that lookups can simply append a name. A relative name is tried
 * in the search paths first, then in the resource root.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Services.h"

namespace fs = std::filesystem;

namespace bv {

bool isOpenableURL(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string s(scheme);
        if (url.size() > s.size() && url.compare(0, s.size(), s) == 0) {
            // No control characters or blanks: the link goes to the system as one argument.
            for (unsigned char c : url)
                if (c <= 0x20 || c == 0x7f) return false;
            return true;
        }
    }
    return false;
}

FileSystem::FileSystem(std::string resourceRoot, std::string writableDir)
    : root_(std::move(resourceRoot)), writableDir_(std::move(writableDir)) {
    if (!root_.empty() && root_.back() != '/') root_ += '/';
    if (!writableDir_.empty() && writableDir_.back() != '/') writableDir_ += '/';
    // With an error code a failed creation does not throw; it goes unreported here.
    std::error_code ec;
    if (!writableDir_.empty()) fs::create_directories(writableDir_, ec);
}

void FileSystem::addSearchPath(const std::string& folder) {
    std::string p = folder;
    if (!p.empty() && p.front() != '/') p = root_ + p;
    if (!p.empty() && p.back() != '/') p += '/';
    searchPaths_.push_back(p);
}

std::string FileSystem::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    std::error_code ec;
    // An absolute name skips the search paths and is answered only if it is a regular file.
    if (name.front() == '/') return fs::is_regular_file(name, ec) ? name : std::string();
    // Paths are tried in the order they were added, and the first match hides later ones.
    for (const auto& dir : searchPaths_) {
        std::string candidate = dir + name;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    std::string direct = root_ + name;
    if (fs::is_regular_file(direct, ec)) return direct;
    return {};
}

bool FileSystem::isFileExist(const std::string& path) const {
    std::error_code ec;
    if (!path.empty() && path.front() == '/') return fs::is_regular_file(path, ec);
    return !fullPathForFilename(path).empty();
}

bool FileSystem::writeBytes(const std::string& fullPath, const void* data, size_t size) const {
    // Truncation happens on opening, so the old content is lost even if the write then fails.
    std::ofstream out(fullPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer; a full disk may show only now, so the state is read afterwards.
    out.close();
    return static_cast<bool>(out);
}

std::optional<std::string> FileSystem::readText(const std::string& fullPath) const {
    std::ifstream in(fullPath, std::ios::binary);
    // An unopenable file gives nullopt, an empty one an empty string.
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace bv
