#pragma once
// What the desktop asks of the X server itself, beyond SDL.
#include <string>

struct SDL_Window;

namespace bv {

// Whether a window manager runs on the window's display (one that follows
// the freedesktop.org window-manager hints). Not on X: always true.
bool windowManagerRunning(SDL_Window* window);

// What identifies the display the game is about to open, for the cache of
// the OpenGL probe: the display's name and, on X, the server's vendor, its
// release and which of the direct-rendering extensions it offers; empty
// when the display cannot be reached. The connection it asked through stays
// open while this lives: an X server whose last client goes resets itself,
// and the game's own connection, made next, would wait for that.
class DisplayIdentity {
public:
    DisplayIdentity();
    ~DisplayIdentity();
    DisplayIdentity(const DisplayIdentity&) = delete;
    DisplayIdentity& operator=(const DisplayIdentity&) = delete;
    const std::string& text() const { return text_; }

private:
    void* display_ = nullptr;
    std::string text_;
};

}  // namespace bv
