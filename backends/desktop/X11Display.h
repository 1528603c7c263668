#pragma once
// What the desktop asks of the X server itself, beyond SDL.
#include <string>

struct SDL_Window;

namespace bv {

// Whether a window manager runs on the window's display (one that follows
// the freedesktop.org window-manager hints). Not on X: always true.
bool windowManagerRunning(SDL_Window* window);

// Whether the window system may have something new to say, without reading
// it: on X, events Xlib has queued already or bytes waiting on the
// connection. Anything else that talks to the server (a present's wait for
// its answer) may read events into the connection's buffer, out of sight:
// after that, only pumping tells. Not on X: always true.
class WindowSystemWatch {
public:
    explicit WindowSystemWatch(SDL_Window* window);
    bool mayHaveEvents() const;
    // The X connection's descriptor, to wait on; -1 when there is none.
    int connection() const { return fd_; }
    // Whether Xlib holds events already read from the connection.
    bool eventsQueued() const;

private:
    void* display_ = nullptr;
    int fd_ = -1;
};

// Whether a frame pumps the window system's events: when the window system
// may have some, when the game may have talked to the server since the last
// pump (a frame was presented, or events were handled: a key may have asked
// for full screen), and every kPumpAtLeastEvery frames in any case, for what
// SDL gathers beyond the window system (signals, controllers).
inline constexpr int kPumpAtLeastEvery = 10;
inline bool pumpEvents(bool windowSystemMayHaveEvents, bool talkedToServerSincePump, int framesSincePump) {
    return windowSystemMayHaveEvents || talkedToServerSincePump || framesSincePump >= kPumpAtLeastEvery;
}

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
