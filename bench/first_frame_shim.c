// Preloaded into the game by bench/first_frame.sh: at the first frame shown
// it writes the wall-clock time in nanoseconds to $BV_FIRST_FRAME_OUT and
// ends the process.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

void SDL_RenderPresent(void* renderer) {
    void (*real)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (real) real(renderer);
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    const char* out = getenv("BV_FIRST_FRAME_OUT");
    if (out) {
        FILE* f = fopen(out, "w");
        if (f) {
            fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
            fclose(f);
        }
    }
    _exit(0);
}
