#pragma once
// A full disk for a forked child: from the call on, no file of the process
// grows past `bytes`, and a write past that fails (SIGXFSZ is ignored) the way
// it does when the disk is full. False where the limit cannot be set. The
// limit is never lifted, so only a child that ends with _exit should set it.
#include <signal.h>
#include <sys/resource.h>

namespace bv::test {

inline bool limitFileSize(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = bytes;
    return setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

}  // namespace bv::test
