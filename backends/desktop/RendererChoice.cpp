#include "desktop/RendererChoice.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>

#if defined(__unix__) || defined(__APPLE__)
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#define BV_PROBE_IN_CHILD 1
#endif

namespace bv {

namespace {
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Creates a hidden GL window and context and reads GL_RENDERER. Everything it
// made is destroyed again before it returns.
std::string readGLRendererString() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return "";
    std::string out;
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (w) {
        if (SDL_GLContext ctx = SDL_GL_CreateContext(w)) {
            using GetString = const GLubyte*(APIENTRY*)(GLenum);
            auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            if (getString) {
                if (const GLubyte* s = getString(GL_RENDERER)) out = reinterpret_cast<const char*>(s);
            }
            SDL_GL_DeleteContext(ctx);
        }
        SDL_DestroyWindow(w);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return out;
}
}  // namespace

bool parseRendererMode(const std::string& text, RendererMode& out) {
    const std::string t = lower(text);
    if (t == "auto")
        out = RendererMode::Auto;
    else if (t == "software")
        out = RendererMode::Software;
    else if (t == "accelerated")
        out = RendererMode::Accelerated;
    else
        return false;
    return true;
}

const char* rendererModeName(RendererMode m) {
    switch (m) {
        case RendererMode::Software:
            return "software";
        case RendererMode::Accelerated:
            return "accelerated";
        default:
            return "auto";
    }
}

bool isSoftwareGLRenderer(const std::string& glRenderer) {
    const std::string r = lower(glRenderer);
    // Mesa's llvmpipe, softpipe and swrast, Google's SwiftShader, Microsoft's
    // GDI Generic and WARP ("Basic Render Driver"), Apple's software renderer.
    static const char* const kSoftware[] = {
        "llvmpipe",    "softpipe",           "swrast", "swiftshader", "software rasterizer", "software renderer",
        "gdi generic", "basic render driver"};
    return std::any_of(std::begin(kSoftware), std::end(kSoftware),
                       [&](const char* name) { return r.find(name) != std::string::npos; });
}

RendererMode chooseRenderer(RendererMode forced, const std::string& glRenderer) {
    if (forced != RendererMode::Auto) return forced;
    if (glRenderer.empty()) return RendererMode::Auto;
    return isSoftwareGLRenderer(glRenderer) ? RendererMode::Software : RendererMode::Accelerated;
}

std::string probeGLRenderer() {
#ifdef BV_PROBE_IN_CHILD
    int fds[2];
    if (pipe(fds) != 0) return "";
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return "";
    }
    if (pid == 0) {
        close(fds[0]);
        const std::string s = readGLRendererString();
        ssize_t unused = write(fds[1], s.data(), std::min<size_t>(s.size(), 512));
        (void)unused;
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    // A driver that hangs must not hold the game up: give it three seconds.
    bool finished = false;
    for (int waited = 0; waited < 3000 && !finished;) {
        pollfd p{fds[0], POLLIN, 0};
        const int r = poll(&p, 1, 100);
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) {
            waited += 100;
            continue;
        }
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
        else
            finished = n == 0;  // the child has closed its end: it is done
    }
    close(fds[0]);
    int status = 0;
    if (!finished) {
        kill(pid, SIGKILL);
        out.clear();
    }
    waitpid(pid, &status, 0);
    return out;
#else
    return readGLRendererString();
#endif
}

}  // namespace bv
