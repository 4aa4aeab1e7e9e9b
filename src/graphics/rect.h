// Rectangle of the graphics library: left, top, right, bottom in pixels, right and bottom
// exclusive, as the clip rectangles, source rectangles and dirty lists use it.
#pragma once
#include <cstdint>

// a + b held within 32 bits: sides and sizes from files can be any numbers, and a side far out
// of range stays far out of range instead of wrapping round.
constexpr int32_t SaturatedSum(int64_t a, int64_t b) {
    const int64_t sum = a + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

// A scaled side or size as a whole number, truncated toward zero and held within 32 bits.
constexpr int32_t SaturatedInt(double value) {
    return value >= 2147483647.0    ? INT32_MAX
           : value <= -2147483648.0 ? INT32_MIN
           : value == value         ? static_cast<int32_t>(value)
                                    : 0;
}

struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // The size saturates too, for sides that are far apart.
    constexpr int32_t Width() const { return SaturatedSum(right, -static_cast<int64_t>(left)); }
    constexpr int32_t Height() const { return SaturatedSum(bottom, -static_cast<int64_t>(top)); }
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

// Whether every pixel of `inner` lies in `outer`; an empty `inner` always does.
constexpr bool ContainsRect(const TRect& outer, const TRect& inner) {
    return inner.IsEmpty() || (inner.left >= outer.left && inner.top >= outer.top &&
                               inner.right <= outer.right && inner.bottom <= outer.bottom);
}

// a minus b when what is left is one rectangle (possibly empty): b misses a, holds it, or
// spans it across one side; false otherwise.
constexpr bool SubtractRect(const TRect& a, const TRect& b, TRect& out) {
    const TRect overlap = IntersectRect(a, b);
    if (a.IsEmpty() || overlap.IsEmpty()) {
        out = a;
        return true;
    }
    if (overlap == a) {
        out = TRect{};
        return true;
    }
    if (overlap.left == a.left && overlap.right == a.right) {
        if (overlap.top == a.top)
            out = TRect{a.left, overlap.bottom, a.right, a.bottom};
        else if (overlap.bottom == a.bottom)
            out = TRect{a.left, a.top, a.right, overlap.top};
        else
            return false;
        return true;
    }
    if (overlap.top == a.top && overlap.bottom == a.bottom) {
        if (overlap.left == a.left)
            out = TRect{overlap.right, a.top, a.right, a.bottom};
        else if (overlap.right == a.right)
            out = TRect{a.left, a.top, overlap.left, a.bottom};
        else
            return false;
        return true;
    }
    return false;
}

// A width and height pair.
struct TSize {
    int32_t width = 0;
    int32_t height = 0;
};
