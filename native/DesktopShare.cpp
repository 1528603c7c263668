/*
 * Copies the snapshot picture into a BV folder inside the user's pictures folder and opens it with
 * xdg-open. shareSnapshot leads: it reads and checks the picture, asks picturesFolder where to put
 * it, writes a hidden part file, links that to its final name and then shows it. Each failure
 * before the save is logged and gives an empty string. Environment, clock and viewer come in
 * through DesktopShare, which desktopShare fills with the real ones.
 */
#include "native/DesktopShare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "bv/core/Log.h"
#include "bv/storage/BoundedRead.h"

namespace bv {

namespace {

// An unset or relative HOME counts as no home at all and gives an empty string.
std::string home(const std::function<const char*(const char*)>& env) {
    const char* h = env("HOME");
    return h && h[0] == '/' ? h : "";
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file: "$HOME/..." or
// "/...", in double quotes, with backslash escapes. Empty when not there.
std::string fromUserDirs(const std::string& file, const std::string& homeDir, Log* log) {
    const BoundedRead read = readBoundedFile(file, kConfigFileMaxBytes);
    if (!read) {
        // A missing file is normal and passes silently; other read problems are logged, and the
        // search goes on without the file.
        if (log && !read.missing) log->error("share: " + logSafe(file) + " " + read.problem + "; ignored");
        return "";
    }
    std::istringstream in(*read.bytes);
    std::string line, found;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        // 17 is the length of "XDG_PICTURES_DIR=". Comment lines begin with # and so fail the
        // comparison.
        if (start == std::string::npos || line.compare(start, 17, "XDG_PICTURES_DIR=") != 0) continue;
        std::string v = line.substr(start + 17);
        if (v.size() < 2 || v.front() != '"') continue;
        std::string out;
        bool closed = false;
        for (size_t i = 1; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size()) {
                out += v[++i];
            } else if (v[i] == '"') {
                closed = true;
                break;
            } else {
                out += v[i];
            }
        }
        if (!closed) continue;
        // "$HOME" must stand alone or be followed by a slash: with home /home/u, "$HOME/Pics"
        // becomes /home/u/Pics. "$HOMEX/Pics" stays as it is and is dropped below, as it does not
        // start with a slash.
        if (out.rfind("$HOME", 0) == 0 && (out.size() == 5 || out[5] == '/')) {
            if (homeDir.empty()) continue;
            out = homeDir + out.substr(5);
        }
        if (!out.empty() && out.front() == '/') found = out;  // the last one counts
    }
    return found;
}

std::string stamp(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Looks only at the signature and asks for at least one byte after it; the picture itself is not
// decoded.
bool isPng(const std::vector<char>& bytes) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() > 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

std::string errorText() { return std::strerror(errno); }

// Whether a program of this name is found along PATH.
bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        // After the last colon find returns npos, which min turns into the length, so the last
        // entry is still tested and the loop then ends.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Writes the bytes to a new file (never through a link, never over another
// file), whole and on disk, or not at all.
bool writeNew(const std::string& path, const std::vector<char>& bytes, std::string& why) {
    // O_EXCL makes the call fail if the name exists, and O_CLOEXEC keeps the descriptor out of a
    // program started later.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = errorText();
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the data, so the loop goes on from done; an interrupted call
        // is simply repeated.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == bytes.size() && fsync(fd) == 0;
    // The error text is taken before close and unlink, which could change errno.
    if (!ok) why = errorText();
    close(fd);
    if (!ok) unlink(path.c_str());
    return ok;
}

}  // namespace

// The first absolute path wins: the user-dirs.dirs entry, then XDG_PICTURES_DIR from the
// environment, then Pictures under home. The result is empty only when there is no usable home
// either. Whether the folder exists is left to the caller.
std::string picturesFolder(const std::function<const char*(const char*)>& env, Log* log) {
    const std::string h = home(env);
    const char* config = env("XDG_CONFIG_HOME");
    const std::string configDir = config && config[0] == '/' ? config : (h.empty() ? "" : h + "/.config");
    if (!configDir.empty()) {
        const std::string fromFile = fromUserDirs(configDir + "/user-dirs.dirs", h, log);
        if (!fromFile.empty()) return fromFile;
    }
    const char* fromEnv = env("XDG_PICTURES_DIR");
    if (fromEnv && fromEnv[0] == '/') return fromEnv;
    return h.empty() ? "" : h + "/Pictures";
}

std::string shareSnapshot(const DesktopShare& share, int score, Log& log) {
    const BoundedRead read = readBoundedFile(share.snapshotPath, kSnapshotMaxBytes);
    if (!read) {
        log.error("share: no snapshot to share at " + logSafe(share.snapshotPath) + ": it " + read.problem);
        return "";
    }
    const std::vector<char> bytes(read.bytes->begin(), read.bytes->end());
    if (!isPng(bytes)) {
        log.error("share: no snapshot to share at " + logSafe(share.snapshotPath) + ": it is not a PNG picture");
        return "";
    }
    const std::string pictures = picturesFolder(share.env, &log);
    struct stat st {};
    if (pictures.empty()) {
        log.error("share: no pictures folder: no home folder");
        return "";
    }
    if (stat(pictures.c_str(), &st) != 0) {
        log.error("share: no pictures folder at " + logSafe(pictures) + ": " + errorText());
        return "";
    }
    if (!S_ISDIR(st.st_mode)) {
        log.error("share: no pictures folder at " + logSafe(pictures) + ": not a folder");
        return "";
    }
    const std::string folder = pictures + "/BV";
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        log.error("share: cannot make " + logSafe(folder) + ": " + errorText());
        return "";
    }
    // EEXIST above may mean a file or a link of that name. lstat does not follow links, so only a
    // real folder passes, whereas the pictures folder itself may be a link.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        log.error("share: cannot write into " + logSafe(folder) + ": not a folder");
        return "";
    }
    const std::string base = folder + "/BV-" + std::to_string(score) + "-" + stamp(share.now());
    // The part file sits in the target folder because a hard link cannot cross file systems.
    const std::string part = folder + "/.share.part-" + std::to_string(static_cast<long>(getpid()));
    unlink(part.c_str());  // left by an earlier run of this process id
    std::string why;
    if (!writeNew(part, bytes, why)) {
        log.error("share: cannot write into " + logSafe(folder) + ": " + why);
        return "";
    }
    // Under its name once whole, next to any picture of the same second.
    std::string saved;
    // link never replaces an existing file but fails with EEXIST, and then the next name is tried:
    // base.png, base-2.png, up to base-100.png. Any other error ends the search.
    for (int n = 1; n <= 100 && saved.empty(); ++n) {
        const std::string name = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
        if (link(part.c_str(), name.c_str()) == 0)
            saved = name;
        else if (errno != EEXIST)
            break;
    }
    // Saved now, because the unlink below may change errno.
    const std::string linkError = saved.empty() ? errorText() : "";
    unlink(part.c_str());
    if (saved.empty()) {
        log.error("share: cannot save the picture in " + logSafe(folder) + ": " + linkError);
        return "";
    }
    log.info("share: saved the picture as " + logSafe(saved));
    // Failing to show the picture is logged only; it is saved, so its path is still returned.
    if (!share.show || !share.show(saved)) log.error("share: cannot show " + logSafe(saved) + " with xdg-open");
    return saved;
}

DesktopShare desktopShare(const std::string& snapshotPath) {
    DesktopShare s;
    s.snapshotPath = snapshotPath;
    s.env = [](const char* name) { return static_cast<const char*>(std::getenv(name)); };
    s.now = [] { return std::time(nullptr); };
    s.show = [](const std::string& path) {
        if (!onPath("xdg-open")) return false;
        // Started in a child of a child, so that nothing is left to wait for.
        const pid_t child = fork();
        if (child < 0) return false;
        if (child == 0) {
            // A new session detaches the viewer from the game's terminal.
            setsid();
            if (fork() == 0) {
                const int null = open("/dev/null", O_RDWR);
                if (null >= 0) {
                    dup2(null, STDIN_FILENO);
                    dup2(null, STDOUT_FILENO);
                }
                execlp("xdg-open", "xdg-open", path.c_str(), static_cast<char*>(nullptr));
                // _exit skips the exit handlers and buffered output this child copied from the
                // game.
                _exit(127);
            }
            _exit(0);
        }
        int status = 0;
        // Waits only for the first child, which exits at once, so the game does not wait for the
        // viewer; a signal just restarts the wait.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // True says only that the first child ended normally; how xdg-open fared is not known
        // here.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    return s;
}

}  // namespace bv
