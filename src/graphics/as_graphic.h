// A picture driven by a compiled "as" script: the script sets its image, offset, position and
// opacity at scripted times on the game clock. Derived classes resolve image names.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/as_script.h"
#include "graphics/drawable.h"

class TRandom;

class TAsGraphic : public TAsScriptCode, public TDrawableImage {
public:
    TAsGraphic();
    TAsGraphic(const TAsGraphic& other);
    TAsGraphic& operator=(const TAsGraphic&) = delete;
    ~TAsGraphic() override;

    bool Assign(const TAsScriptCode& other) override;
    bool Compile(TStream* stream, const std::u16string& folder) override;
    bool LoadFile(const std::u16string& path) override;

    virtual TPoint GetBasePosition() const { return {baseX, baseY}; }
    virtual TPoint GetOffset() const { return {offsetX, offsetY}; }
    virtual void Start();
    virtual void Stop();
    virtual void Update(uint32_t now);
    // Shows the named image; the derived class resolves the name (relative to `name`, the folder).
    using TDrawParam::SetImage;
    virtual void SetImage(const std::u16string& imageName) = 0;
    virtual void Refresh() = 0;
    virtual void CopyFrom(const TAsGraphic& other);

    TSize GetDrawSize() const override;
    TSize GetSize() const override { return GetDrawSize(); }
    void SetVisible(bool visible) override;
    void SetX(int32_t x) override;
    void SetY(int32_t y) override;
    void MoveTo(int32_t x, int32_t y) override;
    void MoveBy(int32_t dx, int32_t dy) override;

    // Updates every live scripted picture of the group.
    static void UpdateGroup(int32_t group, uint32_t now);
    // The generator behind the "r" condition, shared by all scripted pictures.
    static TRandom& SharedRandom();
    static size_t LiveCount();

    int32_t group = 0;
    int32_t baseX = 0;
    int32_t baseY = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    uint8_t stopped = 1;
    uint32_t timeBase = 0;  // 0 = not yet taken
    uint32_t currentTime = 0;
    uint32_t nextTime = 0;
    size_t programCounter = 0;

    // A script whose jumps loop without ever becoming due later would spin inside one Update;
    // one update runs at most this many nodes.
    static constexpr int kMaxNodesPerUpdate = 100000;

private:
    void Join();
    void Leave();
    // Group, positions, stopped flag, the three times and the program counter.
    void CopyRuntime(const TAsGraphic& other);
    // The item position is always base + offset; written directly, since the layout item's own
    // movers call back into the overrides below.
    void PlaceItem() {
        x_ = SaturatedSum(baseX, offsetX);
        y_ = SaturatedSum(baseY, offsetY);
    }
    void Mark(TRect& dirty) const;
};
