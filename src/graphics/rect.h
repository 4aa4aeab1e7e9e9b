// Rectangle of the graphics library: left, top, right, bottom in pixels, right and bottom
// exclusive, as the clip rectangles, source rectangles and dirty lists use it.
#pragma once
#include <cstdint>

struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // Sides from files can be any two numbers: the size saturates instead of wrapping round.
    constexpr int32_t Width() const { return Span(left, right); }
    constexpr int32_t Height() const { return Span(top, bottom); }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;

private:
    static constexpr int32_t Span(int32_t from, int32_t to) {
        const int64_t span = static_cast<int64_t>(to) - from;
        return span > INT32_MAX ? INT32_MAX : span < INT32_MIN ? INT32_MIN : static_cast<int32_t>(span);
    }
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
