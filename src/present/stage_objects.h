// The stage's graphic objects by file kind: plain pictures (SprObjEx, kind 1), pictures driven
// by an "as" script (AnisObjEx, kind 10) and sprite definitions (SpdObjEx, kind 20), each
// holding its picture through a bank; the factory that picks the kind by name; and the saved
// form of any of them with its "Code".
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine_roles.h"
#include "graphics/argb_image.h"
#include "graphics/as_graphic.h"
#include "graphics/chip_character.h"
#include "graphics/resource_set.h"
#include "graphics/sprite.h"
#include "present/banks.h"

class TSerializer;

// What the sprite state and the managers ask of every graphic object of the stage.
class TStageObject : public TGraphicObjectRole, public TBankHolder {
public:
    static constexpr int32_t kCodeNone = 0, kCodePicture = 1, kCodeScript = 2, kCodeDefinition = 3;

    explicit TStageObject(TStageHost& host) : host_(&host) {}
    virtual TLayoutItem& Item() = 0;
    const TLayoutItem& Item() const { return const_cast<TStageObject*>(this)->Item(); }
    // The saved "Code" of the kind.
    virtual int32_t Code() const = 0;
    // Its own record, after the "Code".
    virtual void Serialize(TSerializer& archive) = 0;
    // A new object of the same kind sharing the bank objects, with references of its own.
    virtual std::unique_ptr<TStageObject> Copy() const = 0;
    // Whether the object can take the other's place: kinds 1 and 10 the same kind, image and
    // source rectangle; kind 20 the same kind and definition.
    virtual bool CanReplace(const TStageObject& other) const = 0;
    virtual void SetBlendType(int32_t value) = 0;

    int32_t Kind() const override { return Item().GetKind(); }
    int32_t LayerNo() const override { return layer_; }
    void ClearTask(GrDwarf* task) override {
        if (task_ == task)
            task_ = nullptr;
    }
    void SetTask(GrDwarf* task) { task_ = task; }
    void SetLayerNo(int32_t layer) { layer_ = layer; }
    void SetBlendValue(int32_t value) { Item().SetBlend(value); }
    void PlaceAt(int32_t x, int32_t y) { Item().MoveTo(x, y); }
    // Where a script's (x, y) with a placement offset puts the object, on the host's screen:
    // per axis, an alignment code in the coordinate is placed on the screen, one in the offset
    // aligns the object on its own size, else the offset is taken off.
    TPoint ScreenPosition(int32_t x, int32_t y, int32_t offsetX, int32_t offsetY) const {
        return Item().ResolvePositionOn(host_->ScreenSize(), x, y, offsetX, offsetY);
    }
    void PlaceScriptPosition(int32_t x, int32_t y, int32_t offsetX, int32_t offsetY) {
        Item().MoveTo(ScreenPosition(x, y, offsetX, offsetY));
    }
    void RedrawObject() { Item().Invalidate(); }
    TStageHost& Host() const { return *host_; }

protected:
    TStageHost* host_;
    int32_t layer_ = -1;
    GrDwarf* task_ = nullptr;  // not owned
};

class SprObjEx : public TImageSprite, public TStageObject {
public:
    explicit SprObjEx(TStageHost& host) : TStageObject(host) {}
    SprObjEx(const SprObjEx& other);
    SprObjEx& operator=(const SprObjEx&) = delete;
    ~SprObjEx() override { ReleaseResources(); }

    // The bank's picture (one reference already taken for this object).
    void TakeSurface(TArgbImageBase* surface);
    // A picture of its own that no bank holds (the flattened background).
    void TakeImage(std::unique_ptr<TArgbImageBase> image);
    TArgbImageBase* Surface() const { return surface_ ? surface_ : own_.get(); }

    void Draw(TArgbImageBase& target) override { DrawWithOpacity(target, 255); }
    TLayoutItem& Item() override { return *this; }
    int32_t Code() const override { return kCodePicture; }
    // Record "SprObjEx".
    void Serialize(TSerializer& archive) override;
    std::unique_ptr<TStageObject> Copy() const override;
    bool CanReplace(const TStageObject& other) const override;
    void SetBlendType(int32_t value) override { SetOp(static_cast<uint32_t>(value)); }
    void ReleaseResources() override;

private:
    TArgbImageBase* surface_ = nullptr;  // held through the surface bank
    std::unique_ptr<TArgbImageBase> own_;
};

class AnisObjEx : public TAsGraphic, public TStageObject {
public:
    static constexpr uint16_t kKind = 10;

    explicit AnisObjEx(TStageHost& host) : TStageObject(host) {}
    AnisObjEx(const AnisObjEx& other);
    AnisObjEx& operator=(const AnisObjEx&) = delete;
    ~AnisObjEx() override { ReleaseResources(); }

    // Keeps the name, loads the script and puts every picture it names into the surface bank
    // as cache; false when the script does not load.
    bool LoadFile(const std::u16string& path) override;
    // The picture "folder\name" from the surface bank; the one shown before goes back.
    void SetImage(const std::u16string& imageName) override;
    void Refresh() override { Invalidate(); }
    uint16_t GetKind() const override { return kKind; }
    void Draw(TArgbImageBase& target) override { DrawWithOpacity(target, 255); }

    TLayoutItem& Item() override { return *this; }
    int32_t Code() const override { return kCodeScript; }
    // Record "AnisObjEx".
    void Serialize(TSerializer& archive) override;
    std::unique_ptr<TStageObject> Copy() const override;
    bool CanReplace(const TStageObject& other) const override;
    void SetBlendType(int32_t value) override { SetOp(static_cast<uint32_t>(value)); }
    void ReleaseResources() override;
    const std::u16string& ScriptName() const { return scriptName_; }

private:
    std::u16string scriptName_;
    TArgbImageBase* surface_ = nullptr;  // held through the surface bank
};

class SpdObjEx : public TSprite, public TStageObject {
public:
    explicit SpdObjEx(TStageHost& host) : TStageObject(host) {}
    SpdObjEx(const SpdObjEx& other);
    SpdObjEx& operator=(const SpdObjEx&) = delete;
    ~SpdObjEx() override { ReleaseResources(); }

    // The bank's definition (one reference already taken), shown from its start.
    void TakeDefinition(TValueHolder* definition);
    // Sequence when 0 or more, else combination, else texture, else sequence 0; then Start.
    void Select(int32_t sequence, int32_t combination, int32_t texture);

    TLayoutItem& Item() override { return *this; }
    int32_t Code() const override { return kCodeDefinition; }
    // Record "SpdObjEx".
    void Serialize(TSerializer& archive) override;
    std::unique_ptr<TStageObject> Copy() const override;
    bool CanReplace(const TStageObject& other) const override;
    void SetBlendType(int32_t value) override { SetOp(value); }
    void ReleaseResources() override;
};

// The graphic factory: names and options in, objects of the right kind out. Pictures come
// from the surface bank; nothing is kept here.
class TGraphicFactory : public TResourceSet {
public:
    explicit TGraphicFactory(TStageHost& host) : host_(host) {}

    // Null when nothing loads. An empty picture name shows 0x1004.
    std::unique_ptr<TStageObject> CreateByKind(const std::u16string& spec);
    // The script's preload: the object the name makes, of whichever kind, as a load makes it;
    // a plain picture's surface keeps one reference of the script's, which Unload gives back.
    // False when nothing loads.
    bool Preload(const std::u16string& spec);
    // The script's reference of the surface loaded from the name given back; false when it
    // holds none (objects that still show the picture keep theirs).
    bool Unload(const std::u16string& spec);
    // "A", "C" and "T" pick the sequence, combination and texture; the rest is the base's.
    size_t ParseOption(std::u16string_view text) override;
    // One reference of the bank's picture; the caller gives it back.
    TArgbImageBase* Load(const std::u16string& imageName, const TImageLoadOptions& loadOptions) override;

    int32_t sequence = -1;
    int32_t combination = -1;
    int32_t texture = -1;

private:
    enum class Kind { kNone, kPicture, kScript, kDefinition };
    static Kind KindOfName(const std::u16string& name);
    std::unique_ptr<TStageObject> Make(Kind kind);

    TStageHost& host_;
};

// A new object of the saved code's kind: 1 picture, 2 script, 3 definition; null otherwise.
std::unique_ptr<TStageObject> NewStageObject(int32_t code, TStageHost& host);

// The storing half alone, for holders that only look at their object.
void SaveGraphicObject(TSerializer& archive, const std::u16string& name, TStageObject* object);

// Two marks of the name, "Code" (int8), then the object's record. Loading always replaces
// what the reference held: "Code" 0 loads none; any code but 0 to 3 throws TError 0x100D.
void SerializeGraphicObject(TSerializer& archive, const std::u16string& name,
                            std::unique_ptr<TStageObject>& object, TStageHost& host);
