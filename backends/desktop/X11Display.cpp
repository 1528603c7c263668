#include "desktop/X11Display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <cstdlib>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace bv {

bool windowManagerRunning(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* d = info.info.x11.display;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                      &after, &data);
    const bool found = rc == Success && type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
#else
    (void)window;
    return true;
#endif
}

WindowSystemWatch::WindowSystemWatch(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    display_ = info.info.x11.display;
    fd_ = ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
}

bool WindowSystemWatch::eventsQueued() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    return !display_ || XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0;
#else
    return true;
#endif
}

bool WindowSystemWatch::mayHaveEvents() const {
    if (!display_ || fd_ < 0 || eventsQueued()) return true;
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) != 0;
}

DisplayIdentity::DisplayIdentity() {
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) text_ += std::string("driver ") + driver + "\n";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) text_ += std::string("wayland ") + wayland + "\n";
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* name = std::getenv("DISPLAY");
    if (name && *name) {
        Display* d = XOpenDisplay(name);
        if (!d) {
            text_.clear();
            return;
        }
        display_ = d;
        text_ += std::string("x11 ") + name + " " + ServerVendor(d) + " " + std::to_string(VendorRelease(d));
        for (const char* ext : {"GLX", "DRI2", "DRI3", "NV-GLX", "NV-CONTROL"}) {
            int op = 0, event = 0, error = 0;
            if (XQueryExtension(d, ext, &op, &event, &error)) text_ += std::string(" ") + ext;
        }
        text_ += "\n";
    }
#endif
}

DisplayIdentity::~DisplayIdentity() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
#endif
}

}  // namespace bv
