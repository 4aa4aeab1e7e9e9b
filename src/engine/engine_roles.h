// What the engine calls of the managers that the presentation layer builds: the graphic
// manager, the document manager, the menu set and the bank set. The engine sees them only
// through these roles; the game's factories hand in the real ones, tests hand in stand-ins.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/rect.h"

namespace plat {
class TDisplay;
class TSurface;
}  // namespace plat
class GrDwarf;
class TSerializer;
class Thread;
// The banks of the bank set, the stage and the menu; the presentation defines them.
class TSurfaceBank;
class TAlphaChBank;
class TSpdBank;
class gGraphic;
class TMenuSet;

// A graphic object as the engine handles it: a task animating it keeps a pointer to it, and
// the object keeps one back.
class TGraphicObjectRole {
public:
    virtual ~TGraphicObjectRole() = default;
    // The layer it is drawn in; -1 for none.
    virtual int32_t LayerNo() const = 0;
    // The task animating it is going away; the object forgets it when it is that task.
    virtual void ClearTask(GrDwarf* task) = 0;
    // 1 plain picture, 10 animation script, 20 sprite definition.
    virtual int32_t Kind() const = 0;
};

// The graphic manager's media object (movies).
class TMediaRole {
public:
    virtual ~TMediaRole() = default;
    virtual bool IsPlaying() const = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Where it draws on the screen; empty when it does not say.
    virtual TRect ScreenRect() const { return {}; }
    // Draws its frame straight onto the display's back surface at (x, y).
    virtual void DrawOnDisplay(plat::TSurface& surface, int32_t x, int32_t y) {
        (void)surface;
        (void)x;
        (void)y;
    }
    // The display its pictures are made for, handed in whenever the display is made anew;
    // null while there is none.
    virtual void SetDisplay(plat::TDisplay* display) { (void)display; }
};

// The graphic manager's current layer object, which takes objects the system attaches.
class TLayerRole {
public:
    virtual ~TLayerRole() = default;
    virtual void Attach(TGraphicObjectRole* object) = 0;
};

class TGraphicRole {
public:
    virtual ~TGraphicRole() = default;
    virtual bool Init(int32_t width, int32_t height) = 0;
    virtual void Reset() = 0;
    virtual void Close() = 0;
    // Its part of the "gCore" record.
    virtual void Serialize(TSerializer& archive) = 0;
    // The frame loop: the draw step before each pass, the update of each pass that may be
    // presented, and the end-of-frame call when the loop returns to present.
    virtual void DrawStep() = 0;
    virtual void Update() = 0;
    virtual void EndFrame(int32_t flag) = 0;
    // Null when there is none.
    virtual TMediaRole* Media() = 0;
    virtual TLayerRole* CurrentLayer() = 0;
    // What a graphic task's saved "Layer" names: layers 0 to 255, and the screen object
    // for 256 and above. Null when nothing is there.
    virtual TGraphicObjectRole* LayerObject(int32_t layer) = 0;
    virtual TGraphicObjectRole* ScreenObject() = 0;
    // The presentation's stage behind this role, so that its users need no cast; null for a
    // stand-in.
    virtual gGraphic* Stage() { return nullptr; }
};

inline constexpr int32_t kDocFrameCount = 8;

class TDocRole {
public:
    virtual ~TDocRole() = default;
    virtual bool Init() = 0;
    virtual void Reset() = 0;
    virtual void Close() = 0;
    virtual void Serialize(TSerializer& archive) = 0;
    // The current frame's number and the system variables -12001 to -12003 it answers.
    virtual int32_t CurrentFrameNo() const = 0;
    virtual int32_t CurrentFrameValue(int32_t index) const = 0;
    // Frames 0 to 7: the mask that selects them and their visibility (0 hidden, 255 shown).
    virtual int32_t FrameMask(int32_t n) const = 0;
    virtual int32_t FrameVisibility(int32_t n) const = 0;
    virtual void SetFrameVisibility(int32_t n, int32_t visibility) = 0;
};

// The units of the current menu; the menu task shows them.
class TMenuSetRole {
public:
    virtual ~TMenuSetRole() = default;
    virtual void Clear() = 0;
    virtual void AddTextUnit(int32_t type, int32_t value, const std::u16string& text) = 0;
    // The unit takes the objects; any of them may be null.
    virtual void AddSpriteUnit(int32_t type, int32_t value, std::unique_ptr<TGraphicObjectRole> object1,
                               std::unique_ptr<TGraphicObjectRole> object2,
                               std::unique_ptr<TGraphicObjectRole> object3,
                               std::unique_ptr<TGraphicObjectRole> object4) = 0;
    virtual void AddUnitType6(int32_t value) = 0;
    virtual void SelectLastUnit() = 0;
    virtual void Serialize(TSerializer& archive) = 0;
    // The presentation's menu behind this role; null for a stand-in.
    virtual TMenuSet* Menu() { return nullptr; }
};

// The shared picture banks.
class TBankSetRole {
public:
    virtual ~TBankSetRole() = default;
    // Releases every entry (a restart).
    virtual void Clear() = 0;
    // Frees what no one uses and what goes over the budgets.
    virtual void Trim() = 0;
    // Gives back the bank entry a graphic object holds; null does nothing.
    virtual void ReleaseObjectResources(TGraphicObjectRole* object) = 0;
    virtual TSurfaceBank* GetSurfaceBank() = 0;
    virtual TAlphaChBank* GetAlphaChBank() = 0;
    virtual TSpdBank* GetSpdBank() = 0;
};
