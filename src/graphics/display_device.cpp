/*
 * Brings up the platform display for one window and keeps the objects that frames are drawn
 * through. Open makes the display object, the primary and the back surface, then ends in Restore,
 * which the loss handling uses as well. Drawing goes to the back surface through RetryOnBack, and
 * Present brings it to the primary by a copy or a flip. In a window the owner must call
 * GetClientRectOnScreen before presenting and after each move, because Present copies into the
 * stored rectangle. Close releases in a fixed order and can keep the display object for another
 * Open.
 */
#include "graphics/display_device.h"

#include "platform/clock.h"
#include "platform/platform.h"

namespace {

namespace dr = plat::display_result;

// Lets a real screen settle after a mode change; a headless display has none.
constexpr uint32_t kOpenSettleMs = 500;
constexpr uint32_t kDepthOf8BitDisplay = 8;
constexpr uint32_t kDefaultDepth = 16;
// The depths tried from the asked one on: 16 tries 16, 24, 32, 24, 16; 24 tries 24, 32, 24, 16;
// 32 tries 32, 24, 16.
constexpr uint32_t kDepthFallback[] = {16, 24, 32, 24, 16};
// Our surfaces never stay busy, but a loop on "still drawing" must end all the same.
constexpr int kMaxStillDrawingRetries = 1000;

}  // namespace

// Inside a destructor the virtual call runs this class's own Close, even if a derived class
// overrides it. If the display object is already gone, Close returns at once and sends no message.
TDisplayDevice::~TDisplayDevice() {
    Close(true);
    modeList_.clear();
    secondModeList_.clear();
}

// These four results keep their own code whichever step met them; the rest become defaultCode,
// which names the failed step. Running out of memory in SetDisplayMode thus gives
// kDisplayOutOfMemory, not kDisplaySetModeFailed.
uint32_t TDisplayDevice::MapResult(plat::DisplayResult result, uint32_t defaultCode) {
    switch (result) {
        case dr::OutOfMemory: return kDisplayOutOfMemory;
        case dr::OutOfVideoMemory: return kDisplayOutOfVideoMemory;
        case dr::NoHardware: return kDisplayNoHardware;
        case dr::UnsupportedMode: return kDisplayUnsupportedMode;
        default: return defaultCode;
    }
}

uint32_t TDisplayDevice::OpenMode(plat::WindowId window, bool fullScreen, uint32_t width, uint32_t height,
                                  uint32_t depth) {
    return Open(window, fullScreen, TDisplayModeRecord{width, height, depth});
}

uint32_t TDisplayDevice::Open(plat::WindowId window, bool fullScreen, const TDisplayModeRecord& mode) {
    if (window == plat::WindowId::None)
        return kDisplayNoWindow;
    window_ = window;
    fullScreen_ = fullScreen ? 1 : 0;
    width_ = mode.width;
    height_ = mode.height;
    // A record with depth 0 means no wish and gets 16. In a window the value is replaced below by
    // the desktop's depth.
    depth_ = mode.bitCount == 0 ? kDefaultDepth : mode.bitCount;

    // A display object kept by Close(false) is used again, so a changed softwareOnly_ takes effect
    // only after Close(true).
    if (!directDraw_) {
        if (const plat::DisplayResult r = plat::TDisplay::Create(softwareOnly_ != 0, directDraw_))
            return MapResult(r, kDisplayCreateFailed);
    }

    if (fullScreen_) {
        if (const plat::DisplayResult r = directDraw_->SetCooperativeLevel(window_, true))
            return MapResult(r, kDisplayCooperativeLevelFailed);
        if (EnumModes() < 1)
            return kDisplayNoModes;
        // start is an index into kDepthFallback. A depth other than 16, 24 or 32 has no place
        // there and ends full-screen opening with kDisplayNoDepth.
        int start = -1;
        if (depth_ == 16)
            start = 0;
        if (depth_ == 24)
            start = 1;
        if (depth_ == 32)
            start = 2;
        if (start < 0)
            return kDisplayNoDepth;
        // Only the depth gives way, never the width or height. Asked for 24 on a display that
        // offers the size in 16 only, the loop passes 24, 32 and 24 and stops with depth_ at 16,
        // which is then the depth set.
        bool found = false;
        for (int i = start; i < static_cast<int>(std::size(kDepthFallback)) && !found; ++i) {
            depth_ = kDepthFallback[i];
            found = HasMode(TDisplayModeRecord{width_, height_, depth_});
        }
        if (!found)
            return kDisplayNoDepth;
        if (const plat::DisplayResult r = directDraw_->SetDisplayMode(width_, height_, depth_))
            return MapResult(r, kDisplaySetModeFailed);
        // The first try asks for backBufferCount_ back buffers, 2 unless changed; if that fails, a
        // chain with a single one is enough.
        plat::DisplayResult r = directDraw_->CreatePrimarySurface(backBufferCount_, primary_);
        if (r != dr::Ok)
            r = directDraw_->CreatePrimarySurface(1, primary_);
        if (r != dr::Ok)
            return MapResult(r, kDisplayPrimaryFailed);
        if (const plat::DisplayResult rb = directDraw_->GetAttachedSurface(*primary_, back_))
            return MapResult(rb, kDisplayBackBufferFailed);
    } else {
        if (const plat::DisplayResult r = directDraw_->SetCooperativeLevel(window_, false))
            return MapResult(r, kDisplayCooperativeLevelFailed);
        depth_ = directDraw_->DesktopDepth();
        // Our windows are never top-most, so there is nothing to take back here.
        if (const plat::DisplayResult r = directDraw_->CreatePrimarySurface(0, primary_))
            return MapResult(r, kDisplayPrimaryFailed);
        // Video memory is tried first and any failure falls back to system memory. The flag
        // records which try made the surface, for BackInVideoMemory.
        backInVideoMemory_ = 1;
        plat::DisplayResult r = directDraw_->CreateOffscreenSurface(
            static_cast<int32_t>(width_), static_cast<int32_t>(height_), true, back_);
        if (r != dr::Ok) {
            backInVideoMemory_ = 0;
            r = directDraw_->CreateOffscreenSurface(static_cast<int32_t>(width_),
                                                    static_cast<int32_t>(height_), false, back_);
        }
        if (r != dr::Ok)
            return MapResult(r, kDisplayBackSurfaceFailed);
        if (const plat::DisplayResult rc = directDraw_->CreateClipper(clipper_))
            return MapResult(rc, kDisplayClipperFailed);
        if (const plat::DisplayResult rc = clipper_->SetWindow(window_))
            return MapResult(rc, kDisplayClipperWindowFailed);
        if (const plat::DisplayResult rc = directDraw_->SetClipper(*primary_, clipper_))
            return MapResult(rc, kDisplaySetClipperFailed);
    }

    if (!plat::IsHeadless())
        plat::Sleep(kOpenSettleMs);
    // Ending in Restore makes the palette an 8-bit desktop needs and sends the window
    // kMessageDisplayRestored, so the first opening and a later recovery notify it in the same
    // way.
    return Restore() ? kDisplayOk : kDisplayRestoreFailed;
}

// Rebuilds the list from nothing and returns its size. Only neighbours are compared, so equal
// modes that are not adjacent both stay. A failed enumeration returns 0, which Open reports as
// kDisplayNoModes.
int TDisplayDevice::EnumModes() {
    modeList_.clear();
    if (!directDraw_)
        return 0;
    const plat::DisplayResult r = directDraw_->EnumDisplayModes([this](const plat::DisplayMode& m) {
        const TDisplayModeRecord record{m.width, m.height, m.bitCount};
        // The same mode at another refresh rate comes right after; keep it once.
        if (modeList_.empty() || !(modeList_.back() == record))
            modeList_.push_back(record);
        return true;
    });
    if (r != dr::Ok)
        return 0;
    return static_cast<int>(modeList_.size());
}

// All three fields must match exactly. The answer depends on the last EnumModes and is false while
// the list is empty.
bool TDisplayDevice::HasMode(const TDisplayModeRecord& mode) const {
    for (const TDisplayModeRecord& m : modeList_)
        if (m == mode)
            return true;
    return false;
}

// The window is told first, while the surfaces still exist. The clipper is detached from the
// primary before either is released, and the display object goes last because the earlier steps
// call it.
void TDisplayDevice::Close(bool releaseDirectDraw) {
    if (!directDraw_)
        return;
    if (window_ != plat::WindowId::None)
        plat::SendMessage(window_, kMessageDisplayClosing, 0, 0);
    back_.reset();
    if (primary_) {
        if (clipper_)
            directDraw_->SetClipper(*primary_, nullptr);
        primary_.reset();
    }
    palette_.reset();
    clipper_.reset();
    if (fullScreen_) {
        directDraw_->SetCooperativeLevel(window_, false);
        directDraw_->RestoreDisplayMode();
    }
    if (releaseDirectDraw)
        directDraw_.reset();
}

// In full screen only the primary is asked, since the back surface was obtained from it as an
// attached surface; in a window the back surface is separate and can be lost alone.
bool TDisplayDevice::NeedsRestore() const {
    if (!primary_ || primary_->IsLost())
        return true;
    if (!fullScreen_ && (!back_ || back_->IsLost()))
        return true;
    return depth_ == kDepthOf8BitDisplay && !palette_;
}

// Works from the primary outwards and stops at the first failure, so the window gets the message
// only when everything needed is back. An existing palette is kept, not made again.
bool TDisplayDevice::Restore() {
    if (!primary_)
        return false;
    if (primary_->Restore() != dr::Ok)
        return false;
    if (!fullScreen_) {
        if (!back_ || back_->Restore() != dr::Ok)
            return false;
    }
    if (depth_ == kDepthOf8BitDisplay) {
        if (!palette_ && directDraw_->CreatePalette(palette_) != dr::Ok)
            return false;
    }
    plat::SendMessage(window_, kMessageDisplayRestored, 0, 0);
    return true;
}

// A window copies the back surface into screenRect_ and ignores useBlt. Full screen copies the
// whole surface with useBlt and flips without it. Only the flip retries and restores by itself;
// after a failed copy the caller has to check NeedsRestore.
bool TDisplayDevice::Present(bool useBlt) {
    if (!directDraw_)
        return false;
    if (!fullScreen_) {
        if (!primary_ || !back_)
            return false;
        return primary_->StretchFrom(&screenRect_, *back_, nullptr) == dr::Ok;
    }
    if (useBlt) {
        if (!back_ || !primary_)
            return false;
        return primary_->StretchFrom(nullptr, *back_, nullptr) == dr::Ok;
    }
    if (!primary_)
        return false;
    for (int attempt = 0; attempt < kMaxStillDrawingRetries; ++attempt) {
        const plat::DisplayResult r = primary_->Flip();
        if (r == dr::WasStillDrawing)
            continue;
        // The surfaces are brought back, but this frame was not shown, so the result is false even
        // if Restore succeeds.
        if (r == dr::SurfaceLost) {
            Restore();
            return false;
        }
        return r == dr::Ok;
    }
    return false;
}

// Repeats the call while the surface is still busy. After a loss it restores but does not repeat
// the call, so false tells the caller to draw again.
template <class Call>
bool TDisplayDevice::RetryOnBack(Call call) {
    if (!directDraw_ || !back_)
        return false;
    for (int attempt = 0; attempt < kMaxStillDrawingRetries; ++attempt) {
        const plat::DisplayResult r = call(*back_);
        if (r == dr::Ok)
            return true;
        if (r == dr::WasStillDrawing)
            continue;
        if (r == dr::SurfaceLost)
            Restore();
        return false;
    }
    return false;
}

bool TDisplayDevice::BltFastToBack(int32_t x, int32_t y, plat::TSurface& source, const plat::Rect* sourceRect,
                                   uint32_t flags) {
    // The copy never waits or keys here, so the flags have nothing left to choose.
    (void)flags;
    return RetryOnBack([&](plat::TSurface& back) { return back.CopyFrom(x, y, source, sourceRect); });
}

bool TDisplayDevice::FillRect(const plat::Rect& rect, uint32_t colour) {
    return RetryOnBack([&](plat::TSurface& back) { return back.ColourFill(&rect, colour); });
}

bool TDisplayDevice::Fill(uint32_t colour) {
    return RetryOnBack([&](plat::TSurface& back) { return back.ColourFill(nullptr, colour); });
}

// A flip can bring a buffer with older pixels to the back, so the colour is filled again after
// presenting. The result is true even if one of the steps failed.
bool TDisplayDevice::FillBothBuffers(uint32_t colour) {
    Fill(colour);
    Present(false);
    Fill(colour);
    return true;
}

plat::DisplayResult TDisplayDevice::FlipToGdi() {
    // Full screen here is a scaled window, so there is no separate desktop surface to flip to.
    return dr::Ok;
}

// True also covers having nothing to do: another depth, no palette or no primary. False means only
// that the primary is still lost after one attempt.
bool TDisplayDevice::RestorePalette() {
    if (depth_ != kDepthOf8BitDisplay || !palette_ || !primary_)
        return true;
    // Palettes are never lost with our surfaces; a lost primary comes back once.
    if (primary_->IsLost()) {
        primary_->Restore();
        return !primary_->IsLost();
    }
    return true;
}

// Both corners are converted separately: a 640 by 480 client area whose origin is at 100, 50 on
// the screen gives 100, 50, 740, 530. If the client rectangle can't be read, the earlier one
// stays.
void TDisplayDevice::GetClientRectOnScreen(plat::WindowId window) {
    plat::Rect client;
    if (!plat::GetClientRect(window, client))
        return;
    plat::Point topLeft{client.left, client.top};
    plat::Point bottomRight{client.right, client.bottom};
    plat::ClientToScreen(window, topLeft);
    plat::ClientToScreen(window, bottomRight);
    screenRect_ = plat::Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}
