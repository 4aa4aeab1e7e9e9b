/*
 * Plays a compiled list of timed nodes on a picture. Start rewinds the list, and Update, given the
 * current clock, runs the nodes that have come due, changing image, offset, base position and
 * opacity and invalidating the area touched. The item stands at base plus offset, so callers move
 * the base while the script works on both. Constructors and the destructor keep a process-wide set
 * of live pictures, which UpdateGroup walks to update one group. A picture begins stopped, and
 * loading or assigning a script stops it again, so Start or a change to visible has to follow
 * before Update runs nodes.
 */
#include "graphics/as_graphic.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/random.h"
#include "graphics/rect.h"
#include "graphics/screen_canvas.h"
#include "platform/clock.h"

namespace {

// Built on first use, so a picture constructed during static initialisation finds it ready. The
// set does not own its pictures.
std::vector<TAsGraphic*>& LiveSet() {
    static std::vector<TAsGraphic*> live;
    return live;
}

// Moves on whenever a scripted picture goes, so a walk over a copy of the live set knows when
// it must look its entries up again.
uint64_t& Departures() {
    static uint64_t count = 0;
    return count;
}

// The operator numbers are the table positions that OperatorNumber returns when the script is
// compiled, so both must change together. An unknown operator is false, which means no jump.
bool Compare(int64_t value, int32_t op, int64_t number) {
    switch (op) {
        case 0: return value > number;
        case 1: return value >= number;
        case 2: return value < number;
        case 3: return value <= number;
        case 4: return value == number;
        case 5: return value != number;
        default: return false;
    }
}

}  // namespace

TRandom& TAsGraphic::SharedRandom() {
    static TRandom random;
    return random;
}

size_t TAsGraphic::LiveCount() { return LiveSet().size(); }

void TAsGraphic::Join() {
    auto& live = LiveSet();
    // The test must come before the push. It seeds the generator when the set goes from empty to
    // one picture, which happens again if the last picture goes and a new one comes.
    if (live.empty())
        SharedRandom().Seed(static_cast<uint32_t>(plat::WallTime()));
    live.push_back(this);
}

void TAsGraphic::Leave() {
    // Without this count a walk in UpdateGroup would go on to call Update on a picture that has
    // been destroyed.
    ++Departures();
    auto& live = LiveSet();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

TAsGraphic::TAsGraphic() { Join(); }

// The program counter makes sense just for the same node list, so callers copy the script first.
void TAsGraphic::CopyRuntime(const TAsGraphic& other) {
    group = other.group;
    baseX = other.baseX;
    baseY = other.baseY;
    offsetX = other.offsetX;
    offsetY = other.offsetY;
    stopped = other.stopped;
    timeBase = other.timeBase;
    currentTime = other.currentTime;
    nextTime = other.nextTime;
    programCounter = other.programCounter;
}

TAsGraphic::TAsGraphic(const TAsGraphic& other) : TAsScriptCode(), TDrawableImage(other) {
    TAsScriptCode::Assign(other);
    CopyRuntime(other);
    // A copy has to enter the live set itself, or UpdateGroup would not reach it.
    Join();
}

TAsGraphic::~TAsGraphic() { Leave(); }

// Stops the picture even when it is assigned to itself, though the base call then leaves the nodes
// alone.
bool TAsGraphic::Assign(const TAsScriptCode& other) {
    TAsScriptCode::Assign(other);
    stopped = 1;
    return true;
}

bool TAsGraphic::Compile(TStream* stream, const std::u16string& folder) {
    // A failed compile may leave a partial list: never run it with an old program counter.
    stopped = 1;
    programCounter = 0;
    return TAsScriptCode::Compile(stream, folder);
}

bool TAsGraphic::LoadFile(const std::u16string& path) {
    // Takes effect even if the file cannot be opened: the old nodes then remain, but they need a
    // new Start.
    stopped = 1;
    programCounter = 0;
    return TAsScriptCode::LoadFile(path);
}

void TAsGraphic::CopyFrom(const TAsGraphic& other) {
    if (&other == this)
        return;
    // Assign sets stopped, and CopyRuntime then puts the other picture's state in its place. In
    // the reverse order the copy of a running picture would stand still.
    Assign(other);
    TDrawParam::CopyFrom(other);
    CopyRuntime(other);
}

TSize TAsGraphic::GetDrawSize() const {
    // A width of -1 means the script has declared no size. The extent is then measured from the
    // base position: offset 10 and an image 50 wide give 60.
    if (sizeWidth != -1)
        return {sizeWidth, sizeHeight};
    return {SaturatedSum(offsetX, GetDrawWidth()), SaturatedSum(offsetY, GetDrawHeight())};
}

void TAsGraphic::SetVisible(bool visible) {
    // Setting the state it already has does not restart the script; a change from hidden to
    // visible plays it from the first node.
    if (visible != IsVisible()) {
        if (visible)
            Start();
        else
            Stop();
    }
    TLayoutItem::SetVisible(visible);
}

void TAsGraphic::SetX(int32_t x) {
    baseX = x;
    PlaceItem();
}

void TAsGraphic::SetY(int32_t y) {
    baseY = y;
    PlaceItem();
}

void TAsGraphic::MoveTo(int32_t x, int32_t y) {
    baseX = x;
    baseY = y;
    PlaceItem();
}

// Shifting base and item by the same amount keeps the item at base plus offset without placing it
// anew.
void TAsGraphic::MoveBy(int32_t dx, int32_t dy) {
    baseX += dx;
    baseY += dy;
    x_ += dx;
    y_ += dy;
}

void TAsGraphic::Start() {
    if (nodes.empty())
        return;
    stopped = 0;
    programCounter = 0;
    // Zero makes the next Update take its own clock as the start of the script. The base position
    // is not reset, so moves made by an earlier run stay in effect.
    timeBase = 0;
    currentTime = 0;
    nextTime = static_cast<uint32_t>(nodes[0]->time);
    offsetX = 0;
    offsetY = 0;
    Refresh();
    if (IsVisible())
        Invalidate();
}

void TAsGraphic::Stop() {
    stopped = 1;
    Refresh();
}

// Called before and after a change of place or image, so that both the old and the new area are
// redrawn.
void TAsGraphic::Mark(TRect& dirty) const {
    TRect r{x_, y_, SaturatedSum(x_, GetDrawWidth()), SaturatedSum(y_, GetDrawHeight())};
    dirty = UnionRect(dirty, r);
}

void TAsGraphic::Update(uint32_t now) {
    currentTime = now;
    // Taken before the test for hidden or stopped, so the base is set by the first update whatever
    // the state.
    if (timeBase == 0)
        timeBase = now;
    if (!IsVisible() || stopped)
        return;
    TRect dirty{};
    bool imageChanged = false;
    // Node times count from timeBase: with a base of 5000, a node at 200 is due once now reaches
    // 5200. Overdue nodes are caught up in one call.
    for (int guard = 0; now >= static_cast<uint32_t>(timeBase + nextTime); ++guard) {
        if (programCounter >= nodes.size() || guard >= kMaxNodesPerUpdate) {
            stopped = 1;  // a counter past a shortened list, or a loop that never waits
            break;
        }
        // The counter moves on before the node acts, so a jump can simply overwrite it.
        const TAsNode& node = *nodes[programCounter++];
        switch (node.kind) {
            case kAsSize: {
                const auto& s = static_cast<const TAsSizeNode&>(node);
                sizeWidth = s.width;
                sizeHeight = s.height;
                break;
            }
            case kAsImage: {
                const auto& n = static_cast<const TAsImageNode&>(node);
                Mark(dirty);
                if (n.image < 0 || static_cast<size_t>(n.image) >= imageNames.size())
                    TDrawParam::SetImage(nullptr);
                else
                    SetImage(imageNames[static_cast<size_t>(n.image)]);
                // An image node replaces the offset, whereas an offset node adds to it.
                offsetX = n.x;
                offsetY = n.y;
                PlaceItem();
                imageChanged = true;
                Mark(dirty);
                break;
            }
            case kAsOffset: {
                const auto& n = static_cast<const TAsOffsetNode&>(node);
                Mark(dirty);
                // Offsets and moves from the script add up on every pass: they stop at the limit.
                offsetX = SaturatedSum(offsetX, n.dx);
                offsetY = SaturatedSum(offsetY, n.dy);
                PlaceItem();
                Mark(dirty);
                break;
            }
            case kAsMove: {
                const auto& n = static_cast<const TAsMoveNode&>(node);
                Mark(dirty);
                baseX = SaturatedSum(baseX, n.dx);
                baseY = SaturatedSum(baseY, n.dy);
                PlaceItem();
                Mark(dirty);
                break;
            }
            case kAsBlend:
                SetOpacity(static_cast<const TAsBlendNode&>(node).value);
                Mark(dirty);
                break;
            case kAsJump: {
                const auto& j = static_cast<const TAsJumpNode&>(node);
                programCounter = static_cast<size_t>(std::max(j.targetIndex, 0));
                // Shifts the base so that the target is due at the instant of the jump. With base
                // 5000, a jump at 300 to time 100 gives base 5200, and the node at 100 is due at
                // 5300, just when the jump was.
                timeBase += nextTime - static_cast<uint32_t>(j.targetTime);
                break;
            }
            case kAsJumpIf: {
                // A conditional jump leaves timeBase alone: a target with an earlier time is due
                // at once, and a later one waits for its own time.
                const auto& f = static_cast<const TAsJumpIfNode&>(node);
                int64_t value = 0;
                switch (f.property) {
                    case 0: value = baseX; break;
                    case 1: value = baseY; break;
                    case 2: value = GetOpacity(); break;
                    case 3: {
                        // 64-bit so that |INT_MIN| does not overflow
                        int64_t r = static_cast<int32_t>(SharedRandom().Next());
                        value = (r < 0 ? -r : r) % 100;
                        break;
                    }
                }
                if (Compare(value, f.op, f.number))
                    programCounter = static_cast<size_t>(std::max(f.targetIndex, 0));
                break;
            }
            default: break;
        }
        if (programCounter >= nodes.size()) {
            stopped = 1;
            break;
        }
        uint32_t t = static_cast<uint32_t>(nodes[programCounter]->time);
        if (t != nextTime) {
            nextTime = t;
            // Nodes of the same time run together, but after a new image the later ones wait for
            // the next call even if due. Otherwise a late update would run through several images
            // and show just the last.
            if (imageChanged)
                break;
        }
    }
    if (!dirty.IsEmpty())
        if (TScreenCanvas* screen = TScreenCanvas::Instance())
            screen->InvalidateRect(dirty);
}

void TAsGraphic::UpdateGroup(int32_t group, uint32_t now) {
    // Copy first: an update may make or delete scripted pictures. One deleted meanwhile is not
    // touched; only after a deletion is the live set searched. The copy's room is kept from
    // one frame to the next (a walk inside a walk gets its own).
    static std::vector<TAsGraphic*> kept;
    static bool walking = false;
    std::vector<TAsGraphic*> own;
    std::vector<TAsGraphic*>& walk = walking ? own : kept;
    const bool outer = !walking;
    walking = true;
    walk.assign(LiveSet().begin(), LiveSet().end());
    // While this count stands still the copied pointers are all valid and no search is needed.
    // Pictures made during the walk are not in the copy and wait for a later call.
    const uint64_t departures = Departures();
    for (TAsGraphic* g : walk) {
        if (Departures() != departures && std::find(LiveSet().begin(), LiveSet().end(), g) == LiveSet().end())
            continue;
        if (g->group == group)
            g->Update(now);
    }
    if (outer)
        walking = false;
}
