#pragma once
// Small value types of the logical screen: points, sizes, rectangles, colours
// and the scale-and-translate transform that every node carries.
#include <cmath>
#include <cstdint>

// A replay plays the same round only where every build computes the same
// bits; the compilers' unsafe floating-point modes (-ffast-math, -Ofast,
// -ffinite-math-only, -funsafe-math-optimizations) reorder and drop
// operations as they see fit. Every file of the round sees this header. The
// configure step refuses those flags too (CMakeLists.txt).
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) || \
    defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__)
#error \
    "replays need exact floating point: build without -ffast-math, -Ofast, -ffinite-math-only or -funsafe-math-optimizations"
#endif

namespace bv {

struct Vec2 {
    double x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(double x_, double y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(double k) const { return {x * k, y * k}; }
    constexpr Vec2 operator/(double k) const { return {x / k, y / k}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;
    // sqrt is exact to the last bit on every platform; hypot is not (each C
    // library rounds it its own way), and replays need the same bits.
    double length() const { return std::sqrt(x * x + y * y); }
    double distance(Vec2 o) const { return (*this - o).length(); }
};

struct Size {
    double width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    constexpr bool operator==(const Size&) const = default;
};

struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    // Rectangles that only share an edge or a corner count as intersecting.
    bool intersects(const Rect& o) const {
        return !(maxX() < o.minX() || o.maxX() < minX() || maxY() < o.minY() || o.maxY() < minY());
    }
    bool contains(Vec2 p) const { return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY(); }
};

struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr bool operator==(const Color3B&) const = default;
};

struct Color4B {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Color4B&) const = default;
};

// x' = sx * x + tx, y' = sy * y + ty. Nodes never rotate, so this is all a
// node-to-parent transform ever is.
struct Affine {
    double sx = 1, sy = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 p) const { return {sx * p.x + tx, sy * p.y + ty}; }
    // (this * o)(p) == this(o(p))
    Affine operator*(const Affine& o) const { return {sx * o.sx, sy * o.sy, sx * o.tx + tx, sy * o.ty + ty}; }
    Affine inverse() const {
        const double ix = sx != 0 ? 1.0 / sx : 0, iy = sy != 0 ? 1.0 / sy : 0;
        return {ix, iy, -tx * ix, -ty * iy};
    }
};

}  // namespace bv
