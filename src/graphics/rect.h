// Rectangle of the graphics library: left, top, right, bottom in pixels, right and bottom
// exclusive, as the clip rectangles, source rectangles and dirty lists use it.
#pragma once
#include <cstdint>

struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

// The overlap of two rectangles; empty (not necessarily normalised) when they miss.
constexpr TRect IntersectRect(const TRect& a, const TRect& b) {
    return TRect{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                 a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

// The union as the window system computes it: empty rectangles add nothing.
constexpr TRect UnionRect(const TRect& a, const TRect& b) {
    if (a.IsEmpty())
        return b.IsEmpty() ? TRect{} : b;
    if (b.IsEmpty())
        return a;
    return TRect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                 a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// A width and height pair.
struct TSize {
    int32_t width = 0;
    int32_t height = 0;
};
