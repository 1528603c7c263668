#include "render/Bitmap.h"

#include <SDL_image.h>

#include <cstring>

namespace bv {

Bitmap::Bitmap(SDL_Surface* surface) {
    if (surface && surface->format->format != kPixelFormat) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, kPixelFormat, 0);
        SDL_FreeSurface(surface);
        surface = converted;
    }
    surface_ = surface;
}

Bitmap::~Bitmap() {
    if (surface_) SDL_FreeSurface(surface_);
}

int Bitmap::width() const { return surface_ ? surface_->w : 0; }

int Bitmap::height() const { return surface_ ? surface_->h : 0; }

Color4B Bitmap::pixel(int x, int y) const { return surfacePixel(surface_, x, y); }

SDL_Surface* Bitmap::copy() const { return surface_ ? SDL_ConvertSurfaceFormat(surface_, kPixelFormat, 0) : nullptr; }

bool Bitmap::savePNG(const std::string& path) const { return surface_ && IMG_SavePNG(surface_, path.c_str()) == 0; }

Color4B surfacePixel(SDL_Surface* s, int x, int y) {
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {};
    const Uint32 v = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4);
    Uint8 r, g, b, a;
    SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
    return {r, g, b, a};
}

namespace {
// An SDL stream that writes into a growing string.
struct MemoryStream {
    std::string bytes;
    size_t pos = 0;
};

MemoryStream* streamOf(SDL_RWops* rw) { return static_cast<MemoryStream*>(rw->hidden.unknown.data1); }

Sint64 streamSize(SDL_RWops* rw) { return static_cast<Sint64>(streamOf(rw)->bytes.size()); }

Sint64 streamSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    MemoryStream* m = streamOf(rw);
    const Sint64 base = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? static_cast<Sint64>(m->pos)
                                                : static_cast<Sint64>(m->bytes.size());
    const Sint64 to = base + offset;
    if (to < 0) return SDL_SetError("seek before the start");
    m->pos = static_cast<size_t>(to);
    return to;
}

size_t streamRead(SDL_RWops*, void*, size_t, size_t) { return 0; }

size_t streamWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    MemoryStream* m = streamOf(rw);
    const size_t n = size * count;
    if (m->pos + n > m->bytes.size()) m->bytes.resize(m->pos + n);
    std::memcpy(m->bytes.data() + m->pos, data, n);
    m->pos += n;
    return count;
}

int streamClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}
}  // namespace

std::string encodePNG(SDL_Surface* surface) {
    if (!surface) return {};
    MemoryStream out;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return {};
    rw->size = streamSize;
    rw->seek = streamSeek;
    rw->read = streamRead;
    rw->write = streamWrite;
    rw->close = streamClose;
    rw->hidden.unknown.data1 = &out;
    if (IMG_SavePNG_RW(surface, rw, 1) != 0) return {};
    return std::move(out.bytes);
}

}  // namespace bv
