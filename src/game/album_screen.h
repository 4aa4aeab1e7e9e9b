// The picture album: three categories of event pictures read from "script/album.txt", nine
// thumbnails a page; a thumbnail is shown only once its picture was seen, and OK on it fades the
// full picture in over the screen until a key fades it out again.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_commands.h"
#include "graphics/argb_image.h"
#include "graphics/drawable.h"

struct TAlbumEntry {
    bool unlocked = false;
    std::u16string thumbnail;  // field 2: the thumbnail's sheet
    std::u16string picture;    // field 3: the full picture
};
using TAlbumCategories = std::array<std::vector<TAlbumEntry>, 3>;

// The entries of an album file's text (byte-order mark stripped); shown answers field 1.
TAlbumCategories ParseAlbum(std::u16string_view text,
                            const std::function<bool(const std::u16string&)>& shown);
// The file's bytes as text: UTF-16LE after its byte-order mark, else UTF-8.
std::u16string AlbumText(const std::vector<uint8_t>& bytes);

class TAlbumScreen : public TGameScreen {
public:
    static constexpr int32_t kPerPage = 9;
    static constexpr int32_t kClose = 100, kPrevious = 101, kNext = 102;
    static constexpr int32_t kLevel = 30;
    static constexpr int32_t kPictureLevel = 41;
    static constexpr float kPictureStep = 0.05f;
    static constexpr float kFadeStep = 0.1f;

    explicit TAlbumScreen(TScreenHost& host);
    ~TAlbumScreen() override;

    // kAlbumShow shows, kAlbumStart starts input when idle, kAlbumHide hides and ends.
    bool Operation(int32_t command, int32_t param) override;
    void Update() override;
    void Draw() override;

    const TAlbumCategories& Categories() const { return categories_; }
    // Other entries in place of the file's, back on the first page of category 0.
    void SetCategories(TAlbumCategories categories);
    int32_t Category() const { return category_; }
    int32_t PageOf(int32_t c) const { return pages_[size_t(c)]; }
    int32_t PageCount() const;
    // Entries on the current page: clamp(n - 9 page, 0, 9).
    int32_t OnPage() const;
    int32_t Tab() const { return tab_; }
    int32_t Item() const { return item_; }
    float Opacity() const { return opacity_; }
    float PictureOpacity() const { return pictureOpacity_; }
    bool PictureShown() const { return pictureShown_; }
    bool Shown() const { return shown_; }
    TSpriteGroup& Main() { return main_; }
    TSpriteGroup& Thumbs() { return thumbs_; }

private:
    void BuildPage();
    void Redraw();
    void Input();
    void Browse();
    void Keys(uint32_t repeat);
    void Pointer();
    void HidePicture();

    TNameList sheets_;
    TSpriteGroup main_;
    TSpriteGroup thumbs_;
    TAlbumCategories categories_;
    std::array<int32_t, 3> pages_{};
    int32_t category_ = 0;
    int32_t tab_ = -1;
    int32_t item_ = -1;
    float opacity_ = 0.0f;
    bool shown_ = false;
    std::unique_ptr<TArgbImageBase> pictureImage_;
    TDrawableImage picture_;
    float pictureOpacity_ = 0.0f;
    bool pictureShown_ = false;
    TLayerList* pictureList_ = nullptr;
    int32_t drawnPictureOpacity_ = -1;
};

std::unique_ptr<TGameScreen> MakeAlbumScreen(TScreenHost& host);
