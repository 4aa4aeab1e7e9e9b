/*
 * Shows two names, an age and an amount of money on a plate that slides between x 640 and x 419.
 * The constructor loads the sheets, copies the names and lays everything out at the outside
 * position, and commands then only change the phase that Update acts on each time it runs. New
 * numbers go through FormatValues, which picks the digit cells, while movement goes through Place,
 * which derives each position from the shared x_ and y_. Either can therefore run without the
 * other.
 */
#include "game/name_plate.h"

#include <algorithm>

#include "core/wide_string.h"
#include "graphics/layer_list.h"


namespace {

constexpr const char16_t* kPlateSheet = u"gd/sys/w_name.spd";
constexpr const char16_t* kDigitSheet = u"gd/sys/num1.spd";


constexpr int32_t kPhaseSlideIn = 1;
constexpr int32_t kPhaseSlideOut = 2;
constexpr int32_t kPhaseEnd = 3;

// The plate has two age places and six money places: larger values would print more characters
// than there are places, and a minus sign is no digit.
constexpr int32_t kAgeMax = 99;
constexpr int32_t kMoneyMax = 999999;
// Money digits use the cells from 10 on in the same sheet as the age digits, so a 5 is cell 5 in
// the age and cell 15 in the money.
constexpr int32_t kMoneyCellBase = 10;

// Offsets inside the plate: the age tens and ones, then the money places.
constexpr float kDigitX[TNamePlateScreen::kDigits] = {49, 64, 89, 102, 115, 128, 141, 154};
constexpr float kDigitY[TNamePlateScreen::kDigits] = {53, 53, 56, 56, 56, 56, 56, 56};
constexpr float kName1X = 36, kName1Y = 32;
constexpr float kName2X = 36, kName2Y = 55;

// The limit counts UTF-16 units; a name of 12 or fewer passes unchanged.
std::u16string CutName(std::u16string name) {
    if (name.size() > TNamePlateScreen::kNameLength)
        name.resize(TNamePlateScreen::kNameLength);
    return name;
}

}  // namespace

TNamePlateScreen::TNamePlateScreen(TScreenHost& host) : TGameScreen(host, kPhaseSlideOut, kPhaseEnd) {
    for (TScreenLabel* label : {&name1Label_, &name2Label_}) {
        label->Style().SetColorRaw(kNameColour);
        label->Style().SetLayer(kDigitLevel);
    }
    sheets_.AddByName(kPlateSheet);
    sheets_.AddByName(kDigitSheet);
    // The resize has to come before FormatValues and Place, which index element 0 for the plate
    // and 1 to 8 for the digits.
    sprites_.Resize(1 + kDigits);
    sprites_.ElementAt(0).SetSheet(sheets_.IdAt(0));
    sprites_.ElementAt(0).SetCell(0);
    sprites_.ElementAt(0).SetLevel(kPlateLevel);
    for (int32_t i = 0; i < kDigits; ++i) {
        sprites_.ElementAt(1 + i).SetSheet(sheets_.IdAt(1));
        sprites_.ElementAt(1 + i).SetLevel(kDigitLevel);
    }
    // The names are read only here, so a later change to either variable does not reach an
    // existing plate.
    name1_ = CutName(ReadStringVar(u"$Name1"));
    name2_ = CutName(ReadStringVar(u"$Name2"));
    cells_.fill(-1);
    FormatValues();
    Place();
}

TNamePlateScreen::~TNamePlateScreen() = default;

bool TNamePlateScreen::Operation(int32_t command, int32_t param) {
    (void)param;
    switch (command) {
        case screen_cmd::kPlateOpen: return Open();
        case screen_cmd::kPlateClose: return Close(false);
        case screen_cmd::kPlateCloseEnd: return Close(true);
        case screen_cmd::kPlateIdle: return GetPhase() == kPhaseIdle;
        default: return true;
    }
}

// Money comes first in the list and age second; a missing entry counts as 0.
void TNamePlateScreen::SetValues(const std::vector<int32_t>& values) {
    SetAgeAndMoney(values.size() > 1 ? values[1] : 0, values.empty() ? 0 : values[0]);
}

void TNamePlateScreen::SetAgeAndMoney(int32_t age, int32_t money) {
    age_ = age;
    money_ = money;
    FormatValues();
}

bool TNamePlateScreen::Open() {
    FormatValues();
    SetPhase(kPhaseSlideIn, 0);
    return true;
}

bool TNamePlateScreen::Close(bool endTask) { return CloseWhenIdle(endTask); }

void TNamePlateScreen::Update() {
    switch (GetPhase()) {
        case kPhaseSlideIn: SlideIn(); break;
        case kPhaseSlideOut: SlideOut(); break;
        case kPhaseEnd: EndSelf(); break;
        default: break;
    }
}

void TNamePlateScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    // shown_ is handed to the slide helpers, and while it is false the sprites and both labels are
    // withdrawn together.
    if (!shown_ || !layers) {
        sprites_.Withdraw();
        name1Label_.Withdraw();
        name2Label_.Withdraw();
        return;
    }
    sprites_.Draw(*layers);
    name1Label_.Draw(*layers);
    name2Label_.Draw(*layers);
}

// "%2d" and "%6d", one cell a printed character: a blank is no sprite, a digit its cell.
void TNamePlateScreen::FormatValues() {
    const std::u16string age = FormatWString(u"%2d", std::clamp(age_, 0, kAgeMax));
    const std::u16string money = FormatWString(u"%6d", std::clamp(money_, 0, kMoneyMax));
    const std::u16string printed = age + money;
    // The clamps keep the text at exactly 2 + 6 characters, one for each place. Age 7 and money
    // 1250 print as " 7  1250", giving cells -1, 7, -1, -1, 11, 12, 15, 10.
    for (int32_t i = 0; i < kDigits && static_cast<size_t>(i) < printed.size(); ++i) {
        const char16_t c = printed[static_cast<size_t>(i)];
        const int32_t base = i < 2 ? 0 : kMoneyCellBase;
        cells_[static_cast<size_t>(i)] = c >= u'0' && c <= u'9' ? base + (c - u'0') : -1;
    }
    for (int32_t i = 0; i < kDigits; ++i) {
        const int32_t cell = cells_[static_cast<size_t>(i)];
        ShowAtCell(sprites_.ElementAt(1 + i), cell >= 0, cell);
    }
}

void TNamePlateScreen::Place() {
    sprites_.ElementAt(0).SetPosition(x_, y_);
    for (int32_t i = 0; i < kDigits; ++i)
        sprites_.ElementAt(1 + i).SetPosition(x_ + kDigitX[i], y_ + kDigitY[i]);
    name1Label_.SetText(name1_);
    name1Label_.SetPosition(x_ + kName1X, y_ + kName1Y);
    name2Label_.SetText(name2_);
    name2Label_.SetPosition(x_ + kName2X, y_ + kName2Y);
}

// Place is passed along because a changed x_ alone moves nothing: the sprites and labels hold
// their own positions.
void TNamePlateScreen::SlideIn() {
    MovePanelIn(
        x_, -kSlideStep, kInPlaceX, shown_, [] {}, [this] { Place(); });
}

void TNamePlateScreen::SlideOut() {
    MovePanelOut(x_, kSlideStep, kOutsideX, kOutsideX, shown_, [this] { Place(); });
}

std::unique_ptr<TGameScreen> MakeNamePlateScreen(TScreenHost& host) {
    return std::make_unique<TNamePlateScreen>(host);
}
