/*
 * Shows an album of three categories in pages of nine thumbnails and opens an unlocked picture
 * over them. The constructor reads the list from a text file, then Update runs one phase at a
 * time: fade in, input, fade out, end. In the input phase Browse moves the cursor by keys and
 * pointer, and Input steps through loading, fading and releasing a picture. The cursor lives in
 * tab_ and item_, and each category remembers its own page. BuildPage sets the thumbnails, Redraw
 * the rest of the page and the cursor, and Draw hands the result to the host's layers.
 */
#include "game/album_screen.h"

#include <algorithm>

#include "core/stream.h"
#include "core/wide_string.h"
#include "graphics/graphic_factory.h"
#include "graphics/layer_list.h"
#include "media/input_manager.h"
#include "media/input_record.h"
#include "resource/file_system.h"

#include "game/screen_keys.h"

namespace {

constexpr const char16_t* kSheets[] = {u"gd/al/ALBUM1.SPD", u"gd/al/ALBUM2.SPD", u"gd/al/ALBUM3.SPD",
                                       u"gd/sys/NUM4.SPD", nullptr};
constexpr char16_t kLockedThumbnail[] = u"gd/al/S_00.SPD";
constexpr char16_t kAlbumFile[] = u"script/album.txt";
// More than any album needs; a larger file is not read.
constexpr uint32_t kAlbumFileLimit = 1u << 20;
// The reader's buffer holds 1023 characters; the rest of a longer line comes as a line of its own.
constexpr size_t kLineUnits = 1023;

constexpr int32_t kPhaseInput = 1;
constexpr int32_t kPhaseShow = 2;
constexpr int32_t kPhaseHide = 3;
constexpr int32_t kPhaseEnd = 4;

constexpr uint32_t kPagePrevious = 0x400, kPageNext = 0x800;
constexpr uint32_t kOkOrCancel = 0x30000030;
constexpr int32_t kSeLocked = 6;

// Row order is the element index the constants below rely on: row 0, three marks from 1, three
// tabs from 4, the two arrows, two digits and the close button at 11. The final -1 row ends the
// table and is not counted, so the assertion compares 12 with 12. Adding or moving a row means
// changing the constants too.
constexpr TLayoutRecordB kMainLayout[] = {
    {1, 0, 0, 0},     {2, 22, 53, 64},   {2, 23, 222, 64}, {2, 24, 392, 64},  {2, 6, 141, 89},
    {2, 7, 311, 89},  {2, 8, 481, 89},   {2, 13, 81, 227}, {2, 14, 523, 227}, {3, 0, 286, 394},
    {3, 0, 336, 394}, {2, 19, 470, 391}, {-1, 0, 0, 0},
};
constexpr int32_t kMarkElement = 1, kTabElement = 4, kPreviousElement = 7, kNextElement = 8,
                  kPageDigitElement = 9, kCountDigitElement = 10, kCloseElement = 11;
static_assert(kCloseElement + 1 == LayoutRows(kMainLayout));
constexpr float kThumbX[3] = {124, 264, 404};
constexpr float kThumbY[3] = {116, 205, 294};
// The frame sits behind the thumbnails in the same group, so this index must equal kPerPage. The
// three by three positions above allow nine thumbnails at most.
constexpr int32_t kFrameElement = 9;
constexpr int32_t kFrameCell = 12;
constexpr float kFrameOffset = -2;

}  // namespace

// The bytes FF FE mark little-endian UTF-16: FF FE 41 00 gives "A", and an odd byte at the end is
// dropped. Anything else is read as UTF-8.
std::u16string AlbumText(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::u16string text;
        text.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += char16_t(bytes[i] | (bytes[i + 1] << 8));
        return text;
    }
    return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Turns lines of "name,thumbnail,picture" into entries of the category named by the last heading.
// Entries before a heading go to category 0. The answer of shown is stored in the entry, so a
// picture unlocked later needs a new parse.
TAlbumCategories ParseAlbum(std::u16string_view text,
                            const std::function<bool(const std::u16string&)>& shown) {
    TAlbumCategories out;
    if (!text.empty() && text[0] == 0xFEFF)
        text.remove_prefix(1);
    size_t category = 0;
    auto take = [&](std::u16string_view line) {
        if (!line.empty() && line[0] == u';')
            return;
        // Headings are tested before commas, and the word may stand anywhere in the line, so a
        // line that contains one is never taken as an entry.
        if (line.find(u"EVENT") != line.npos) {
            category = 0;
        } else if (line.find(u"VACANCES") != line.npos) {
            category = 1;
        } else if (line.find(u"ENDING") != line.npos) {
            category = 2;
        } else {
            // For "cg01,a.spd,b.spd" the commas are at 4 and 10: the name is the first 4
            // characters, the thumbnail the 5 from index 5, the picture all from 11. Later commas
            // stay in the picture's name, blanks are not trimmed, and a line with fewer than two
            // commas is skipped.
            const size_t first = line.find(u',');
            const size_t second = first == line.npos ? line.npos : line.find(u',', first + 1);
            if (second == line.npos)
                return;
            TAlbumEntry entry;
            entry.unlocked = shown(std::u16string(line.substr(0, first)));
            entry.thumbnail = line.substr(first + 1, second - first - 1);
            entry.picture = line.substr(second + 1);
            out[category].push_back(std::move(entry));
        }
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(u'\n', pos);
        if (end == text.npos)
            end = text.size();
        std::u16string line(text.substr(pos, end - pos));
        line.erase(std::remove(line.begin(), line.end(), u'\r'), line.end());
        pos = end + 1;
        // A line of 2000 characters is taken as pieces of 1023 and 977, each judged on its own.
        // The at == 0 test lets an empty line through once, which take then ignores.
        for (size_t at = 0; at == 0 || at < line.size(); at += kLineUnits)
            take(std::u16string_view(line).substr(at, kLineUnits));
    }
    return out;
}

TAlbumScreen::TAlbumScreen(TScreenHost& host) : TGameScreen(host, kPhaseHide, kPhaseEnd) {
    // The groups first: without the file the album still shows its three empty tabs.
    sheets_.RegisterNames(kSheets);
    main_.BuildB(kMainLayout, sheets_);
    main_.SetLevel(kLevel);
    // One element more than a page holds: the last is the cursor frame, which shares the group's
    // opacity and level.
    thumbs_.Resize(kPerPage + 1);
    for (int32_t k = 0; k < kPerPage; ++k)
        thumbs_.ElementAt(k).SetPosition(kThumbX[k % 3], kThumbY[k / 3]);
    thumbs_.ElementAt(kFrameElement).SetSheet(sheets_.IdAt(2));
    thumbs_.ElementAt(kFrameElement).SetCell(kFrameCell);
    thumbs_.SetLevel(kLevel + 1);
    picture_.SetVisible(false);

    if (gFileSystem) {
        if (std::unique_ptr<TStream> stream = gFileSystem->Open(kAlbumFile)) {
            const uint32_t size = stream->Size();
            if (size <= kAlbumFileLimit) {
                std::vector<uint8_t> bytes(size);
                // Cuts the buffer to what was really read, so a short read leaves no zero bytes at
                // the end of the text.
                bytes.resize(stream->Read(bytes.data(), size));
                categories_ = ParseAlbum(
                    AlbumText(bytes), [this](const std::u16string& name) { return Host().ImageShown(name); });
            }
        }
    }
    BuildPage();
    Redraw();
    SetPhase(kPhaseIdle, 0);
}

// The layer list holds a plain pointer to picture_, which must be taken out before the member is
// destroyed.
TAlbumScreen::~TAlbumScreen() { HidePicture(); }

// Showing starts at once, while start and hide go through the base class's idle helpers. Unknown
// commands are accepted and do nothing.
bool TAlbumScreen::Operation(int32_t command, int32_t param) {
    (void)param;
    switch (command) {
        case screen_cmd::kAlbumShow: SetPhase(kPhaseShow, 0); return true;
        case screen_cmd::kAlbumStart: return StartWhenIdle(kPhaseInput);
        case screen_cmd::kAlbumHide: return CloseWhenIdle(true);
        default: return true;
    }
}

// The page numbers and the cursor belong to the old lists, so they are cleared before the page is
// built from the new ones.
void TAlbumScreen::SetCategories(TAlbumCategories categories) {
    categories_ = std::move(categories);
    pages_.fill(0);
    category_ = 0;
    tab_ = -1;
    item_ = -1;
    BuildPage();
    Redraw();
}

// Rounds up: 10 entries give (10 + 8) / 9 = 2 pages, and an empty category gives 0, which callers
// must allow for.
int32_t TAlbumScreen::PageCount() const {
    return (int32_t(categories_[size_t(category_)].size()) + kPerPage - 1) / kPerPage;
}

// With 10 entries, page 0 holds 9 and page 1 holds 1. The clamp gives 0 for a page past the end,
// so BuildPage cannot index outside the list.
int32_t TAlbumScreen::OnPage() const {
    const int32_t n = int32_t(categories_[size_t(category_)].size());
    return std::clamp(n - kPerPage * pages_[size_t(category_)], 0, kPerPage);
}

void TAlbumScreen::BuildPage() {
    const std::vector<TAlbumEntry>& entries = categories_[size_t(category_)];
    const int32_t first = kPerPage * pages_[size_t(category_)];
    const int32_t count = OnPage();
    for (int32_t k = 0; k < kPerPage; ++k) {
        TFloatSprite& thumb = thumbs_.ElementAt(k);
        if (k >= count) {
            thumb.Show(false);
            continue;
        }
        const TAlbumEntry& e = entries[size_t(first + k)];
        // A locked entry shows the common placeholder instead of its own thumbnail.
        thumb.SetSheet(sheets_.AddByName(e.unlocked ? e.thumbnail : std::u16string(kLockedThumbnail)));
        thumb.SetCell(0);
        thumb.Show(true);
    }
}

// Besides drawing, this corrects item_ when the page has fewer entries than the cursor expects, so
// it must run after a change of page or category and before item_ is used as an index.
void TAlbumScreen::Redraw() {
    for (int32_t c = 0; c < 3; ++c) {
        const bool second = tab_ == c;
        main_.ElementAt(kTabElement + c)
            .SetCell(c == category_ ? c + (second ? 3 : 0) : c + (second ? 9 : 6));
        main_.ElementAt(kMarkElement + c).Show(c == category_);
    }
    const int32_t page = pages_[size_t(category_)];
    const int32_t pages = PageCount();
    main_.ElementAt(kPreviousElement).Show(page > 0);
    main_.ElementAt(kNextElement).Show(page + 1 < pages);
    DrawNumberSprites((page + 1) % 10, main_, kPageDigitElement, 1, 0, true);
    DrawNumberSprites(pages % 10, main_, kCountDigitElement, 1, 0, true);
    main_.ElementAt(kCloseElement).SetCell(item_ == kClose ? 20 : 19);
    // A thumbnail cursor the page no longer holds moves up a row at a time; on an empty page
    // there is nothing to select.
    const int32_t count = OnPage();
    if (item_ >= 0 && item_ < kPerPage) {
        // With 2 entries a cursor at 7 goes to 4, then 1, and keeps its column. With 1 entry a
        // cursor at 5 goes to 2, then -1, and so takes the last entry, 0. With none the result is
        // -1, no selection.
        while (item_ >= count && item_ >= 0)
            item_ -= 3;
        if (item_ < 0)
            item_ = count - 1;
    }
    TFloatSprite& frame = thumbs_.ElementAt(kFrameElement);
    const bool framed = item_ >= 0 && item_ < kPerPage;
    frame.Show(framed);
    if (framed)
        frame.SetPosition(kThumbX[item_ % 3] + kFrameOffset, kThumbY[item_ / 3] + kFrameOffset);
}

void TAlbumScreen::Update() {
    switch (GetPhase()) {
        case kPhaseInput: Input(); break;
        case kPhaseShow:
            // Argument 0 marks the first frame of the fade. Setting it to 1 keeps the opacity from
            // being cleared again, and the first step is added in the same frame. The idle phase
            // that follows leaves the album visible until a start or hide command.
            if (GetArg() == 0) {
                opacity_ = 0.0f;
                shown_ = true;
                SetArg(1, 0);
            }
            opacity_ = std::clamp(opacity_ + kFadeStep, 0.0f, 1.0f);
            if (opacity_ >= 1.0f)
                SetPhase(kPhaseIdle, 0);
            break;
        case kPhaseHide:
            opacity_ = std::clamp(opacity_ - kFadeStep, 0.0f, 1.0f);
            if (opacity_ <= 0.0f) {
                shown_ = false;
                FinishClose();
            }
            break;
        case kPhaseEnd: EndSelf(); break;
        default: break;
    }
}

// Takes the picture out of the list it was added to, which pictureList_ remembers; when that is
// null there is nothing to remove, so repeated calls do no harm. The drawn opacity becomes -1, a
// value no real opacity has, so the next Draw must set it afresh.
void TAlbumScreen::HidePicture() {
    if (pictureList_) {
        if (kPictureLevel < int32_t(pictureList_->LayerCount())) {
            TLayerList::Layer& l = pictureList_->GetLayer(kPictureLevel);
            l.erase(std::remove(l.begin(), l.end(), static_cast<TLayoutItem*>(&picture_)), l.end());
        }
        pictureList_->Invalidate();
        pictureList_ = nullptr;
    }
    drawnPictureOpacity_ = -1;
}

void TAlbumScreen::Draw() {
    TLayerList* layers = Host().ScreenLayers();
    if (!shown_ || !layers) {
        main_.Withdraw();
        thumbs_.Withdraw();
        HidePicture();
        return;
    }
    main_.SetOpacity(opacity_);
    thumbs_.SetOpacity(opacity_);
    main_.Draw(*layers);
    thumbs_.Draw(*layers);
    if (!pictureShown_ || !pictureImage_ || kPictureLevel >= int32_t(layers->LayerCount())) {
        HidePicture();
        return;
    }
    const int32_t opacity = int32_t(pictureOpacity_ * 255.0f);
    // pictureList_ also records that the picture is already in the layer, so it is added once and
    // not every frame.
    if (!pictureList_) {
        layers->AddToLayer(kPictureLevel, &picture_);
        pictureList_ = layers;
    }
    // Redrawing is requested only when the rounded-down opacity changes: 0.5 gives 127, and a
    // frame with the same value leaves the layers untouched.
    if (opacity != drawnPictureOpacity_) {
        picture_.SetOpacity(opacity);
        picture_.SetVisible(opacity > 0);
        layers->Invalidate();
        drawnPictureOpacity_ = opacity;
    }
}

// The argument is the step, and each call runs one. Browsing is 10; a picture goes 30 to 35 (load,
// show, fade in, wait, fade out, release) and returns to 10; closing goes 20, then 40, which ends
// in the idle phase.
void TAlbumScreen::Input() {
    switch (GetArg()) {
        case 0:
            Redraw();
            BuildPage();
            SetArg(10, 0);
            Host().ResetMouseCapture();
            break;
        case 10: Browse(); break;
        case 20:
            // The pressed look of the close button lasts until step 40, where Redraw sets the
            // normal cell again.
            main_.ElementAt(kCloseElement).SetCell(21);
            SetArg(40, 0);
            break;
        case 30: {
            // A picture that does not load shows nothing: back to the thumbnails.
            const int32_t index = kPerPage * pages_[size_t(category_)] + item_;
            const std::vector<TAlbumEntry>& entries = categories_[size_t(category_)];
            TImageFactory* factory = GetImageFactory();
            pictureImage_ = factory && index >= 0 && index < int32_t(entries.size())
                                ? factory->CreateImageWith(entries[size_t(index)].picture, nullptr, false)
                                : nullptr;
            if (!pictureImage_) {
                SetArg(10, 0);
                break;
            }
            picture_.SetImage(pictureImage_.get());
            picture_.MoveTo(0, 0);
            SetArg(31, 0);
            break;
        }
        case 31:
            pictureShown_ = true;
            pictureOpacity_ = 0.0f;
            SetArg(32, 0);
            break;
        case 32:
            pictureOpacity_ = std::min(pictureOpacity_ + kPictureStep, 1.0f);
            if (pictureOpacity_ >= 1.0f)
                SetArg(33, 0);
            break;
        case 33:
            if (Host().FirstInput().pressed.buttons & kOkOrCancel)
                SetArg(34, 0);
            break;
        case 34:
            pictureOpacity_ = std::max(pictureOpacity_ - kPictureStep, 0.0f);
            if (pictureOpacity_ <= 0.0f)
                SetArg(35, 0);
            break;
        case 35:
            pictureShown_ = false;
            // The sprite was given a plain pointer to the image, so it lets go before the image is
            // deleted.
            picture_.SetImage(nullptr);
            pictureImage_.reset();
            SetArg(10, 0);
            break;
        case 40:
            SetPhase(kPhaseIdle, 0);
            Redraw();
            break;
        default: break;
    }
}

// Moves the cursor by one direction per call, up winning over down, left and right; the page
// buttons are tested separately. tab_ >= 0 means the cursor is on the tabs. Only tab_ changes
// here, and Browse turns it into the category afterwards, so page keeps referring to the category
// that was open.
void TAlbumScreen::Keys(uint32_t repeat) {
    const int32_t count = OnPage();
    const int32_t pages = PageCount();
    int32_t& page = pages_[size_t(category_)];
    const bool entry = item_ >= 0 && item_ < kPerPage;
    if (repeat & kButtonUp) {
        if (tab_ < 0) {
            // From the close button up leads to the last thumbnail, or to the tabs when the page
            // is empty. From the top row it leads to the tab of the open category.
            if (item_ == kClose && count > 0) {
                item_ = count - 1;
            } else if (entry && item_ >= 3) {
                item_ -= 3;
            } else if (item_ >= 0) {
                item_ = -1;
                tab_ = category_;
            }
        }
    } else if (repeat & kButtonDown) {
        if (tab_ >= 0 || item_ < 0) {
            tab_ = -1;
            item_ = count > 0 ? 0 : kClose;
        } else if (entry) {
            // With 5 entries, down from 1 reaches 4, but from 2 it would reach 5, which does not
            // exist, so the cursor goes to the close button.
            item_ = item_ + 3 < count ? item_ + 3 : kClose;
        }
    } else if (repeat & kButtonLeft) {
        if (tab_ >= 0) {
            tab_ = std::max(tab_ - 1, 0);
        } else if (entry && item_ % 3 == 0) {
            if (page > 0) {
                --page;
                // Enters the previous page at the right end of the same row, 3 becoming 5. That
                // slot is filled, since a page before another one is full.
                item_ += 2;
            }
        } else if (entry) {
            --item_;
        }
    } else if (repeat & kButtonRight) {
        if (tab_ >= 0) {
            tab_ = std::min(tab_ + 1, 2);
        } else if (entry && item_ % 3 < 2) {
            if (item_ + 1 < count)
                ++item_;
        } else if (entry && page + 1 < pages) {
            ++page;
            // Enters the next page at the left end of the row, 8 becoming 6. If that page holds
            // only 2 entries, Redraw moves the cursor to 3 and then 0.
            item_ -= 2;
        }
    }
    if ((repeat & kPagePrevious) && page > 0)
        --page;
    if ((repeat & kPageNext) && page + 1 < pages)
        ++page;
}

// An active pointer replaces the key cursor, and over nothing it leaves no selection. Tabs are
// tested first, then thumbnails, then the buttons. An arrow counts only when there is a page in
// its direction, the same condition under which Redraw shows it.
void TAlbumScreen::Pointer() {
    if (!Host().PointerActive())
        return;
    const TMouseInput& mouse = Host().Mouse();
    const int32_t x = mouse.cursorX, y = mouse.cursorY;
    tab_ = -1;
    item_ = -1;
    for (int32_t c = 0; c < 3; ++c)
        if (Holds(main_.ElementAt(kTabElement + c).ScreenRect(), x, y))
            tab_ = c;
    if (tab_ >= 0)
        return;
    for (int32_t k = 0; k < OnPage(); ++k)
        if (Holds(thumbs_.ElementAt(k).ScreenRect(), x, y))
            item_ = k;
    if (item_ >= 0)
        return;
    const int32_t page = pages_[size_t(category_)];
    if (Holds(main_.ElementAt(kCloseElement).ScreenRect(), x, y))
        item_ = kClose;
    else if (page > 0 && Holds(main_.ElementAt(kPreviousElement).ScreenRect(), x, y))
        item_ = kPrevious;
    else if (page + 1 < PageCount() && Holds(main_.ElementAt(kNextElement).ScreenRect(), x, y))
        item_ = kNext;
}

void TAlbumScreen::Browse() {
    const TInputRecord& input = Host().FirstInput();
    const int32_t oldCategory = category_;
    const int32_t oldPage = pages_[size_t(category_)];
    const int32_t oldTab = tab_, oldItem = item_;
    Keys(input.repeat.buttons);
    Pointer();
    // Placing the cursor on a tab opens its category at once, without the OK button.
    if (tab_ >= 0)
        category_ = tab_;
    const bool pageChanged = category_ != oldCategory || pages_[size_t(category_)] != oldPage;
    if (pageChanged || tab_ != oldTab || item_ != oldItem) {
        if (tab_ >= 0 || item_ >= 0)
            Host().PlaySystemSE(kSeCursor, 0);
        Redraw();
        if (pageChanged)
            BuildPage();
    }
    // item_ has been corrected by Redraw at this point if the page changed. OK is tested before
    // cancel and wins when both are pressed; on a tab it does nothing, because item_ is then
    // negative.
    if (input.pressed.buttons & kButtonOk) {
        int32_t& page = pages_[size_t(category_)];
        if (item_ == kClose) {
            Host().PlaySystemSE(kSeConfirm, 0);
            SetArg(20, 0);
        } else if (item_ == kPrevious || item_ == kNext) {
            Host().PlaySystemSE(kSeConfirm, 0);
            // An empty category has 0 pages, so the upper bound would be -1; std::max keeps it at
            // 0, since std::clamp needs a lower bound not above the upper one.
            page = std::clamp(page + (item_ == kNext ? 1 : -1), 0, std::max(PageCount() - 1, 0));
            Redraw();
            BuildPage();
        } else if (item_ >= 0 && item_ < OnPage()) {
            const TAlbumEntry& e = categories_[size_t(category_)][size_t(kPerPage * page + item_)];
            if (e.unlocked) {
                Host().PlaySystemSE(kSeConfirm, 0);
                SetArg(30, 0);
            } else {
                Host().PlaySystemSE(kSeLocked, 0);
            }
        }
    } else if (input.pressed.buttons & kButtonCancel) {
        Host().PlaySystemSE(kSeCancel, 0);
        SetArg(20, 0);
    }
}

std::unique_ptr<TGameScreen> MakeAlbumScreen(TScreenHost& host) {
    return std::make_unique<TAlbumScreen>(host);
}
