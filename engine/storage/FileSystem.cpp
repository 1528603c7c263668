#include "bv/storage/FileSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bv/core/Device.h"
#include "bv/core/Log.h"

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
    if (name.front() == '/') return fs::is_regular_file(name, ec) ? name : std::string();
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

bool FileSystem::isNameInside(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    for (const auto& part : fs::path(name))
        if (part == ".." || part == ".") return false;
    return true;
}

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

std::string errnoText(const std::string& what) {
    const int code = errno;
    return what + ": " + std::generic_category().message(code);
}

// Opens the folder `name` inside the folder `parent` without following a
// symbolic link, creating it when it is missing.
Fd openFolderIn(int parent, const std::string& name, std::string* error) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = errnoText("cannot create the folder \"" + name + "\"");
            return Fd();
        }
        fd = ::openat(parent, name.c_str(), kFlags);
    }
    if (fd < 0) {
        // O_NOFOLLOW on a link gives ELOOP; a link to a folder with
        // O_DIRECTORY may give ENOTDIR as well.
        if (errno == ELOOP || errno == ENOTDIR)
            *error = "\"" + name + "\" is a symbolic link or not a folder; left alone";
        else
            *error = errnoText("cannot open the folder \"" + name + "\"");
    }
    return Fd(fd);
}

bool writeAll(int fd, const char* data, size_t size, std::string* error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            *error = errnoText("short write");
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::atomic<unsigned> g_tempCounter{0};

}  // namespace

std::string writeFileAtomically(const std::string& folder, const std::string& relative, const void* data, size_t size) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i <= relative.size(); ++i) {
        if (i == relative.size() || relative[i] == '/') {
            if (part == "..") return "the name climbs out of the folder";
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += relative[i];
        }
    }
    if (parts.empty()) return "no file name";
    const std::string name = parts.back();
    parts.pop_back();

    // The writable folder itself is taken as the platform gives it; nothing
    // below it is followed through a link.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return errnoText("cannot open the writable folder");
    std::string error;
    for (const auto& p : parts) {
        Fd next = openFolderIn(dir.get(), p, &error);
        if (next.get() < 0) return error;
        dir = std::move(next);
    }

    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return "\"" + name + "\" is a symbolic link; left alone";
        if (!S_ISREG(st.st_mode)) return "\"" + name + "\" is not a regular file";
    } else if (errno != ENOENT) {
        return errnoText("cannot look at \"" + name + "\"");
    }

    // The new content goes to a temporary file next to the old one and
    // replaces it in one rename, so a reader sees the old file or the whole
    // new one, never a part.
    const std::string temp =
        "." + name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter.fetch_add(1));
    Fd out(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) return errnoText("cannot create a temporary file");
    bool ok = writeAll(out.get(), static_cast<const char*>(data), size, &error);
    if (ok && ::fsync(out.get()) != 0) {
        error = errnoText("cannot flush");
        ok = false;
    }
    if (::close(out.release()) != 0 && ok) {
        error = errnoText("cannot close");
        ok = false;
    }
    if (ok && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
        error = errnoText("cannot rename the temporary file");
        ok = false;
    }
    if (!ok) {
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return error;
    }
    ::fsync(dir.get());  // the rename itself
    return {};
}

bool isTemporaryFileName(const std::string& fileName, long* pid) {
    static const std::string kPart = ".part-";
    const size_t at = fileName.rfind(kPart);
    // A dot, the name written (at least one character), ".part-", then two
    // numbers joined by '-'.
    if (fileName.size() < 2 || fileName[0] != '.' || at == std::string::npos || at < 2) return false;
    const std::string tail = fileName.substr(at + kPart.size());
    const size_t dash = tail.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == tail.size() || dash > 9) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (i != dash && (tail[i] < '0' || tail[i] > '9')) return false;
    if (pid) *pid = std::stol(tail.substr(0, dash));
    return true;
}

namespace {

// Whether the process that wrote a temporary file may still be writing it.
// In a browser there is one process, and what the page finds at its start was
// left by an earlier one.
bool writerMayBeRunning(long pid) {
#if defined(__EMSCRIPTEN__)
    (void)pid;
    return false;
#else
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

}  // namespace

int FileSystem::removeStaleTemporaryFiles() const {
    if (writableDir_.empty() || writableDir_.front() != '/') return 0;
    // Deep enough for any folder a picture's name makes; the walk never
    // enters a linked folder.
    constexpr int kMaxDepth = 8;
    std::error_code ec;
    fs::recursive_directory_iterator it(writableDir_, fs::directory_options::skip_permission_denied, ec);
    int removed = 0;
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
        long pid = 0;
        if (!isTemporaryFileName(it->path().filename().string(), &pid)) continue;
        std::error_code statError;
        if (!fs::is_regular_file(it->symlink_status(statError)) || statError) continue;
        if (writerMayBeRunning(pid)) continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    if (removed > 0 && log_)
        log_->info("removed " + std::to_string(removed) + " temporary file" + (removed == 1 ? "" : "s") +
                   " left by an interrupted write");
    return removed;
}

std::string FileSystem::tryWriteBytes(const std::string& fullPath, const void* data, size_t size) const {
    if (writableDir_.empty() || fullPath.compare(0, writableDir_.size(), writableDir_) != 0)
        return "outside the writable directory";
    return writeFileAtomically(writableDir_, fullPath.substr(writableDir_.size()), data, size);
}

bool FileSystem::writeBytes(const std::string& fullPath, const void* data, size_t size) const {
    const std::string error = tryWriteBytes(fullPath, data, size);
    if (error.empty()) return true;
    if (log_) log_->error("file: cannot write " + logSafe(fullPath) + " (" + error + "); the previous file is kept");
    return false;
}

BoundedRead FileSystem::readText(const std::string& fullPath, size_t maxBytes) const {
    return readBoundedFile(fullPath, maxBytes);
}

}  // namespace bv
