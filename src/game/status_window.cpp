/*
 * Shows a character's profile as labels, numbers and bars that slide in from both sides, either as
 * the full set with a birthday card or as a short list. ReadProfile copies script variables into
 * target_, Layout chooses what is visible and where it belongs, DrawRows turns shown_ into digits
 * and bars, and Place adds the slide offset. Update runs one step of the current phase per call.
 * After UpdateValues, shown_ counts towards target_ until they agree.
 */
#include "game/status_window.h"

#include <algorithm>

#include "graphics/layer_list.h"


namespace {

constexpr const char16_t* kLabelSheet = u"gd/sys/w_stat1.spd";
constexpr const char16_t* kCardSheet = u"gd/sys/w_stat2.spd";
constexpr const char16_t* kDigitSheet = u"gd/sys/num1.spd";


// The slide-out and end phases are also handed to the TGameScreen constructor, so these numbers
// must stay distinct from each other and from kPhaseIdle.
constexpr int32_t kPhaseSlideIn = 1;
constexpr int32_t kPhaseSlideOut = 2;
constexpr int32_t kPhaseEnd = 3;
constexpr int32_t kPhaseCount = 4;

constexpr int32_t kTypeList = 1;
// Rows 0 to 12 take their values from $Param and the five after them from kBodyNames; the body
// sizes are stored from this index on.
constexpr int32_t kParams = 13;
constexpr int32_t kBarCell = 18;
constexpr float kBarCellWidth = 16.0f;

// Labels: rows 0-12 on the right, 13-17 (the body sizes) on the left; list slots on the right.
constexpr float kRightX = 520, kRightY = 116, kLeftX = 120, kLeftY = 316, kListY = 94, kRowStep = 25;
// A row's digits (ones, tens, hundreds) and bar from its label.
constexpr float kDigitDx[3] = {11, -2, -15};
constexpr float kDigitDy = -9;
constexpr float kBarDx = 29, kBarDy = -5;

// The birthday card, moved by (19, 225): the card, year digits, month digits, day digits and the
// blood mark (sheet: 0 the card sheet, 1 digits).
constexpr float kCardX = 19, kCardY = 225;
constexpr int32_t kCardDigitCell = 40;
struct CardPiece {
    int32_t sheet;
    float x, y;
};
// Each number's digits stand ones first, so x falls as the index rises. Layout addresses the year
// at 1, the month at 5 and the day at 7, and a reordered table needs those indices changed too.
constexpr CardPiece kCard[] = {{0, 0, 0},    {1, 110, 17}, {1, 97, 17},  {1, 84, 17},  {1, 71, 17},
                               {1, 141, 17}, {1, 128, 17}, {1, 176, 17}, {1, 163, 17}, {0, 71, 41}};
constexpr int32_t kCardPieces = static_cast<int32_t>(std::size(kCard));
constexpr int32_t kBloodMark = 9;
static_assert(kBloodMark + 1 == kCardPieces);

const char16_t* const kBodyNames[5] = {u"$Height", u"$Weight", u"$Bust", u"$Waist", u"$Hip"};

}  // namespace

TStatusScreen::TStatusScreen(TScreenHost& host) : TGameScreen(host, kPhaseSlideOut, kPhaseEnd) {
    TValueHolder* labelSheet = sheets_.AddByName(kLabelSheet);
    TValueHolder* cardSheet = sheets_.AddByName(kCardSheet);
    TValueHolder* digitSheet = sheets_.AddByName(kDigitSheet);
    labels_.Resize(kRows);
    for (int32_t r = 0; r < kRows; ++r) {
        labels_.ElementAt(r).SetSheet(labelSheet);
        labels_.ElementAt(r).SetCell(r);
    }
    card_.Resize(kCardPieces);
    for (int32_t i = 0; i < kCardPieces; ++i) {
        card_.ElementAt(i).SetSheet(kCard[i].sheet == 0 ? cardSheet : digitSheet);
        card_.ElementAt(i).SetCell(kCard[i].sheet == 0 ? 0 : kCardDigitCell);
    }
    list_.Resize(kListSlots);
    for (int32_t k = 0; k < kListSlots; ++k)
        list_.ElementAt(k).SetSheet(labelSheet);
    digits_.Resize(kRows * 3);
    for (int32_t i = 0; i < kRows * 3; ++i) {
        digits_.ElementAt(i).SetSheet(digitSheet);
        digits_.ElementAt(i).SetCell(kSteadyCell);
    }
    bars_.Resize(kRows);
    for (int32_t r = 0; r < kRows; ++r) {
        bars_.ElementAt(r).SetSheet(labelSheet);
        bars_.ElementAt(r).SetCell(kBarCell);
    }
    for (TSpriteGroup* g : {&labels_, &card_, &list_, &digits_, &bars_})
        g->SetLevel(kLevel);
    // A shown value of -1 means the row has displayed nothing yet. A target still at -1 means its
    // variable was never read; DrawRows then hides the bar and writes 0.
    shown_.fill(-1);
    target_.fill(-1);
    ids_.fill(0);
    base_.fill(kSteadyCell);
    Layout();
}

TStatusScreen::~TStatusScreen() = default;

// A command that is not listed does nothing and answers true.
bool TStatusScreen::Operation(int32_t command, int32_t param) {
    switch (command) {
        case screen_cmd::kStatusOpen: return Open(param);
        case screen_cmd::kStatusUpdate: return UpdateValues(0);
        case screen_cmd::kStatusClose: return Close(false);
        case screen_cmd::kStatusCloseEnd: return Close(true);
        case screen_cmd::kStatusIdle: return GetPhase() == kPhaseIdle;
        default: return true;
    }
}

// Clearing shown_ makes ReadProfile take the values over at once, so a newly opened window does
// not count up. The type must be set first because ReadProfile picks its rows by it.
bool TStatusScreen::Open(int32_t type) {
    type_ = type;
    shown_.fill(-1);
    ReadProfile();
    SetPhase(kPhaseSlideIn, 0);
    return true;
}

// Refused outside the idle phase, since setting the count phase would cut off a slide. Here shown_
// is kept, and its difference from the new targets is what gets animated; mode 1 skips the count.
bool TStatusScreen::UpdateValues(int32_t mode) {
    if (GetPhase() != kPhaseIdle)
        return false;
    mode_ = mode;
    ReadProfile();
    SetPhase(kPhaseCount, 0);
    return true;
}

bool TStatusScreen::Close(bool endTask) { return CloseWhenIdle(endTask); }

void TStatusScreen::Update() {
    switch (GetPhase()) {
        case kPhaseSlideIn: SlideIn(); break;
        case kPhaseSlideOut: SlideOut(); break;
        case kPhaseEnd: EndSelf(); break;
        case kPhaseCount: AnimateValues(); break;
        default: break;
    }
}

void TStatusScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    if (!visible_ || !layers) {
        for (TSpriteGroup* g : {&labels_, &card_, &list_, &digits_, &bars_})
            g->Withdraw();
        return;
    }
    for (TSpriteGroup* g : {&labels_, &card_, &list_, &digits_, &bars_})
        g->Draw(*layers);
}

// Row 2 stands on the right at y = 116 + 2 * 25 = 166; row 14, the second on the left, at 316 + 25
// = 341.
TStatusScreen::Home TStatusScreen::LabelHome(int32_t row) {
    if (row < kRightRows)
        return {kRightX, kRightY + kRowStep * static_cast<float>(row), true};
    return {kLeftX, kLeftY + kRowStep * static_cast<float>(row - kRightRows), false};
}

// An undeclared variable leaves out untouched, so the caller keeps its earlier value.
bool TStatusScreen::ReadInto(const char16_t* name, int32_t element, int32_t& out) {
    if (!HasVar(name))
        return false;
    out = ReadVar(name, element);
    return true;
}

// The read stops at the first variable that is not declared, keeping what it read so far; the
// rows, the layout and the numbers are made from that all the same.
void TStatusScreen::ReadProfile() {
    rowCount_ = type_ == kTypeList ? 0 : kRows;
    // The read sits in a lambda so that an early return leaves only the read; the row pass and
    // Layout below still run.
    [&] {
        if (!ReadInto(u"$BirthY", 0, birthYear_) || !ReadInto(u"$BirthM", 0, birthMonth_) ||
            !ReadInto(u"$BirthD", 0, birthDay_) || !ReadInto(u"$Blood", 0, blood_))
            return;
        if (type_ != kTypeList) {
            for (int32_t r = 0; r < kParams; ++r)
                if (!ReadInto(u"$Param", r, target_[static_cast<size_t>(r)]))
                    return;
            for (int32_t b = 0; b < 5; ++b)
                if (!ReadInto(kBodyNames[b], 0, target_[static_cast<size_t>(kParams + b)]))
                    return;
            return;
        }
        int32_t count = 0;
        if (!ReadInto(u"$numParamList", 0, count))
            return;
        // The list has nine slots: a longer list would place rows above the first slot.
        rowCount_ = std::clamp(count, 0, kListSlots);
        for (int32_t i = 0; i < rowCount_; ++i) {
            const size_t row = static_cast<size_t>(i);
            // The id is read first because it is the element of $Param to fetch.
            if (!ReadInto(u"$ParamList", i, ids_[row]) || !ReadInto(u"$Param", ids_[row], target_[row]))
                return;
        }
    }();
    // With 12 shown and 15 read, the row gets the rising digits; with 15 shown and 12 read, the
    // falling ones. This is the only place that picks them after construction, so a row keeps its
    // digits after the count ends, until the next read.
    for (int32_t r = 0; r < rowCount_; ++r) {
        const size_t row = static_cast<size_t>(r);
        base_[row] = kSteadyCell;
        if (shown_[row] < 0 || mode_ == 1)
            shown_[row] = target_[row];
        else if (shown_[row] < target_[row])
            base_[row] = kRisingCell;
        else if (shown_[row] > target_[row])
            base_[row] = kFallingCell;
    }
    offset_ = 0.0f;
    Layout();
}

void TStatusScreen::Layout() {
    const bool list = type_ == kTypeList;
    labels_.SetVisible(!list);
    card_.SetVisible(!list);
    list_.SetVisible(list);
    for (int32_t r = 0; r < kRows; ++r)
        rowHome_[static_cast<size_t>(r)] = LabelHome(r);
    if (list) {
        // The list is aligned to the bottom: three rows give first = 6, so they fill slots 6 to 8
        // and row 0 stands at y = 94 + 6 * 25 = 244. Slots above get id -1 and stay hidden.
        const int32_t first = kListSlots - rowCount_;
        for (int32_t k = 0; k < kListSlots; ++k) {
            const int32_t id = k >= first ? ids_[static_cast<size_t>(k - first)] : -1;
            // A slot shows the label of its parameter; an id with no label shows nothing.
            ShowAtCell(list_.ElementAt(k), id >= 0 && id < kRows, id);
        }
        for (int32_t r = 0; r < kRows; ++r)
            rowHome_[static_cast<size_t>(r)] = {kRightX, kListY + kRowStep * static_cast<float>(r + first),
                                                true};
    } else {
        for (int32_t r = 0; r < kRows; ++r)
            labels_.ElementAt(r).Show(true);
        DrawNumberSprites(birthYear_, card_, 1, 4, kCardDigitCell, false);
        DrawNumberSprites(birthMonth_, card_, 5, 2, kCardDigitCell, false);
        DrawNumberSprites(birthDay_, card_, 7, 2, kCardDigitCell, false);
        // Cell 0 of this sheet is the card itself, so the marks start at cell 1.
        card_.ElementAt(kBloodMark).SetCell(blood_ + 1);
    }
    // Rows beyond the count may still be visible from an earlier opening with more rows, so they
    // are hidden here.
    for (int32_t r = rowCount_; r < kRows; ++r) {
        for (int32_t p = 0; p < 3; ++p)
            Digit(r, p).Show(false);
        Bar(r).Show(false);
    }
    DrawRows();
    Place();
}

void TStatusScreen::DrawRows() {
    for (int32_t r = 0; r < rowCount_; ++r) {
        const int32_t shown = shown_[static_cast<size_t>(r)];
        TFloatSprite& bar = Bar(r);
        bar.Show(shown >= 0);
        // A value of 40 scales the bar by 40 / 16 = 2.5, which makes a 16-wide cell 40 wide.
        if (shown >= 0)
            bar.Inner().Scale(static_cast<float>(shown) / kBarCellWidth, 1.0);
        // Each row owns three digit sprites in a run; row 2 uses 6 to 8.
        DrawNumberSprites(std::max(shown, 0), digits_, r * 3, 3, base_[static_cast<size_t>(r)], false);
    }
}

// The offset is mirrored for the right side: at -100, a right label with home 520 stands at 620
// and a left one with home 120 at 20.
void TStatusScreen::PlaceAt(TFloatSprite& sprite, const Home& home, float dx, float dy) {
    const float slide = home.right ? -offset_ : offset_;
    sprite.SetPosition(home.x + dx + slide, home.y + dy);
}

// Every position is its home and the slide offset alone, so a slide that overshoots its end never
// leaves the window off its place.
void TStatusScreen::Place() {
    for (int32_t r = 0; r < kRows; ++r) {
        const Home& home = rowHome_[static_cast<size_t>(r)];
        for (int32_t p = 0; p < 3; ++p)
            PlaceAt(Digit(r, p), home, kDigitDx[p], kDigitDy);
        PlaceAt(Bar(r), home, kBarDx, kBarDy);
    }
    // Labels use LabelHome, not rowHome_, because in list mode rowHome_ holds the positions of the
    // list rows.
    for (int32_t r = 0; r < kRows; ++r)
        PlaceAt(labels_.ElementAt(r), LabelHome(r), 0, 0);
    for (int32_t k = 0; k < kListSlots; ++k)
        PlaceAt(list_.ElementAt(k), Home{kRightX, kListY + kRowStep * static_cast<float>(k), true}, 0, 0);
    for (int32_t i = 0; i < kCardPieces; ++i)
        PlaceAt(card_.ElementAt(i), Home{kCardX, kCardY, false}, kCard[i].x, kCard[i].y);
}

void TStatusScreen::SlideIn() {
    MovePanelIn(
        offset_, kSlideStep, 0.0f, visible_, [this] { offset_ = kOutside; }, [this] { Place(); });
}

void TStatusScreen::SlideOut() {
    MovePanelOut(offset_, -kSlideStep, kOutside, kOutside, visible_, [this] { Place(); });
}

// Every row moves by one per update, so the largest difference sets the length. From 10 to 12
// takes two moving updates, a third that finds nothing to move and sets the argument, and a fourth
// that goes idle.
void TStatusScreen::AnimateValues() {
    if (GetArg() != 0) {
        SetPhase(kPhaseIdle, 0);
        return;
    }
    bool moved = false;
    for (int32_t r = 0; r < rowCount_; ++r) {
        int32_t& shown = shown_[static_cast<size_t>(r)];
        const int32_t target = target_[static_cast<size_t>(r)];
        if (shown != target) {
            shown += shown < target ? 1 : -1;
            moved = true;
        }
    }
    if (moved)
        DrawRows();
    else
        SetArg(1, 0);
}

std::unique_ptr<TGameScreen> MakeStatusScreen(TScreenHost& host) {
    return std::make_unique<TStatusScreen>(host);
}
