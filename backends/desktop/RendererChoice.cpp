#include "desktop/RendererChoice.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "bv/core/Log.h"
#include "bv/storage/BoundedRead.h"

#if defined(__unix__) || defined(__APPLE__)
#include <poll.h>
#include <sys/stat.h>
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

// The shared libraries mapped into this process.
std::set<std::string> mappedLibraries() {
    std::set<std::string> out;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos) out.insert(path);
    }
    return out;
}

// Creates a hidden GL window and context and reads GL_RENDERER; the
// libraries are those that making the context loaded. Everything it made is
// destroyed again before it returns.
GLProbe readGLRendererString() {
    GLProbe out;
    const std::set<std::string> before = mappedLibraries();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return out;
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (w) {
        if (SDL_GLContext ctx = SDL_GL_CreateContext(w)) {
            using GetString = const GLubyte*(APIENTRY*)(GLenum);
            auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            if (getString) {
                if (const GLubyte* s = getString(GL_RENDERER)) out.renderer = reinterpret_cast<const char*>(s);
            }
            for (const std::string& lib : mappedLibraries())
                if (!before.count(lib)) out.libraries.push_back(lib);
            SDL_GL_DeleteContext(ctx);
        }
        SDL_DestroyWindow(w);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return out;
}

// One line of the cache for a library: its path, size and modification time.
std::optional<std::string> libraryLine(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return "lib " + std::to_string(static_cast<long long>(st.st_size)) + " " +
           std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
           std::to_string(static_cast<long long>(st.st_mtim.tv_nsec)) + " " + path;
}

constexpr const char* kCacheHeader = "bv OpenGL probe 1";

// The display, one line a part, each line marked as the display's.
std::string displayLines(const std::string& display) {
    std::string out;
    std::istringstream in(display);
    std::string line;
    while (std::getline(in, line)) out += "display " + line + "\n";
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

bool softwareRendererAsked(RendererMode mode, const char* renderDriverHint) {
    return mode == RendererMode::Software || (renderDriverHint && lower(renderDriverHint) == "software");
}

GLProbe probeGL() {
#ifdef BV_PROBE_IN_CHILD
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        // The renderer string on the first line, then one library a line.
        close(fds[0]);
        const GLProbe probe = readGLRendererString();
        std::string s = probe.renderer.substr(0, 512) + "\n";
        for (size_t i = 0; i < probe.libraries.size() && i < 64; ++i) s += probe.libraries[i] + "\n";
        for (size_t done = 0; done < s.size();) {
            const ssize_t n = write(fds[1], s.data() + done, s.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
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
    GLProbe probe;
    std::istringstream lines(out);
    std::getline(lines, probe.renderer);
    for (std::string lib; std::getline(lines, lib);)
        if (!lib.empty() && lib.front() == '/') probe.libraries.push_back(lib);
    return probe;
#else
    return readGLRendererString();
#endif
}

std::string glProbeCacheFile(const char* xdgCacheHome, const char* home) {
    if (xdgCacheHome && xdgCacheHome[0] == '/') return std::string(xdgCacheHome) + "/bv/opengl-probe";
    if (home && home[0] == '/') return std::string(home) + "/.cache/bv/opengl-probe";
    return "";
}

std::optional<std::string> cachedGLRenderer(const std::string& file, const std::string& display, std::string* problem) {
    if (file.empty() || display.empty()) return std::nullopt;
    const BoundedRead read = readBoundedFile(file, kProbeCacheMaxBytes);
    if (!read) {
        if (problem && !read.missing) *problem = read.problem;
        return std::nullopt;
    }
    std::istringstream in(*read.bytes);
    std::string line;
    if (!std::getline(in, line) || line != kCacheHeader) {
        if (problem) *problem = "is not a probe cache (no header)";
        return std::nullopt;
    }
    std::string displayPart, renderer;
    bool haveRenderer = false, haveLibrary = false;
    while (std::getline(in, line)) {
        if (line.rfind("display ", 0) == 0) {
            displayPart += line + "\n";
        } else if (line.rfind("lib ", 0) == 0) {
            // "lib SIZE MTIME PATH": the file must be there, unchanged.
            const auto path = line.find(" /");
            if (path == std::string::npos || libraryLine(line.substr(path + 1)) != line) return std::nullopt;
            haveLibrary = true;
        } else if (line.rfind("renderer ", 0) == 0) {
            renderer = line.substr(9);
            haveRenderer = true;
        } else {
            if (problem) *problem = "is not a probe cache (a line of no kind it has)";
            return std::nullopt;
        }
    }
    if (!haveRenderer || !haveLibrary || renderer.empty()) {
        if (problem) *problem = "is not a probe cache (no renderer or library)";
        return std::nullopt;
    }
    if (displayPart != displayLines(display)) return std::nullopt;
    return renderer;
}

bool keepGLRenderer(const std::string& file, const std::string& display, const GLProbe& probe) {
    if (file.empty() || display.empty() || probe.renderer.empty() || probe.libraries.empty()) return false;
    std::string text = std::string(kCacheHeader) + "\n" + displayLines(display);
    for (const std::string& lib : probe.libraries) {
        const auto line = libraryLine(lib);
        if (!line) return false;
        text += *line + "\n";
    }
    text += "renderer " + probe.renderer + "\n";
    std::error_code ec;
    const std::filesystem::path path(file);
    std::filesystem::create_directories(path.parent_path(), ec);
    const std::string part = file + ".part-" + std::to_string(static_cast<long>(getpid()));
    {
        std::ofstream out(part, std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::filesystem::remove(part, ec);
            return false;
        }
    }
    if (std::rename(part.c_str(), file.c_str()) != 0) {
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

GLAnswer glRendererCached(const std::string& cacheFile, const std::string& display, Log& log) {
    std::string problem;
    if (auto kept = cachedGLRenderer(cacheFile, display, &problem)) return {*kept, true};
    if (!problem.empty())
        log.error("OpenGL probe cache " + logSafe(cacheFile) + " " + problem + "; ignored, probing again");
    const GLProbe probe = probeGL();
    keepGLRenderer(cacheFile, display, probe);
    return {probe.renderer, false};
}

}  // namespace bv
