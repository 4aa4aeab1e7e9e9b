// Image specifications ("name;s(x,y,w,h);t0" and the like) and the graphic factory base that
// reads one, loads the picture as an ARGB image and puts it into a drawable's draw parameters.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/image_load_options.h"
#include "graphics/rect.h"

class TArgbImageBase;
class TDrawParam;

// What the graphics library needs of the media factory (the program's file system): pictures
// built into ARGB images with their load options and alpha companion.
class TImageFactory {
public:
    virtual ~TImageFactory() = default;
    virtual std::unique_ptr<TArgbImageBase>
    CreateImageWith(const std::u16string& name, const TImageLoadOptions* options, bool withAlpha) = 0;
};
// The program's file system when it makes images, else null.
TImageFactory* GetImageFactory();

struct TGridCell {
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t column = 0;
    int32_t row = 0;
};

class TGraphicFactoryBase {
public:
    TGraphicFactoryBase() = default;
    TGraphicFactoryBase(const TGraphicFactoryBase&) = delete;
    TGraphicFactoryBase& operator=(const TGraphicFactoryBase&) = delete;

    virtual bool SetSpec(const std::u16string& spec);
    // Parses one option at the start of text; the position after it, or text.size() when
    // the option ran out of text (which ends the option list).
    virtual size_t ParseOption(std::u16string_view text);
    virtual bool SetSpecAndApply(const std::u16string& spec, TDrawParam* target);
    virtual bool Apply(TDrawParam* target);
    // The base keeps the images it loads for as long as it lives; the resource set shares
    // them through its cache instead.
    virtual TArgbImageBase* Load(const std::u16string& imageName, const TImageLoadOptions& loadOptions);
    virtual ~TGraphicFactoryBase();

    std::u16string name;
    std::u16string optionText;
    bool hasRect = false;
    bool hasCell = false;
    TRect rect;
    TGridCell cell;
    TImageLoadOptions options;

protected:
    std::vector<std::unique_ptr<TArgbImageBase>> loaded_;

private:
    bool stopped_ = false;  // the last option ran out of text or was malformed
};

// "signed 32-bit integer, automatic base" (WStrToLong in base 0): after leading white space
// and a sign, decimal, 0x hexadecimal or leading-0 octal, read as far as it goes; values
// beyond 32 bits saturate.
int32_t ParseAutoBaseInt(std::u16string_view text);
