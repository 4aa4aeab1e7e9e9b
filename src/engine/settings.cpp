/*
 * Reads, writes and edits the settings through one table: ForEachKey hands each key with its rule,
 * field and default to a lambda, which picks its work by the field's type. Load fills both
 * sections and applies the rules, so an unfit value is clamped or leaves the field as it was. Save
 * and SetStatusText change the status section only, while ToText lists both. OpenSettingsProfile
 * opens game.ini beside the program and adds the player's own file where there is one. A new
 * setting needs a line in ForEachKey, or none of the others will see it.
 */
#include "engine/settings.h"

#include <algorithm>
#include <type_traits>

#include "core/atomic_file.h"
#include "core/kept_files.h"
#include "core/path.h"
#include "core/profile.h"
#include "core/wide_string.h"
#include "media/music.h"
#include "platform/program_folder.h"

// The loops over kinds in ForEachKey index the name tables and the mutes and volumes fields, so
// the voice kind has to be the last one counted.
static_assert(kSoundKindVoice + 1 == kSettingSoundKinds);

namespace {

// What a key's value must satisfy beyond its type.
// kSaveName and kSavePattern: a file the player writes, which must stay inside the game folder.
enum class Rule { kAny, kVolume, kRecordMax, kScreenSide, kHotSpot, kSaveName, kSavePattern };

struct Key {
    const char16_t* section;
    const char16_t* name;
    Rule rule = Rule::kAny;
};

// Both numbers of a pair key, so that a pair is read and assigned as one value.
template <typename Int>
struct PairRef {
    Int& x;
    Int& y;
};

// Visits every key in file order with the field of s and the same field of d.
template <typename Self, typename F>
void ForEachKey(Self& s, const TSettings& d, F&& f) {
    using Int = std::conditional_t<std::is_const_v<Self>, const int32_t, int32_t>;
    // The lambdas compare sections as pointers, so keys must carry these two constants themselves,
    // not equal text held elsewhere. Keys of one section stay together, as Load calls SetSection
    // at each change.
    const char16_t* q = kSettingSection;
    f(Key{q, u"SystemFolder"}, s.system_folder, d.system_folder);
    f(Key{q, u"Name"}, s.script_name, d.script_name);
    f(Key{q, u"MemName"}, s.mem_name, d.mem_name);
    f(Key{q, u"ImgDisp"}, s.img_disp, d.img_disp);
    f(Key{q, u"Save", Rule::kSavePattern}, s.save_pattern, d.save_pattern);
    f(Key{q, u"SaveThumbnail", Rule::kSavePattern}, s.save_thumbnail_pattern, d.save_thumbnail_pattern);
    f(Key{q, u"SaveCommon", Rule::kSaveName}, s.save_common, d.save_common);
    f(Key{q, u"SaveMemory", Rule::kSaveName}, s.save_memory, d.save_memory);
    f(Key{q, u"SaveImgDisp", Rule::kSaveName}, s.save_img_disp, d.save_img_disp);
    f(Key{q, u"Title"}, s.title, d.title);
    f(Key{q, u"Product"}, s.product, d.product);
    f(Key{q, u"Version"}, s.version, d.version);
    f(Key{q, u"Copyright"}, s.copyright, d.copyright);
    f(Key{q, u"URL"}, s.url, d.url);
    f(Key{q, u"MouseCursor"}, s.mouse_cursor, d.mouse_cursor);
    f(Key{q, u"MouseOffset", Rule::kHotSpot}, PairRef<Int>{s.mouse_offset.x, s.mouse_offset.y},
      PairRef<const int32_t>{d.mouse_offset.x, d.mouse_offset.y});
    f(Key{q, u"SeOn"}, s.se_on, d.se_on);
    f(Key{q, u"SeDecide"}, s.se_decide, d.se_decide);
    f(Key{q, u"UsedCd"}, s.used_cd, d.used_cd);
    f(Key{q, u"RecordMax", Rule::kRecordMax}, s.record_max, d.record_max);
    f(Key{q, u"ScreenSize", Rule::kScreenSide}, PairRef<Int>{s.screen_size.width, s.screen_size.height},
      PairRef<const int32_t>{d.screen_size.width, d.screen_size.height});

    q = kStatusSection;
    f(Key{q, u"Font"}, s.font, d.font);
    f(Key{q, u"TextBold"}, s.text_bold, d.text_bold);
    f(Key{q, u"TextInterval"}, s.text_interval, d.text_interval);
    f(Key{q, u"CdDrive"}, s.cd_drive, d.cd_drive);
    // Indexed by sound kind: the order must be that of the kinds, and both tables need
    // kSettingSoundKinds names.
    static constexpr const char16_t* kMutes[] = {u"Mute", u"SeMute", u"BgmMute", u"CdMute", u"VoiceMute"};
    static constexpr const char16_t* kVolumes[] = {u"Volume", u"SeVolume", u"BgmVolume", u"CdVolume",
                                                   u"VoiceVolume"};
    for (int32_t kind = 0; kind < kSettingSoundKinds; ++kind)
        f(Key{q, kMutes[kind]}, s.mutes[kind], d.mutes[kind]);
    for (int32_t kind = 0; kind < kSettingSoundKinds; ++kind)
        f(Key{q, kVolumes[kind], Rule::kVolume}, s.volumes[kind], d.volumes[kind]);
    f(Key{q, u"Joypad"}, s.joypad, d.joypad);
    f(Key{q, u"ScreenEffect"}, s.screen_effect, d.screen_effect);
    f(Key{q, u"AutoTextTimeout"}, s.auto_text_timeout, d.auto_text_timeout);
    f(Key{q, u"AutoTextTimeoutVoice"}, s.auto_text_timeout_voice, d.auto_text_timeout_voice);
}

const TSettings& Defaults() {
    static const TSettings defaults;
    return defaults;
}

// Kinds that SetInt or SetPair clamp for themselves fall under default and pass.
bool InRule(Rule rule, int32_t value) {
    switch (rule) {
        case Rule::kRecordMax: return value >= 0;
        case Rule::kScreenSide: return value >= kMinScreenSide && value <= kMaxScreenSide;
        default: return true;
    }
}

// Applies an integer read from the file to its field.
void SetInt(Rule rule, int32_t& field, int32_t value) {
    // A volume is clamped and too large a record count is capped, but a negative record count is
    // ignored: Volume=-5 gives 0, while RecordMax=-5 leaves the field alone.
    if (rule == Rule::kVolume)
        field = std::clamp(value, 0, kMaxVolume);  // an index into the attenuation table
    else if (rule == Rule::kRecordMax && value > kMaxRecordMax)
        field = kMaxRecordMax;
    else if (InRule(rule, value))
        field = value;
}

// "%d,%d" into locals; both numbers are assigned or neither.
void SetPair(Rule rule, PairRef<int32_t> field, std::u16string_view text) {
    int32_t x = 0, y = 0;
    if (WStrScan(text, u"%d,%d", &x, &y) != 2)
        return;
    if (rule == Rule::kHotSpot) {
        // The cursor is drawn at the mouse less the hot spot: no farther than a screen side
        // away, so that the difference stays a plain number.
        field.x = std::clamp(x, -kMaxScreenSide, kMaxScreenSide);
        field.y = std::clamp(y, -kMaxScreenSide, kMaxScreenSide);
    } else if (InRule(rule, x) && InRule(rule, y)) {
        field.x = x;
        field.y = y;
    }
}

// A game folder comes from elsewhere: a save name that would put a file outside it (an absolute
// path, a drive, "..") is refused. A pattern is checked as written and as formatted with a slot
// number whose "%c" gives a dot or a separator.
bool InStringRule(Rule rule, const std::u16string& value) {
    if (rule == Rule::kSaveName)
        return StaysBelowBase(value);
    if (rule != Rule::kSavePattern)
        return true;
    if (!StaysBelowBase(value))
        return false;
    // "%c" takes the slot number as a character code: "%cdata" formatted with '/' becomes "/data",
    // an absolute path. The 1 covers an ordinary slot number.
    for (int32_t slot : {1, int32_t{'.'}, int32_t{'/'}, int32_t{':'}, int32_t{'\\'}})
        if (!StaysBelowBase(FormatWString(value, slot)))
            return false;
    return true;
}

std::u16string PairText(int32_t x, int32_t y) { return FormatWString(u"%d,%d", x, y); }

// The whole text as an integer the way the profile reads one (base prefixes allowed).
bool ParseInt(std::u16string_view text, int32_t& out) {
    // A view need not end in a NUL, so it is copied before the conversion. The end pointer must
    // have moved and must stand at the NUL: "" and "12x" fail, "0x10" gives 16. out is written
    // either way, so it counts only when this returns true.
    const std::u16string s(text);
    const char16_t* end = nullptr;
    out = WStrToLong(s.c_str(), &end, 0);
    return end != s.c_str() && *end == 0;
}

}  // namespace

bool OpenSettingsProfile(TProfile& profile, const std::u16string& section) {
    const std::u16string path = ExtractFolder(plat::ModuleFileName()) + u"\\game.ini";
    const std::u16string twin = KeptTwin(path, KeptKind::kConfig);
    std::vector<std::string> hosts{ToHostPath(path)};
    if (!twin.empty())
        hosts.push_back(ToHostPath(twin));
    RemoveStaleTemporaries(hosts);
    if (!profile.Open(path, section))
        return false;
    // Added only once the main file is open; without a twin the profile works on game.ini alone.
    if (!twin.empty())
        profile.SetPlayerFile(twin, {kSettingSection});
    return true;
}

// Each field's present value is passed as the fallback for its key, so the fields must already
// hold their defaults, or the values of an earlier load, when this runs.
void TSettings::Load(ProfileInterface& profile) {
    const char16_t* section = nullptr;
    std::u16string text;
    ForEachKey(*this, Defaults(), [&](const Key& key, auto&& field, const auto&) {
        if (section != key.section) {
            section = key.section;
            profile.SetSection(section);
        }
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, std::u16string>) {
            // value may refer to text, which the next read uses again, so it is copied into the
            // field at once. A refused save name leaves the field unchanged.
            if (const std::u16string& value = profile.ReadStringTo(text, key.name, field);
                InStringRule(key.rule, value))
                field = value;
        } else if constexpr (std::is_same_v<T, bool>) {
            field = profile.ReadInt(key.name, field ? 1 : 0) != 0;
        } else if constexpr (std::is_same_v<T, int32_t>) {
            SetInt(key.rule, field, profile.ReadInt(key.name, field));
        } else {
            SetPair(key.rule, field, profile.ReadStringTo(text, key.name, PairText(field.x, field.y)));
        }
    });
}

// A key equal to its built-in default is deleted instead of written, so a value set back to the
// default leaves no entry behind.
bool TSettings::Save(ProfileInterface& profile) const {
    profile.SetSection(kStatusSection);
    bool ok = true;
    ForEachKey(*this, Defaults(), [&](const Key& key, const auto& field, const auto& fixed) {
        if (key.section != kStatusSection)
            return;
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, std::u16string>) {
            // The profile call stands before && ok, so one failure does not stop the keys after
            // it; the result is false if any of them failed.
            ok = (field == fixed ? profile.DeleteKey(key.name) : profile.WriteString(key.name, field)) && ok;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int32_t>) {
            ok = (field == fixed ? profile.DeleteKey(key.name) : profile.WriteInt(key.name, field)) && ok;
        } else {
            const bool same = field.x == fixed.x && field.y == fixed.y;
            ok = (same ? profile.DeleteKey(key.name)
                       : profile.WriteString(key.name, PairText(field.x, field.y))) &&
                 ok;
        }
    });
    return ok;
}

// Gives both sections in file order, in the form Load reads: bools as 1 or 0, pairs as "x,y".
std::vector<TSettings::KeyText> TSettings::ToText() const {
    std::vector<KeyText> out;
    ForEachKey(*this, Defaults(), [&](const Key& key, const auto& field, const auto&) {
        using T = std::remove_cvref_t<decltype(field)>;
        std::u16string value;
        if constexpr (std::is_same_v<T, std::u16string>)
            value = field;
        else if constexpr (std::is_same_v<T, bool>)
            value = field ? u"1" : u"0";
        else if constexpr (std::is_same_v<T, int32_t>)
            value = FormatWString(u"%d", field);
        else
            value = PairText(field.x, field.y);
        out.push_back(KeyText{key.section, key.name, std::move(value)});
    });
    return out;
}

// Names match without case. The first match settles the result and the remaining keys are passed
// over, since ForEachKey has no way to stop early. A key outside the status section is reported as
// read-only and not changed.
TSettings::SetResult TSettings::SetStatusText(std::u16string_view name, std::u16string_view value) {
    SetResult result = SetResult::kUnknownKey;
    ForEachKey(*this, Defaults(), [&](const Key& key, auto&& field, const auto&) {
        if (result != SetResult::kUnknownKey || !WStrEqualsNoCase(key.name, name))
            return;
        if (key.section != kStatusSection) {
            result = SetResult::kReadOnlyKey;
            return;
        }
        // Set ahead of the conversion; a value that does not parse turns it into kBadValue and
        // leaves the field unchanged.
        result = SetResult::kSet;
        using T = std::remove_cvref_t<decltype(field)>;
        int32_t number = 0;
        if constexpr (std::is_same_v<T, std::u16string>) {
            field = value;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int32_t>) {
            // A number beyond the volume range still counts as set, because SetInt clamps it;
            // volumes are the only status keys with a rule.
            if (!ParseInt(value, number))
                result = SetResult::kBadValue;
            else if constexpr (std::is_same_v<T, bool>)
                field = number != 0;
            else
                SetInt(key.rule, field, number);
        } else {
            result = SetResult::kBadValue;  // no player setting is a pair
        }
    });
    return result;
}
