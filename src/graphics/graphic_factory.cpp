/*
 * Turns an image specification into a loaded picture with a source rectangle in draw parameters.
 * SetSpec cuts the name off at the first semicolon and feeds the rest to ParseOption, one option
 * at a time, which fills the rectangle, the grid cell or the transparency key. Apply then loads by
 * that name and key and hands the image over. The member stopped_ carries the end of the list from
 * ParseOption back to the loop in SetSpec.
 */
#include "graphics/graphic_factory.h"

#include <climits>
#include <cstdint>

#include "core/wide_string.h"
#include "graphics/argb_image.h"
#include "graphics/draw_param.h"
#include "resource/file_system.h"

// The cast gives null both when there is no file system and when it is of a kind that makes no
// images.
TImageFactory* GetImageFactory() { return dynamic_cast<TImageFactory*>(gFileSystem); }

int32_t ParseAutoBaseInt(std::u16string_view text) { return WStrToLong(text, nullptr, 0); }

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// A pair read as hexadecimal as far as its digits go ("0G" gives 0, "G0" gives 0).
uint32_t HexPair(char16_t a, char16_t b) {
    const int ha = HexDigit(a);
    if (ha < 0)
        return 0;
    const int hb = HexDigit(b);
    return hb < 0 ? static_cast<uint32_t>(ha) : static_cast<uint32_t>(ha * 16 + hb);
}

// Reads up to `count` values that start at pos: each up to ",", the last up to ")".
// Returns how many were read completely; pos ends after the last delimiter read.
int ReadValues(std::u16string_view text, size_t& pos, int32_t* out, int count) {
    // Callers start at 2, past the letter and the bracket, which a bare "s" of length 1 does not
    // reach.
    if (pos > text.size())
        return 0;
    for (int k = 0; k < count; ++k) {
        const char16_t end = k + 1 < count ? u',' : u')';
        const size_t stop = text.find(end, pos);
        // A value counts only with its delimiter: "(1,2)" read for four values yields just the 1,
        // because no comma follows the 2.
        if (stop == std::u16string_view::npos)
            return k;
        out[k] = ParseAutoBaseInt(text.substr(pos, stop - pos));
        pos = stop + 1;
    }
    return count;
}

}  // namespace

bool TGraphicFactoryBase::SetSpec(const std::u16string& spec) {
    name = spec;
    optionText.clear();
    hasRect = false;
    hasCell = false;
    options.flags = 0;
    options.colour = 0;
    options.index = -1;
    const size_t semicolon = spec.find(u';');
    if (semicolon == std::u16string::npos)
        return true;
    // The option text keeps its semicolon and the name does not: "logo;t0" splits into "logo" and
    // ";t0".
    optionText = spec.substr(semicolon);
    name = spec.substr(0, semicolon);
    std::u16string_view rest(spec);
    rest.remove_prefix(semicolon + 1);
    for (;;) {
        stopped_ = false;
        const size_t after = ParseOption(rest);
        // Parsing goes on only when an option ends right at a semicolon. In "t0x;s(0,0,8,8)" the
        // first option ends at the "x", so the rectangle is never read.
        if (stopped_ || after >= rest.size() || rest[after] != u';')
            break;
        rest.remove_prefix(after + 1);
    }
    return true;
}

size_t TGraphicFactoryBase::ParseOption(std::u16string_view text) {
    if (text.empty())
        return 0;
    switch (text[0]) {
        case u's':
        case u'c': {
            // The character after the letter is the "(" and is skipped unread.
            size_t pos = 2;
            int32_t v[4] = {0, 0, 0, 0};
            const int got = ReadValues(text, pos, v, 4);
            // Values read so far stay set, even when the text ends early.
            hasRect = true;
            if (got >= 1)
                rect.left = v[0];
            if (got >= 2)
                rect.top = v[1];
            // The last two numbers are a size and become edges here: "s(8,16,32,32)" gives left 8,
            // top 16, right 40 and bottom 48. The left and top must therefore be stored first.
            if (got >= 3)
                rect.right = SaturatedSum(rect.left, v[2]);
            if (got >= 4)
                rect.bottom = SaturatedSum(rect.top, v[3]);
            if (got < 4) {
                stopped_ = true;
                return text.size();
            }
            return pos;
        }
        case u'b': {
            size_t pos = 2;
            int32_t v[4] = {0, 0, 0, 0};
            const int got = ReadValues(text, pos, v, 4);
            // Values read so far stay set, even when the text ends early.
            int32_t* fields[4] = {&cell.columns, &cell.rows, &cell.column, &cell.row};
            for (int k = 0; k < got; ++k)
                *fields[k] = v[k];
            // A grid of no columns or rows is no usable cell.
            hasCell = cell.columns > 0 && cell.rows > 0;
            // An unusable grid ends the list just as a cut-off one does, so options after it are
            // ignored.
            if (got < 4 || !hasCell) {
                stopped_ = true;
                return text.size();
            }
            return pos;
        }
        case u't': {
            const char16_t kind = text.size() > 1 ? text[1] : 0;
            switch (kind) {
                // The bits follow kKeyByCorner, where 0x10 is the first column and 0x20 the first
                // row: "t0" picks both, "t1" the first row only, "t2" neither and "t3" the first
                // column only.
                case u'0': options.flags |= 0x30; return 2;
                case u'1': options.flags |= 0x60; return 2;
                case u'2': options.flags |= 0xC0; return 2;
                case u'3': options.flags |= 0x90; return 2;
                case u'p': {
                    size_t pos = 2;
                    int64_t index = 0;
                    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                        // Clamping in 64 bits after each digit holds a long run of digits at
                        // INT32_MAX instead of letting it wrap. No digits at all give index 0.
                        index = std::min<int64_t>(index * 10 + (text[pos] - u'0'), INT32_MAX);
                        ++pos;
                    }
                    options.flags |= TImageLoadOptions::kKeyByIndex;
                    options.index = static_cast<int32_t>(index);
                    return pos;
                }
                case u'x': {
                    if (text.size() < 8) {
                        stopped_ = true;  // fewer than six characters: malformed
                        return text.size();
                    }
                    options.flags |= TImageLoadOptions::kKeyByColour;
                    // The first pair lands in the low byte, to match the 0x00BBGGRR layout of the
                    // key: "tx112233" becomes 0x00332211.
                    options.colour = HexPair(text[2], text[3]) | (HexPair(text[4], text[5]) << 8) |
                                     (HexPair(text[6], text[7]) << 16);
                    return 8;
                }
                default:
                    options.flags |= 0x30;  // as "t0"; the other character is not consumed
                    // SetSpec looks at the unread character next, so "t;s(0,0,8,8)" carries on
                    // with the rectangle while "t9" ends the list with the corner key set.
                    return 1;
            }
        }
        default: stopped_ = true; return 0;
    }
}

bool TGraphicFactoryBase::SetSpecAndApply(const std::u16string& spec, TDrawParam* target) {
    SetSpec(spec);
    return Apply(target);
}

bool TGraphicFactoryBase::Apply(TDrawParam* target) {
    TArgbImageBase* image = Load(name, options);
    if (!image || !target)
        return false;
    target->SetOp(0);
    target->SetImage(image);
    if (hasRect) {
        // A rectangle wins over a grid cell when the specification gave both.
        target->SetSourceRect(rect);
    } else if (hasCell && cell.columns > 0 && cell.rows > 0) {
        // The division drops any remainder: 100 pixels in 3 columns make cells 33 wide, and the
        // last pixel column belongs to none. Cell indices count from 0, so "b(4,2,1,0)" on a 128 x
        // 64 image selects x 32 to 64 and y 0 to 32.
        const int32_t w = image->Width() / cell.columns;
        const int32_t h = image->Height() / cell.rows;
        const int64_t x = static_cast<int64_t>(cell.column) * w;
        const int64_t y = static_cast<int64_t>(cell.row) * h;
        target->SetSourceRect(SaturatedSum(x, 0), SaturatedSum(y, 0), SaturatedSum(x, w), SaturatedSum(y, h));
    }
    return true;
}

TArgbImageBase* TGraphicFactoryBase::Load(const std::u16string& imageName,
                                          const TImageLoadOptions& loadOptions) {
    TImageFactory* factory = GetImageFactory();
    if (!factory)
        return nullptr;
    std::unique_ptr<TArgbImageBase> image = factory->CreateImageWith(imageName, &loadOptions, true);
    if (!image)
        return nullptr;
    loaded_.push_back(std::move(image));
    // Growth of the vector moves only the owning pointers, so image addresses given out earlier
    // stay valid.
    return loaded_.back().get();
}

// Defined here because destroying the held images needs the full TArgbImageBase, which the header
// only declares.
TGraphicFactoryBase::~TGraphicFactoryBase() = default;
