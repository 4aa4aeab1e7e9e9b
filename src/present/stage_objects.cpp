/*
 * Builds the stage's pictures, script-driven pictures and sprite definitions from a spec string or
 * from an archive, and keeps their bank references balanced. TGraphicFactory parses the spec,
 * guesses a kind from the extension and falls back on trying the other kinds. The object made
 * takes over one bank reference, which ReleaseResources gives back from the destructor or before a
 * replacement. The Serialize methods copy live state into locals, pass them through the archive
 * and write them back when loading. SerializeGraphicObject puts a code before that record, so that
 * loading can make an empty object of the right class for Serialize to fill.
 */
#include "present/stage_objects.h"

#include <algorithm>

#include "core/error.h"
#include "core/serializer.h"
#include "graphics/argb_image.h"
#include "graphics/graphic_factory.h"

namespace {

// The draw fields a picture record carries, read whole before they are applied: the picture
// has to be set first, and it comes last in the record.
struct PictureFields {
    int32_t x = 0, y = 0;
    uint8_t visible = 1;
    int32_t depth = 0;
    int32_t subBlend = 255;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t dstWidth = 0, dstHeight = 0;
    int32_t flag = 0;
    uint32_t key = 0, fill = 0;
    int32_t blend = 255;

    // Starts the fields from the item's present state, so whatever the record leaves out keeps the
    // item's own value when the fields are applied.
    static PictureFields Of(const TDrawableImage& item) {
        PictureFields f;
        f.x = item.GetX();
        f.y = item.GetY();
        f.visible = item.IsVisible() ? 1 : 0;
        f.depth = item.GetUserWord();
        f.subBlend = item.GetOpacity();
        const TRect& r = item.GetSourceRect();
        f.left = r.left;
        f.top = r.top;
        f.right = r.right;
        f.bottom = r.bottom;
        f.dstWidth = item.GetDrawWidth();
        f.dstHeight = item.GetDrawHeight();
        f.flag = static_cast<int32_t>(item.GetMode());
        f.key = item.GetKey();
        f.fill = item.GetColour();
        f.blend = item.GetBlend();
        return f;
    }
    // One routine serves both directions: storing writes these values and loading overwrites them.
    // The order of the calls is the record's layout, so a change here changes the saved form of
    // SprObjEx and AnisObjEx alike.
    void Serialize(TSerializer& ar, bool withVisibleAndDepth) {
        ar.SerializeInt16(u"X", x);
        ar.SerializeInt16(u"Y", y);
        // When these two are skipped, depth still holds what Of read from the item, and ApplyTo
        // hands that same value back. ApplyTo does not touch visible; a caller that reads it must
        // set it itself.
        if (withVisibleAndDepth) {
            ar.SerializeFlags8(u"Visible", &visible);
            ar.SerializeInt16(u"Depth", depth);
        }
        ar.SerializeInt16(u"SubBlend", subBlend);
        ar.SerializeInt16(u"SrcLeft", left);
        ar.SerializeInt16(u"SrcTop", top);
        ar.SerializeInt16(u"SrcRight", right);
        ar.SerializeInt16(u"SrcBottom", bottom);
        ar.SerializeInt16(u"DstWidth", dstWidth);
        ar.SerializeInt16(u"DstHeight", dstHeight);
        ar.SerializeInt32(u"Flag", flag);
        ar.SerializeColor(u"ColorKey", key);
        ar.SerializeColor(u"ColorFill", fill);
        ar.SerializeInt16(u"Blend", blend);
    }
    // x and y are left to the caller: an as-script picture places itself from its base.
    void ApplyTo(TDrawableImage& item, TArgbImageBase* image) const {
        // This just points the item at the picture and counts nothing: the caller's surface_
        // stands for the bank reference.
        item.TDrawParam::SetImage(image);
        // Without a picture the saved rectangle and draw size are dropped, while mode, colours,
        // opacity and blend still go to the item.
        if (image) {
            item.SetSourceRect(TRect{left, top, right, bottom});
            item.TDrawParam::Resize(dstWidth, dstHeight);
        }
        item.SetMode(static_cast<uint32_t>(flag));
        // A saved key loads opaque; keyed pictures keep their key as 0, so the colour bits come back.
        item.SetKey(key & 0x00FFFFFF);
        item.SetColour(fill);
        item.SetOpacity(subBlend);
        item.SetUserWord(depth);
        item.SetBlend(blend);
    }
};

// Folds just A to Z of the text and leaves the prefix as it is, so the prefix must be given in
// lower case: "JPG" matches "jpg", but no text could match "JPG" as a prefix.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Compared exactly, upper case included, at the start of the name; its capitals would fail in
// StartsWithNoCase.
constexpr std::u16string_view kSpdPrefix = u"<SPD:";

// A script's picture: its folder, a backslash and the name.
std::u16string PathIn(const std::u16string& folder, const std::u16string& file) {
    // An empty folder gives the bare file name, without a leading backslash.
    return folder.empty() ? file : folder + u"\\" + file;
}

}  // namespace

// ---- plain pictures ----

SprObjEx::SprObjEx(const SprObjEx& other) : TImageSprite(other), TStageObject(*other.host_) {
    // The copy starts with layer -1 and no task, because TStageObject is built anew from the host.
    // A bank picture is shared under a reference of the copy's own. A picture from TakeImage has
    // one owner, so it is cloned and the image pointer moved to the clone; rectangle and mode are
    // written after that, so the source's values stand last.
    if (other.surface_) {
        host_->Banks().Surfaces().AddRef(other.surface_);
        surface_ = other.surface_;
    } else if (other.own_) {
        own_ = other.own_->Clone();
        TDrawParam::SetImage(own_.get());
        SetSourceRect(other.GetSourceRect());
        SetMode(other.GetMode());
    }
}

// Adopts a reference without adding one. The old picture is released first, so the caller must
// bring a fresh reference even when it passes the picture already held.
void SprObjEx::TakeSurface(TArgbImageBase* surface) {
    ReleaseResources();
    surface_ = surface;
    TDrawParam::SetImage(surface);
}

void SprObjEx::TakeImage(std::unique_ptr<TArgbImageBase> image) {
    ReleaseResources();
    own_ = std::move(image);
    TDrawParam::SetImage(own_.get());
}

// Clearing surface_ lets this run again, for instance from the destructor after an explicit call,
// without giving the same reference back twice. The image pointer is cleared too, so that drawing
// state does not keep pointing at a picture that may be gone.
void SprObjEx::ReleaseResources() {
    if (surface_)
        host_->Banks().Surfaces().Release(surface_);
    surface_ = nullptr;
    own_.reset();
    TDrawParam::SetImage(nullptr);
}

void SprObjEx::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"SprObjEx");
    PictureFields fields = PictureFields::Of(*this);
    fields.Serialize(archive, false);
    // Null for a picture set by TakeImage: the bank then gets no surface to record. When loading,
    // the bank must return the surface with a reference, since TakeSurface below adopts it as it
    // is.
    TArgbImageBase* surface = surface_;
    host_->Banks().Surfaces().Serialize(archive, surface, *host_);
    if (archive.IsLoading()) {
        TakeSurface(surface);
        fields.ApplyTo(*this, surface);
        // ApplyTo leaves the position out, so it is set here.
        TLayoutItem::MoveTo(fields.x, fields.y);
    }
    section.Close();
}

std::unique_ptr<TStageObject> SprObjEx::Copy() const { return std::make_unique<SprObjEx>(*this); }

bool SprObjEx::CanReplace(const TStageObject& other) const {
    const auto* o = dynamic_cast<const TDrawableImage*>(&other.Item());
    return o && TDrawableImage::SameAs(*o);
}

// ---- as-script pictures ----

AnisObjEx::AnisObjEx(const AnisObjEx& other)
    : TAsGraphic(other), TStageObject(*other.host_), scriptName_(other.scriptName_) {
    // AddRef can refuse. The copy then has to drop the image pointer as well, or it would show a
    // picture it holds no reference to.
    if (other.surface_ && host_->Banks().Surfaces().AddRef(other.surface_))
        surface_ = other.surface_;
    else
        TDrawParam::SetImage(nullptr);
}

// The name is kept before the load is tried, so ScriptName gives the path even after a failure.
// Pictures are preloaded with the default options that SetImage also uses, so both ask the bank
// for the same thing.
bool AnisObjEx::LoadFile(const std::u16string& path) {
    scriptName_ = path;
    if (!TAsGraphic::LoadFile(path))
        return false;
    for (const std::u16string& image : imageNames)
        host_->Banks().Surfaces().Preload(PathIn(name, image), TImageLoadOptions{});
    return true;
}

// The new picture is acquired before the old one is released. Setting the same name again takes
// this object's references from 1 to 2 and back to 1, not through 0, where the bank could let the
// picture go. An empty name shows nothing.
void AnisObjEx::SetImage(const std::u16string& imageName) {
    TArgbImageBase* before = surface_;
    surface_ =
        imageName.empty() ? nullptr : host_->Banks().Surfaces().AcquireByName(PathIn(name, imageName), {});
    TDrawParam::SetImage(surface_);
    if (before)
        host_->Banks().Surfaces().Release(before);
}

void AnisObjEx::ReleaseResources() {
    if (surface_)
        host_->Banks().Surfaces().Release(surface_);
    surface_ = nullptr;
    TDrawParam::SetImage(nullptr);
}

void AnisObjEx::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"AnisObjEx");
    std::u16string script = scriptName_;
    int32_t type = group, bx = baseX, by = baseY, ox = offsetX, oy = offsetY;
    int32_t width = sizeWidth, height = sizeHeight;
    uint8_t stop = stopped;
    int32_t next = static_cast<int32_t>(nextTime);
    int32_t line = static_cast<int32_t>(programCounter);
    const uint32_t now = host_->GameTime();
    // The time base is saved as time passed, because the game clock may stand elsewhere at
    // loading. With a clock of 5000 and a base of 4200, 800 is saved; loaded at 12000, the base
    // becomes 11200. A base of 0 saves 0 and so loads as the present time.
    int32_t elapsed = timeBase == 0 ? 0 : static_cast<int32_t>(now - timeBase);
    archive.SerializeWString(u"Script", script);
    archive.SerializeCompactInt(u"Type", type);
    archive.SerializeInt16(u"X", bx);
    archive.SerializeInt16(u"Y", by);
    archive.SerializeInt16(u"Offset X", ox);
    archive.SerializeInt16(u"Offset Y", oy);
    archive.SerializeInt16(u"Width", width);
    archive.SerializeInt16(u"Height", height);
    archive.SerializeFlags8(u"Stop", &stop);
    archive.SerializeInt32(u"NextTime", next);
    archive.SerializeInt16(u"CurLine", line);
    archive.SerializeCompactInt(u"NowTime", elapsed);
    // The picture's fields bring a second "X" and "Y" into the record: the first pair is the
    // script's base, this one the place where the picture stands.
    PictureFields fields = PictureFields::Of(*this);
    fields.Serialize(archive, true);
    TArgbImageBase* surface = surface_;
    host_->Banks().Surfaces().Serialize(archive, surface, *host_);
    if (archive.IsLoading()) {
        // Loading the script comes before the saved fields are written back, so that they override
        // whatever state the load sets up. The result is not checked: the saved fields are
        // restored even if the script fails to load.
        ReleaseResources();
        if (!script.empty())
            LoadFile(script);
        // Needed for an empty script, where LoadFile is skipped and the former name would
        // otherwise stay.
        scriptName_ = script;
        // Adopts the reference that came with the bank's record; SetImage would need a name and
        // would acquire another one.
        surface_ = surface;
        fields.ApplyTo(*this, surface);
        group = type;
        baseX = bx;
        baseY = by;
        offsetX = ox;
        offsetY = oy;
        sizeWidth = width;
        sizeHeight = height;
        // A saved line past the loaded script stops it at its next update.
        programCounter = static_cast<size_t>(std::max(line, 0));
        nextTime = static_cast<uint32_t>(next);
        stopped = stop;
        timeBase = now - static_cast<uint32_t>(elapsed);
        currentTime = now;
        x_ = fields.x;
        y_ = fields.y;
        visible_ = fields.visible;
    }
    section.Close();
}

std::unique_ptr<TStageObject> AnisObjEx::Copy() const { return std::make_unique<AnisObjEx>(*this); }

bool AnisObjEx::CanReplace(const TStageObject& other) const {
    const auto* o = dynamic_cast<const TDrawableImage*>(&other.Item());
    return o && TDrawableImage::SameAs(*o);
}

// ---- sprite definitions ----

SpdObjEx::SpdObjEx(const SpdObjEx& other) : TSprite(other), TStageObject(*other.host_) {
    // A definition held by the sprite counts as a reference to give back, as ReleaseResources goes
    // by GetDefinition alone. If AddRef refuses, the pointer must therefore be cleared, or the
    // destructor would release a reference this copy did not take.
    if (other.GetDefinition() && host_->Banks().Spds().AddRef(other.GetDefinition()))
        SetDefinition(other.GetDefinition());
    else
        TSprite::SetDefinition(nullptr);
}

// Adopts the caller's reference. The play state is reset for the new definition; callers follow
// with Select to choose what is shown and start it.
void SpdObjEx::TakeDefinition(TValueHolder* definition) {
    ReleaseResources();
    SetDefinition(definition);
    ResetPlayState();
}

// A negative number means not chosen, and the first one chosen wins: (-1, 3, 2) shows combination
// 3 and ignores texture 2, while (-1, -1, -1) shows sequence 0.
void SpdObjEx::Select(int32_t sequence, int32_t combination, int32_t texture) {
    if (sequence >= 0)
        SetAnimation(sequence);
    else if (combination >= 0)
        SetCharacter(combination);
    else if (texture >= 0)
        SetTexture(texture);
    else
        SetAnimation(0);
    Start();
}

void SpdObjEx::ReleaseResources() {
    if (TValueHolder* definition = GetDefinition())
        host_->Banks().Spds().ReleaseByObject(definition);
    TSprite::SetDefinition(nullptr);
}

void SpdObjEx::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"SpdObjEx");
    int32_t x = x_, y = y_, depth = userWord_, subBlend = extraOpacity;
    uint8_t visible = visible_;
    int32_t seq = GetAnimation(), combi = GetCharacter(), tex = GetTexture(), status = GetState();
    int32_t mix = op, blend = blend_;
    double zx = scaleX, zy = scaleY;
    archive.SerializeInt16(u"X", x);
    archive.SerializeInt16(u"Y", y);
    archive.SerializeFlags8(u"Visible", &visible);
    archive.SerializeInt16(u"Depth", depth);
    archive.SerializeInt16(u"SubBlend", subBlend);
    archive.SerializeInt16(u"SeqNo", seq);
    archive.SerializeInt16(u"CombiNo", combi);
    archive.SerializeInt16(u"TextureNo", tex);
    archive.SerializeInt16(u"Status", status);
    archive.SerializeInt32(u"Mix", mix);
    archive.SerializeInt16(u"Blend", blend);
    archive.SerializeDouble(u"ZoomX", zx);
    archive.SerializeDouble(u"ZoomY", zy);
    TValueHolder* definition = GetDefinition();
    host_->Banks().Spds().Serialize(archive, definition, *host_);
    if (archive.IsLoading()) {
        // The definition goes in first because TakeDefinition resets the play state; the saved
        // values are then laid over it.
        TakeDefinition(definition);
        TLayoutItem::MoveTo(x, y);
        visible_ = visible;
        userWord_ = depth;
        SetExtraOpacity(subBlend);
        SetOp(mix);
        blend_ = blend;
        Scale(zx, zy);
        // The selection as the factory made it; the play position starts over.
        Select(seq, combi, tex);
        // Select ends with Start, so stopping has to come after it. Whatever status was saved
        // other than kPlaying loads as stopped.
        if (status != kPlaying)
            Stop();
    }
    section.Close();
}

std::unique_ptr<TStageObject> SpdObjEx::Copy() const { return std::make_unique<SpdObjEx>(*this); }

// Compares the definitions by address, so two objects without a definition also match.
bool SpdObjEx::CanReplace(const TStageObject& other) const {
    const auto* o = dynamic_cast<const SpdObjEx*>(&other);
    return o && o->GetDefinition() == GetDefinition();
}

// ---- the factory ----

size_t TGraphicFactory::ParseOption(std::u16string_view text) {
    // Returns how much of the text was used, up to but not including the semicolon. The letters
    // count in upper case; other text goes to the base class.
    if (text.empty())
        return 0;
    int32_t* selector = text[0] == u'A'   ? &sequence
                        : text[0] == u'C' ? &combination
                        : text[0] == u'T' ? &texture
                                          : nullptr;
    if (!selector)
        return TResourceSet::ParseOption(text);
    // Without a semicolon find gives npos and min cuts it to the length. For "A12;C3" end is 3,
    // the number is read from "12" and sequence becomes 12.
    const size_t end = std::min(text.find(u';'), text.size());
    *selector = ParseAutoBaseInt(text.substr(1, end - 1));
    return end;
}

TArgbImageBase* TGraphicFactory::Load(const std::u16string& imageName, const TImageLoadOptions& loadOptions) {
    return host_.Banks().Surfaces().AcquireByName(imageName, loadOptions);
}

bool TGraphicFactory::Preload(const std::u16string& spec) {
    const std::unique_ptr<TStageObject> object = CreateByKind(spec);
    if (!object)
        return false;
    // The script's reference is added while the object still lives, because the object gives back
    // its own when it is destroyed on return. The other two kinds get no such reference here.
    if (const auto* picture = dynamic_cast<const SprObjEx*>(object.get()))
        host_.Banks().Surfaces().AddScriptRef(picture->Surface());
    return true;
}

// The spec is parsed as for creation, so that name and options lead to the surface that was loaded
// from it. A bad spec returns false without an error box.
bool TGraphicFactory::Unload(const std::u16string& spec) {
    if (!SetSpec(spec) || name.empty())
        return false;
    return host_.Banks().Surfaces().ReleaseByName(name, options);
}

// Goes by what follows the last dot, matched as a prefix without regard to case: "a.JPG" is a
// picture and "a.asx" a script, while "a.png" and a name without a dot give kNone, which leaves
// CreateByKind to try the kinds in turn.
TGraphicFactory::Kind TGraphicFactory::KindOfName(const std::u16string& name) {
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        return Kind::kNone;
    const std::u16string_view ext = std::u16string_view(name).substr(dot + 1);
    for (const char16_t* e : {u"bmp", u"argb", u"jpg"})
        if (StartsWithNoCase(ext, e))
            return Kind::kPicture;
    if (StartsWithNoCase(ext, u"as"))
        return Kind::kScript;
    for (const char16_t* e : {u"spd", u"wsd"})
        if (StartsWithNoCase(ext, e))
            return Kind::kDefinition;
    return Kind::kNone;
}

// Gives null when the name does not load as this kind, which lets CreateByKind go on to another.
std::unique_ptr<TStageObject> TGraphicFactory::Make(Kind kind) {
    switch (kind) {
        case Kind::kPicture: {
            auto object = std::make_unique<SprObjEx>(host_);
            if (!Apply(object.get()))
                return nullptr;
            // Apply took one reference of the bank's picture for the object.
            TArgbImageBase* surface = object->GetImage();
            // TakeSurface clears the image and sets it again, so the rectangle that Apply chose is
            // carried across. The object's surface_ is still null at that point, so nothing is
            // released and the reference from Apply simply passes to the object.
            const TRect source = object->GetSourceRect();
            object->TakeSurface(surface);
            object->SetSourceRect(source);
            return object;
        }
        case Kind::kScript: {
            auto object = std::make_unique<AnisObjEx>(host_);
            if (!object->LoadFile(name))
                return nullptr;
            object->Start();
            return object;
        }
        case Kind::kDefinition: {
            TValueHolder* definition = host_.Banks().Spds().ParseDefinition(name);
            if (!definition)
                return nullptr;
            auto object = std::make_unique<SpdObjEx>(host_);
            object->TakeDefinition(definition);
            object->Select(sequence, combination, texture);
            return object;
        }
        case Kind::kNone: break;
    }
    return nullptr;
}

std::unique_ptr<TStageObject> TGraphicFactory::CreateByKind(const std::u16string& spec) {
    // The factory can be used again, so selectors left from the previous spec are cleared before
    // this one is parsed.
    sequence = combination = texture = -1;
    if (!SetSpec(spec) || name.empty()) {
        host_.ShowError(ErrorBoxCode::kImageSpec, spec);
        return nullptr;
    }
    // The kind the extension suggests is tried first, but a wrong extension is no failure:
    // "title.jpg" is tried as picture, then script, then definition. Null at the end means that
    // none of them loaded, and no error box is shown for it here.
    const Kind chosen = KindOfName(name);
    if (chosen != Kind::kNone)
        if (auto object = Make(chosen))
            return object;
    if (std::u16string_view(name).starts_with(kSpdPrefix))
        if (auto object = Make(Kind::kDefinition))
            return object;
    for (Kind k : {Kind::kPicture, Kind::kScript, Kind::kDefinition})
        if (k != chosen)
            if (auto object = Make(k))
                return object;
    return nullptr;
}

// ---- saved objects ----

std::unique_ptr<TStageObject> NewStageObject(int32_t code, TStageHost& host) {
    // The objects come without picture or definition; their Serialize supplies it when loading.
    switch (code) {
        case TStageObject::kCodePicture: return std::make_unique<SprObjEx>(host);
        case TStageObject::kCodeScript: return std::make_unique<AnisObjEx>(host);
        case TStageObject::kCodeDefinition: return std::make_unique<SpdObjEx>(host);
        default: return nullptr;
    }
}

void SaveGraphicObject(TSerializer& archive, const std::u16string& name, TStageObject* object) {
    {
        // The section is opened and closed empty, just to mark the name. SerializeGraphicObject
        // must read the same mark and one-byte code in the same order.
        TSerialSection section(archive, name);
        section.Close();
    }
    archive.WriteByte(u"Code", uint8_t(object ? object->Code() : TStageObject::kCodeNone));
    if (object)
        object->Serialize(archive);
}

void SerializeGraphicObject(TSerializer& archive, const std::u16string& name,
                            std::unique_ptr<TStageObject>& object, TStageHost& host) {
    if (archive.IsStoring()) {
        SaveGraphicObject(archive, name, object.get());
        return;
    }
    {
        TSerialSection section(archive, name);
        section.Close();
    }
    int32_t code = 0;
    archive.SerializeInt8(u"Code", code);
    // The old object goes before the new record is read, and the new one is handed over once it is
    // complete. If an unknown code or the record itself throws, the holder is left empty rather
    // than with a half-loaded object.
    object.reset();
    if (code == TStageObject::kCodeNone)
        return;
    std::unique_ptr<TStageObject> made = NewStageObject(code, host);
    if (!made)
        ThrowErrorMessage(kErrorSectionMismatch, u"Code");
    made->Serialize(archive);
    object = std::move(made);
}
