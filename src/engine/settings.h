// TSettings: the product settings ("Q8Setting" in "game.ini", read only), the player's settings
// ("Q8Status", read and written back) and a few run-time flags. Owned by the system object;
// every other part reads the fields directly.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/drawable.h"
#include "graphics/rect.h"

class ProfileInterface;
class TProfile;

inline constexpr char16_t kSettingSection[] = u"Q8Setting";
inline constexpr char16_t kStatusSection[] = u"Q8Status";
// Mutes and volumes are indexed by sound kind (kSoundKindMaster .. kSoundKindVoice).
inline constexpr int32_t kSettingSoundKinds = 5;
inline constexpr int32_t kMaxVolume = 255;
// Bounds of values that size allocations or loops; a value outside keeps the current one.
inline constexpr int32_t kMinScreenSide = 160;
inline constexpr int32_t kMaxScreenSide = 4096;
// Every scan opens each slot's file and keeps a record of it: more slots than this are
// taken as this many (a negative count is ignored).
inline constexpr int32_t kMaxRecordMax = 10000;

// Opens "game.ini" of the program's folder on the section the way the player keeps it: when
// the folder cannot be written, every section but "Q8Setting" lives in the player's own copy
// (core/kept_files.h); temporaries that earlier interrupted writes left are removed. The
// result is TProfile::Open's.
bool OpenSettingsProfile(TProfile& profile, const std::u16string& section);

class TSettings {
public:
    // ---- "Q8Setting" ----
    std::u16string system_folder = u"data";
    std::u16string script_name = u"data\\main.q8";
    std::u16string mem_name = u"data\\main.q8m";
    std::u16string img_disp;
    std::u16string save_pattern = u"save\\save%02d.sav";
    std::u16string save_thumbnail_pattern = u"save\\save%02d.img";
    std::u16string save_common = u"save\\save00.sav";
    std::u16string save_memory;    // empty: inside the common file
    std::u16string save_img_disp;  // empty: inside the common file
    std::u16string title = u"Q8";
    std::u16string product = u"Q8";
    std::u16string version;
    std::u16string copyright = u"Copyright (C) KSB Player developers";
    std::u16string url = u"https://ksb-player.example.org/";
    std::u16string mouse_cursor = u"data\\cursor.bmp;t";
    TPoint mouse_offset{0, 0};
    std::u16string se_on;
    std::u16string se_decide;
    bool used_cd = false;
    int32_t record_max = 8;
    TSize screen_size{640, 480};

    // ---- "Q8Status" ----
    std::u16string font = u"ＭＳ ゴシック";
    bool text_bold = false;
    int32_t text_interval = 100;
    int32_t cd_drive = -1;
    std::array<bool, kSettingSoundKinds> mutes{};
    std::array<int32_t, kSettingSoundKinds> volumes{kMaxVolume, kMaxVolume, kMaxVolume, kMaxVolume,
                                                    kMaxVolume};
    bool joypad = false;
    bool screen_effect = true;
    int32_t auto_text_timeout = -1;
    int32_t auto_text_timeout_voice = 1000;

    // ---- run-time, not in the file ----
    int32_t hide_text_param = 512;  // copied by the hide-text task when it starts
    bool skip_held = false;         // the game's skip button is held this frame
    bool skip_mode = false;
    bool auto_mode = false;
    // Turned on by the game at construction; it has no key and nothing tests it yet.
    bool restore_flag = false;

    // Reads "Q8Setting" then "Q8Status" key by key, each with the current value as its
    // default, so values set before loading survive a file without them. Leaves the profile
    // on "Q8Status".
    void Load(ProfileInterface& profile);
    // Writes the "Q8Status" keys that differ from the constant defaults and deletes the
    // others; "Q8Setting" is never written. False when a write failed.
    bool Save(ProfileInterface& profile) const;
    void ClearSkipFlags() {
        skip_mode = false;
        auto_mode = false;
    }

    // Every key in file order as text (pairs "x,y", bools 0/1), for the test driver.
    struct KeyText {
        std::u16string section;
        std::u16string key;
        std::u16string value;
    };
    std::vector<KeyText> ToText() const;
    enum class SetResult { kSet, kUnknownKey, kReadOnlyKey, kBadValue };
    // Sets one "Q8Status" key from text with the rules Load applies (integers as the profile
    // reads them, but the whole text must be a number).
    SetResult SetStatusText(std::u16string_view key, std::u16string_view value);
};
