#include "game/shop_screen.h"

#include <algorithm>

#include "core/stream.h"
#include "graphics/layer_list.h"
#include "media/input_manager.h"
#include "media/input_record.h"
#include "present/doc_manager.h"
#include "resource/file_system.h"
#include "script/variable_store.h"

#include "game/screen_keys.h"

namespace {

constexpr const char16_t* kWindowSheet = u"gd/sys/w_shop.spd";
constexpr const char16_t* kDigitSheet = u"gd/sys/num1.spd";
constexpr const char16_t* kNameFile = u"script/item_nam.txt";
constexpr const char16_t* kMessageFile = u"script/item_msg.txt";

constexpr int32_t kPhaseChoice = 1;
constexpr int32_t kPhaseSlideIn = 2;
constexpr int32_t kPhaseSlideOut = 3;
constexpr int32_t kPhaseEnd = 4;

constexpr int32_t kArgBegin = 0;
constexpr int32_t kArgInput = 10;
constexpr int32_t kArgClosing = 20;
constexpr int32_t kArgChosen = 30;
constexpr int32_t kArgFinish = 40;

constexpr int32_t kSeRefused = 6;
constexpr int32_t kFrameOpen = 255;

constexpr float kWindowX = 28, kWindowY = 43;
constexpr float kRowStep = 38;
constexpr int32_t kKindCell = 7;
constexpr int32_t kPriceCell = 50;
constexpr int32_t kCloseCell = 3, kCloseHighCell = 4, kClosePressedCell = 5;
constexpr float kRowBottom = 36;
// Row names and the highlight, from the row text places.
constexpr float kRowTextX = 83, kRowTextY = 44;
constexpr float kHighlightDx = 16, kHighlightDy = 33, kNameDx = 33, kNameDy = 63;
constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr uint32_t kNameColour = 0xFFD7C7A2;       // 215, 199, 162
constexpr uint32_t kHighlightColour = 0xFFFFF6D2;  // 255, 246, 210

constexpr float RowY(int32_t r, float y0) { return y0 + kRowStep * static_cast<float>(r); }

const TLayoutRecordB* Layout() {
    static const auto table = [] {
        std::array<TLayoutRecordB, TShopScreen::kHighlight + 2> t{};
        size_t n = 0;
        t[n++] = {0, 0, 0, 0};
        for (int32_t r = 0; r < TShopScreen::kVisibleRows; ++r)
            t[n++] = {0, kKindCell, 39, RowY(r, 40)};
        constexpr float kDigitX[4] = {324, 311, 298, 285};
        for (int32_t r = 0; r < TShopScreen::kVisibleRows; ++r)
            for (float x : kDigitX)
                t[n++] = {1, kPriceCell, x, RowY(r, 44)};
        for (int32_t r = 0; r < TShopScreen::kVisibleRows; ++r)
            t[n++] = {0, 6, 337, RowY(r, 47)};
        t[n++] = {0, 1, 178, 5};
        t[n++] = {0, 2, 178, 221};
        t[n++] = {0, kCloseCell, 296, 227};
        t[n++] = {0, 13, 0, 0};
        t[n++] = {-1, 0, 0, 0};
        return t;
    }();
    return table.data();
}

// Up to 256 lines of a UTF-16LE file, each replacing its entry; a file that does not open
// leaves the texts as they are. The mark that starts the file is not part of the first text.
void ReadTexts(const char16_t* file, std::array<std::u16string, TShopScreen::kMaxRows>& texts) {
    if (!gFileSystem)
        return;
    std::unique_ptr<TStream> stream = gFileSystem->Open(file);
    if (!stream)
        return;
    for (size_t n = 0; n < texts.size(); ++n) {
        std::u16string line;
        stream->ReadLineWString(line);
        if (stream->AtEnd() && line.empty())
            break;
        if (n == 0 && !line.empty() && line.front() == kByteOrderMark)
            line.erase(0, 1);
        texts[n] = std::move(line);
        if (stream->AtEnd())
            break;
    }
}

}  // namespace

TShopScreen::TShopScreen(TScreenHost& host) : TGameScreen(host, kPhaseSlideOut, kPhaseEnd) {
    sheets_.AddByName(kWindowSheet);
    sheets_.AddByName(kDigitSheet);
    window_.BuildB(Layout(), sheets_);
    for (int32_t n = 0; n < window_.Count(); ++n) {
        TFloatSprite& e = window_.ElementAt(n);
        home_[static_cast<size_t>(n)] = {e.X() + kWindowX, e.Y() + kWindowY};
    }
    window_.SetLevel(kLevel);
    for (TScreenLabel& name : names_) {
        name.Style().SetColorRaw(kNameColour);
        name.Style().SetLayer(kNameLevel);
    }
    ReadTexts(kNameFile, nameText_);
    ReadTexts(kMessageFile, messageText_);
    ReadItemVariables();
    Place();
}

TShopScreen::~TShopScreen() = default;

bool TShopScreen::Operation(int32_t command, int32_t param) {
    switch (command) {
        case screen_cmd::kShopOpen: return Open(param);
        case screen_cmd::kShopStart: return Start();
        case screen_cmd::kShopClose: return Close(false);
        case screen_cmd::kShopCloseEnd: return Close(true);
        case screen_cmd::kShopIdle: return GetPhase() == kPhaseIdle;
        default: return true;
    }
}

bool TShopScreen::Open(int32_t mode) {
    mode_ = mode;
    ReadItemVariables();
    SetPhase(kPhaseSlideIn, 0);
    return true;
}

bool TShopScreen::Start() { return StartWhenIdle(kPhaseChoice, kArgBegin); }

bool TShopScreen::Close(bool endTask) {
    if (!CloseWhenIdle(endTask))
        return false;
    TakeBackDescription();
    return true;
}

void TShopScreen::Update() {
    switch (GetPhase()) {
        case kPhaseChoice: RunInput(); break;
        case kPhaseSlideIn: SlideIn(); break;
        case kPhaseSlideOut: SlideOut(); break;
        case kPhaseEnd: EndSelf(); break;
        default: break;
    }
}

const std::u16string& TShopScreen::ItemName(int32_t item) const {
    static const std::u16string kNone;
    return item >= 0 && item < kMaxRows ? nameText_[static_cast<size_t>(item)] : kNone;
}

const std::u16string& TShopScreen::ItemMessage(int32_t item) const {
    static const std::u16string kNone;
    return item >= 0 && item < kMaxRows ? messageText_[static_cast<size_t>(item)] : kNone;
}

// The rows are 256 at most whatever $ItemNum says; the kinds are read quietly, so an item number
// outside $ItemKindTbl gives kind 0.
void TShopScreen::ReadItemVariables() {
    if (!HasVar(u"$ItemNum"))
        return;
    rowCount_ = std::clamp(ReadVar(u"$ItemNum"), 0, kMaxRows);
    if (HasVar(u"$ItemBuf") && HasVar(u"$ItemPrice") && HasVar(u"$ItemKindTbl")) {
        for (int32_t i = 0; i < rowCount_; ++i) {
            const size_t row = static_cast<size_t>(i);
            item_[row] = ReadVar(u"$ItemBuf", i);
            price_[row] = ReadVar(u"$ItemPrice", i);
            kind_[row] = ReadVar(u"$ItemKindTbl", item_[row]);
        }
        cursor_ = 0;
        top_ = 0;
        saved_ = 0;
    }
    window_.ElementAt(kCloseButton).Show(mode_ != kModeRequired);
    Refresh();
}

void TShopScreen::Refresh() {
    for (int32_t r = 0; r < kVisibleRows; ++r) {
        const int32_t i = top_ + r;
        TFloatSprite& icon = window_.ElementAt(kIcon + r);
        TFloatSprite& mark = window_.ElementAt(kPriceMark + r);
        if (i >= rowCount_) {
            icon.Show(false);
            mark.Show(false);
            DrawNumberSprites(-1, window_, kPriceDigit + 4 * r, 4, kPriceCell, false);
            continue;
        }
        const size_t row = static_cast<size_t>(i);
        ShowAtCell(icon, true, kind_[row] + kKindCell);
        DrawNumberSprites(price_[row], window_, kPriceDigit + 4 * r, 4, kPriceCell, false);
        mark.Show(price_[row] >= 0);
    }
    window_.ElementAt(kUpArrow).Show(top_ > 0);
    window_.ElementAt(kDownArrow).Show(top_ + kVisibleRows < rowCount_);
    TFloatSprite& close = window_.ElementAt(kCloseButton);
    const int32_t closeCell = cursor_ == kClose ? kCloseHighCell : kCloseCell;
    if (close.Cell() != closeCell)
        close.SetCell(closeCell);
    if (GetPhase() == kPhaseChoice)
        ShowItemText();
}

// The description goes into the current message frame at once (clear, then print) and the
// stage is drawn again with it. It is the shop's own display, not the story: the frame's log
// recording is held off meanwhile, so moving the cursor over the list never fills the log.
void TShopScreen::ShowItemText() {
    gDoc* doc = Host().Document();
    if (!doc)
        return;
    doc->SetVisible(true);
    gDocFrame& frame = doc->CurrentFrame();
    if (!describing_) {
        describedFrame_ = doc->FrameNo();
        blendBefore_ = frame.Blend;
    }
    frame.SetBlend(kFrameOpen);
    const bool recording = frame.RecLog;
    frame.RecLog = false;
    frame.ClearText();
    const int32_t i = top_ + cursor_;
    if (cursor_ >= 0 && cursor_ < kVisibleRows && i < rowCount_) {
        const std::u16string& text = ItemMessage(item_[static_cast<size_t>(i)]);
        if (!text.empty())
            frame.Print(text);
    }
    frame.RecLog = recording;
    description_ = frame.Doc();
    describing_ = true;
    Host().RedrawText();
    if (TLayerList* layers = Host().ScreenLayers())
        layers->InvalidateRect(frame.Area());
}

// The description is the shop's display: it goes with the shop, unless the script has written
// the frame since. A frame the shop opened closes again, and with it the buttons that stand by
// the text (they follow frame 0): the screens after the shop show no text.
void TShopScreen::TakeBackDescription() {
    if (!describing_)
        return;
    describing_ = false;
    gDoc* doc = Host().Document();
    gDocFrame* frame = doc ? doc->GetFrame(describedFrame_) : nullptr;
    if (!frame || frame->Doc() != description_)
        return;
    frame->ClearText();
    if (frame->Blend == kFrameOpen)
        frame->SetBlend(blendBefore_);
    Host().RedrawText();
    if (TLayerList* layers = Host().ScreenLayers())
        layers->InvalidateRect(frame->Area());
}

// Every position is its home and the slide offset alone, so a second Open lands in place.
void TShopScreen::Place() {
    for (int32_t n = 0; n < window_.Count(); ++n) {
        if (n == kHighlight)
            continue;
        const Home& h = home_[static_cast<size_t>(n)];
        window_.ElementAt(n).SetPosition(h.x + offset_, h.y);
    }
}

void TShopScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    if (!shown_ || !layers) {
        window_.Withdraw();
        for (TScreenLabel& name : names_)
            name.Withdraw();
        return;
    }
    TFloatSprite& highlight = window_.ElementAt(kHighlight);
    highlight.Show(false);
    for (int32_t r = 0; r < kVisibleRows; ++r) {
        TScreenLabel& name = names_[static_cast<size_t>(r)];
        const int32_t i = top_ + r;
        if (i >= rowCount_) {
            name.Withdraw();
            continue;
        }
        const float y = RowY(r, kRowTextY);
        if (r == cursor_) {
            highlight.SetPosition(kRowTextX + offset_ + kHighlightDx, y + kHighlightDy);
            highlight.Show(true);
        }
        name.Style().SetColorRaw(r == cursor_ ? kHighlightColour : kNameColour);
        name.SetText(ItemName(item_[static_cast<size_t>(i)]));
        // The row's text place is the foot of its line: the name stands on it, level with the
        // price.
        name.SetPosition(kRowTextX + offset_ + kNameDx, y + kNameDy - kNameSize);
    }
    window_.Draw(*layers);
    for (int32_t r = 0; r < kVisibleRows && top_ + r < rowCount_; ++r)
        names_[static_cast<size_t>(r)].Draw(*layers);
}

// The first frame shows the window at its outside place; each later one moves it a step.
void TShopScreen::SlideIn() {
    MovePanelIn(
        offset_, kSlideStep, 0.0f, shown_, [this] { offset_ = kOutside - kSlideStep; }, [this] { Place(); });
}

// Once out of sight the window moves a further window's width.
void TShopScreen::SlideOut() {
    MovePanelOut(
        offset_, -kSlideStep, kOutside, [](float at) { return at + kOutside; }, shown_, [this] { Place(); });
}

TRect TShopScreen::RowRect(int32_t r) {
    // From the icon to the icon's x plus the price mark's, so the row's price mark is in it; the
    // part past the window's right edge answers nothing else.
    const TFloatSprite& icon = window_.ElementAt(kIcon + r);
    const TFloatSprite& mark = window_.ElementAt(kPriceMark + r);
    const auto left = static_cast<int32_t>(icon.X());
    const auto top = static_cast<int32_t>(icon.Y());
    return TRect{left, top, static_cast<int32_t>(icon.X() + mark.X()),
                 top + static_cast<int32_t>(kRowBottom)};
}

int32_t TShopScreen::LastVisibleRow() const {
    return std::max(0, std::min(kVisibleRows - 1, rowCount_ - 1 - top_));
}

void TShopScreen::RunInput() {
    switch (GetArg()) {
        case kArgBegin:
            Refresh();
            SetArg(kArgInput, 0);
            Host().ResetMouseCapture();
            break;
        case kArgInput: {
            const TInputRecord& input = Host().FirstInput();
            const int32_t oldTop = top_, oldCursor = cursor_;
            ReadKeys(input.repeat.buttons);
            ReadPointer();
            if (top_ != oldTop || cursor_ != oldCursor) {
                if (cursor_ >= 0)
                    Host().PlaySystemSE(kSeCursor, 0);
                Refresh();
            }
            const uint32_t pressed = input.pressed.buttons;
            if ((pressed & kButtonOk) != 0 && cursor_ >= 0) {
                if (cursor_ == kClose) {
                    Host().PlaySystemSE(kSeConfirm, 0);
                    SetArg(kArgClosing, 0);
                    break;
                }
                if (cursor_ < kVisibleRows) {
                    // A row without an item is no choice.
                    if (top_ + cursor_ < rowCount_) {
                        Host().PlaySystemSE(kSeConfirm, 0);
                        SetArg(kArgChosen, 0);
                        break;
                    }
                    Host().PlaySystemSE(kSeRefused, 0);
                }
            }
            if ((input.repeat.buttons & kButtonOk) != 0) {
                if (cursor_ == kScrollUp && top_ > 0) {
                    --top_;
                    Host().PlaySystemSE(kSeConfirm, 0);
                    Refresh();
                } else if (cursor_ == kScrollDown && top_ < rowCount_ - kVisibleRows) {
                    ++top_;
                    Host().PlaySystemSE(kSeConfirm, 0);
                    Refresh();
                }
            }
            // A required choice cannot be cancelled, unless there is nothing to choose.
            if ((pressed & kButtonCancel) != 0 && (mode_ != kModeRequired || rowCount_ == 0)) {
                Host().PlaySystemSE(kSeCancel, 0);
                SetArg(kArgClosing, 0);
            }
            break;
        }
        case kArgClosing:
            window_.ElementAt(kCloseButton).SetCell(kClosePressedCell);
            cursor_ = kClose;
            SetArg(kArgFinish, 0);
            break;
        case kArgChosen: SetArg(kArgFinish, 0); break;
        case kArgFinish:
            if (HasVar(u"$SelectItemNo"))
                Host().Variables()->WriteElement(u"$SelectItemNo", 0,
                                                 cursor_ == kClose ? -1 : top_ + cursor_);
            SetPhase(kPhaseIdle, 0);
            Refresh();
            break;
        default: break;
    }
}

void TShopScreen::ReadKeys(uint32_t repeat) {
    const bool onRow = cursor_ >= 0 && cursor_ < kVisibleRows;
    if ((repeat & kButtonUp) != 0) {
        if (cursor_ == kClose)
            cursor_ = LastVisibleRow();
        else if (!onRow)
            cursor_ = 0;  // from no row or an arrow: the top row
        else if (cursor_ == 0 && top_ > 0)
            --top_;
        else if (cursor_ > 0)
            --cursor_;
    } else if ((repeat & kButtonDown) != 0 && cursor_ != kClose) {
        // From no row the next row is row 0; from an arrow, as from the last row, the cursor
        // takes the last visible row and the list scrolls.
        if (cursor_ < kVisibleRows - 1 && cursor_ < rowCount_ - 1)
            ++cursor_;
        else {
            cursor_ = LastVisibleRow();
            if (top_ < rowCount_ - kVisibleRows)
                ++top_;
        }
    } else if ((repeat & kButtonLeft) != 0) {
        if (cursor_ == kClose)
            cursor_ = saved_;
    } else if ((repeat & kButtonRight) != 0 && mode_ != kModeRequired && cursor_ != kClose) {
        // The close button remembers the row it was left from (row 0 when there was none).
        saved_ = onRow ? cursor_ : 0;
        cursor_ = kClose;
    }
}

void TShopScreen::ReadPointer() {
    if (!Host().PointerActive())
        return;
    if (cursor_ >= 0 && cursor_ < kVisibleRows)
        saved_ = cursor_;
    cursor_ = -1;
    const TMouseInput& mouse = Host().Mouse();
    const int32_t x = mouse.cursorX, y = mouse.cursorY;
    for (int32_t r = 0; r < kVisibleRows && r < rowCount_ - top_; ++r)
        if (Holds(RowRect(r), x, y))
            cursor_ = r;
    if (Holds(window_.ElementAt(kUpArrow).ScreenRect(), x, y))
        cursor_ = kScrollUp;
    if (Holds(window_.ElementAt(kDownArrow).ScreenRect(), x, y))
        cursor_ = kScrollDown;
    if (mode_ != kModeRequired && Holds(window_.ElementAt(kCloseButton).ScreenRect(), x, y))
        cursor_ = kClose;
}

std::unique_ptr<TGameScreen> MakeShopScreen(TScreenHost& host) { return std::make_unique<TShopScreen>(host); }
