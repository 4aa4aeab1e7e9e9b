/*
 * Shows one sliding panel with a policy sprite and five body measures of three digits each. Values
 * come in through SetValues or SetMeasures and are turned into sprite cells by FormatValues; Open
 * reads nothing itself and slides in whatever was set last. Place derives all sprite positions
 * from the panel's x_ and y_, so the slides only have to change x_ and call it.
 */
#include "game/body_status.h"

#include "core/wide_string.h"
#include "graphics/layer_list.h"


namespace {

constexpr const char16_t* kPanelSheet = u"gd/sys/w_name.spd";
constexpr const char16_t* kDigitSheet = u"gd/sys/num1.spd";


constexpr int32_t kPhaseSlideIn = 1;
constexpr int32_t kPhaseSlideOut = 2;
constexpr int32_t kPhaseEnd = 3;

constexpr int32_t kPanelCell = 1;
constexpr int32_t kPolicyCellBase = 2;
constexpr float kPolicyX = 15, kPolicyY = 11;
// Sprite 0 is the panel and sprite 1 the policy; the digits follow, with place p of measure m at 2
// + 3m + p.
constexpr int32_t kFirstDigitSprite = 2;
constexpr int32_t kPlaces = 3;

// Per measure (height, weight, bust, waist, hip): what a character code takes off to give the
// cell (digits 20-29 for height and weight, 30-39 for the sizes), and its three places.
constexpr int32_t kCodeOffset[5] = {28, 28, 18, 18, 18};
constexpr float kDigitX[TBodyScreen::kDigits] = {37, 50, 63, 100, 113, 126, 30, 40,
                                                 53, 89, 99, 112, 148, 158, 171};
// One height per measure, picked by digit index / 3: digit 7 is the middle place of the bust, at
// 40, 56 from the panel's corner.
constexpr float kDigitY[5] = {35, 35, 56, 56, 56};

}  // namespace

TBodyScreen::TBodyScreen(TScreenHost& host) : TGameScreen(host, kPhaseSlideOut, kPhaseEnd) {
    // The order matters: the sprites below take the panel sheet as index 0 and the digit sheet as
    // index 1.
    sheets_.AddByName(kPanelSheet);
    sheets_.AddByName(kDigitSheet);
    sprites_.Resize(kFirstDigitSprite + kDigits);
    sprites_.ElementAt(0).SetSheet(sheets_.IdAt(0));
    sprites_.ElementAt(0).SetCell(kPanelCell);
    sprites_.ElementAt(1).SetSheet(sheets_.IdAt(0));
    for (int32_t i = 0; i < kDigits; ++i)
        sprites_.ElementAt(kFirstDigitSprite + i).SetSheet(sheets_.IdAt(1));
    sprites_.SetLevel(kLevel);
    cells_.fill(-1);
    FormatValues();
    Place();
}

TBodyScreen::~TBodyScreen() = default;

bool TBodyScreen::Operation(int32_t command, int32_t param) {
    (void)param;
    switch (command) {
        case screen_cmd::kBodyOpen: return Open();
        case screen_cmd::kBodyClose: return Close(false);
        case screen_cmd::kBodyCloseEnd: return Close(true);
        case screen_cmd::kBodyIdle: return GetPhase() == kPhaseIdle;
        default: return true;
    }
}

// The list runs backwards, hip first and policy last: 88, 60, 90, 45, 158, 2 means policy 2,
// height 158, weight 45, bust 90, waist 60, hip 88. A list shorter than six leaves the old values,
// and anything past the sixth is ignored.
void TBodyScreen::SetValues(const std::vector<int32_t>& values) {
    if (values.size() >= 6)
        SetMeasures(values[5], values[4], values[3], values[2], values[1], values[0]);
}

void TBodyScreen::SetMeasures(int32_t policy, int32_t height, int32_t weight, int32_t bust, int32_t waist,
                              int32_t hip) {
    values_ = {policy, height, weight, bust, waist, hip};
    FormatValues();
}

bool TBodyScreen::Open() {
    SetPhase(kPhaseSlideIn, 0);
    return true;
}

bool TBodyScreen::Close(bool endTask) { return CloseWhenIdle(endTask); }

void TBodyScreen::Update() {
    switch (GetPhase()) {
        case kPhaseIdle: FormatValues(); break;
        case kPhaseSlideIn: SlideIn(); break;
        case kPhaseSlideOut: SlideOut(); break;
        case kPhaseEnd: EndSelf(); break;
        default: break;
    }
}

void TBodyScreen::Draw() { DrawOrWithdraw(sprites_, shown_, Host().ScreenLayers()); }

// "%3d", the first three characters: a blank and a minus sign show nothing, a digit its cell.
void TBodyScreen::FormatValues() {
    TFloatSprite& policy = sprites_.ElementAt(1);
    if (policy.Cell() != values_[0] + kPolicyCellBase)
        policy.SetCell(values_[0] + kPolicyCellBase);
    for (int32_t m = 0; m < 5; ++m) {
        // The width of 3 guarantees the three characters read below, even for a single digit.
        const std::u16string printed = FormatWString(u"%3d", values_[static_cast<size_t>(m) + 1]);
        for (int32_t p = 0; p < kPlaces; ++p) {
            const char16_t c = printed[static_cast<size_t>(p)];
            // A height of 158 gives cells 21, 25 and 28, as the code of 1 is 49 and 49 - 28 = 21.
            // A bust of 90 prints with a leading blank and gives -1, 39 and 30.
            cells_[static_cast<size_t>(m * kPlaces + p)] = c >= u'0' && c <= u'9' ? c - kCodeOffset[m] : -1;
        }
    }
    for (int32_t i = 0; i < kDigits; ++i) {
        const int32_t cell = cells_[static_cast<size_t>(i)];
        ShowAtCell(sprites_.ElementAt(kFirstDigitSprite + i), cell >= 0, cell);
    }
}

void TBodyScreen::Place() {
    sprites_.ElementAt(0).SetPosition(x_, y_);
    sprites_.ElementAt(1).SetPosition(x_ + kPolicyX, y_ + kPolicyY);
    for (int32_t i = 0; i < kDigits; ++i)
        sprites_.ElementAt(kFirstDigitSprite + i).SetPosition(x_ + kDigitX[i], y_ + kDigitY[i / kPlaces]);
}

// The start callback is empty, so the slide begins from wherever x_ stands. The step is negated
// here and not in SlideOut, which makes the two run in opposite directions.
void TBodyScreen::SlideIn() {
    MovePanelIn(
        x_, -kSlideStep, kInPlaceX, shown_, [] {}, [this] { Place(); });
}

void TBodyScreen::SlideOut() {
    MovePanelOut(x_, kSlideStep, kOutsideX, kOutsideX, shown_, [this] { Place(); });
}

std::unique_ptr<TGameScreen> MakeBodyScreen(TScreenHost& host) { return std::make_unique<TBodyScreen>(host); }
