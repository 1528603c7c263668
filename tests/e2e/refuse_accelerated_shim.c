// Preloaded into the game by renderer_fallback_test.sh: the game's own asks
// for an accelerated renderer fail, as on a machine whose GPU driver cannot
// make one; every other call goes through to SDL. SDL's calls inside itself
// do not come through here, so the window's surface is made as SDL makes it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

enum { kAccelerated = 0x2 };  // SDL_RENDERER_ACCELERATED

void* SDL_CreateRenderer(void* window, int index, uint32_t flags) {
    void* (*real)(void*, int, uint32_t) = (void* (*)(void*, int, uint32_t))dlsym(RTLD_NEXT, "SDL_CreateRenderer");
    if (flags & kAccelerated) {
        int (*setError)(const char*, ...) = (int (*)(const char*, ...))dlsym(RTLD_NEXT, "SDL_SetError");
        if (setError) setError("refused by the test's shim");
        fprintf(stderr, "shim: refused an accelerated renderer\n");
        return NULL;
    }
    return real ? real(window, index, flags) : NULL;
}
