#pragma once
// Reads back what the test AppController class (AppController.m) was asked.
#include <cstdlib>
#include <string>

extern "C" {
// Calls since the last take, joined by ';', e.g. "showGameCenter;shareAction:{step=12}".
// The caller frees the text.
char* bvTestAppControllerTakeCalls(void);
}

inline std::string takeAppControllerCalls() {
    char* raw = bvTestAppControllerTakeCalls();
    std::string out = raw ? raw : "";
    std::free(raw);
    return out;
}
