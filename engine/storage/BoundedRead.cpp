#include "bv/storage/BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace bv {

namespace {

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

BoundedRead refuse(std::string why) {
    BoundedRead r;
    r.problem = std::move(why);
    return r;
}

BoundedRead refuseErrno(const std::string& what, int code) {
    BoundedRead r;
    r.missing = code == ENOENT || code == ENOTDIR;
    r.problem = r.missing ? "does not exist" : what + ": " + std::generic_category().message(code);
    return r;
}

BoundedRead refuseKind(mode_t mode) { return refuse("is " + kindOf(mode) + ", not a regular file"); }

std::string tooLarge(size_t maxBytes) { return "is larger than " + std::to_string(maxBytes) + " bytes"; }

}  // namespace

BoundedRead readBoundedFile(const std::string& path, size_t maxBytes) {
    if (path.empty()) return refuse("no file name");
    // The type first: opening a FIFO for reading waits for a writer, and
    // opening a device may do what the device does on open.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return refuseErrno("cannot look at it", errno);
    if (!S_ISREG(st.st_mode)) return refuseKind(st.st_mode);
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return refuse(tooLarge(maxBytes));

    // Without waiting, in case something else was put there since.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return refuseErrno("cannot be opened", errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) return refuseErrno("cannot look at it", errno);
    if (!S_ISREG(st.st_mode)) return refuseKind(st.st_mode);
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return refuse(tooLarge(maxBytes));

    std::string bytes;
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        // One byte of room past the cap tells a file that grew from one
        // that ends there.
        if (done == bytes.size()) {
            if (bytes.size() > maxBytes) return refuse(tooLarge(maxBytes));
            bytes.resize(std::min(maxBytes + 1, std::max<size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuseErrno("cannot be read", errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
        if (done > maxBytes) return refuse(tooLarge(maxBytes));
    }
    bytes.resize(done);
    BoundedRead r;
    r.bytes = std::move(bytes);
    return r;
}

}  // namespace bv
