/*
 * Exercises TSettings against real game.ini files in temporary folders: text goes in through
 * LoadFrom, and the result is read from the fields or from Dump, which flattens the settings to
 * one line a key. Loading starts from a TSettings the caller may have filled, so a refused value
 * falls back to what that object held. Keys of Q8Setting are read but not written back, while
 * those of Q8Status are saved when they differ from their defaults. The later tests also cover
 * setting a value by key name, the run-time flags and how often the file is parsed.
 */
#include "engine/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "core/ini_file.h"
#include "core/profile.h"
#include "core/temp_dir.h"
#include "core/wide_string.h"
#include "media/music.h"

namespace {

// Loads settings from a "game.ini" holding the given bytes (none when the text is null).
TSettings LoadFrom(const TempDir& dir, const char* file, TSettings settings = {}) {
    // A null text writes nothing, so a game.ini already in the folder is read as it is; the save
    // and reload test relies on this. With text, the file is replaced, which lets the table tests
    // share one folder.
    if (file)
        dir.WriteFile("game.ini", file);
    TProfile profile;
    // Open has to succeed even when no file exists yet, as the tests that pass null in a new
    // folder need.
    EXPECT_TRUE(profile.Open(dir.Sys("game.ini"), u"Status"));
    settings.Load(profile);
    return settings;
}

// Lines come out in the order of ToText, so comparing a whole dump also pins the set of keys and
// their order. Fields without a key, such as skip_mode, do not show up here.
std::string Dump(const TSettings& settings) {
    std::string out;
    for (const auto& k : settings.ToText())
        out += Utf16ToUtf8(k.section + u"." + k.key + u"=" + k.value) + "\n";
    return out;
}

// Has to change together with the defaults or the key list. The font name is spelled as UTF-8
// bytes because Dump converts to UTF-8.
const std::string kDefaultDump =
    "Q8Setting.SystemFolder=data\n"
    "Q8Setting.Name=data\\main.q8\n"
    "Q8Setting.MemName=data\\main.q8m\n"
    "Q8Setting.ImgDisp=\n"
    "Q8Setting.Save=save\\save%02d.sav\n"
    "Q8Setting.SaveThumbnail=save\\save%02d.img\n"
    "Q8Setting.SaveCommon=save\\save00.sav\n"
    "Q8Setting.SaveMemory=\n"
    "Q8Setting.SaveImgDisp=\n"
    "Q8Setting.Title=Q8\n"
    "Q8Setting.Product=Q8\n"
    "Q8Setting.Version=\n"
    "Q8Setting.Copyright=Copyright (C) KSB Player developers\n"
    "Q8Setting.URL=https://ksb-player.example.org/\n"
    "Q8Setting.MouseCursor=data\\cursor.bmp;t\n"
    "Q8Setting.MouseOffset=0,0\n"
    "Q8Setting.SeOn=\n"
    "Q8Setting.SeDecide=\n"
    "Q8Setting.UsedCd=0\n"
    "Q8Setting.RecordMax=8\n"
    "Q8Setting.ScreenSize=640,480\n"
    "Q8Status.Font=\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF\n"
    "Q8Status.TextBold=0\n"
    "Q8Status.TextInterval=100\n"
    "Q8Status.CdDrive=-1\n"
    "Q8Status.Mute=0\n"
    "Q8Status.SeMute=0\n"
    "Q8Status.BgmMute=0\n"
    "Q8Status.CdMute=0\n"
    "Q8Status.VoiceMute=0\n"
    "Q8Status.Volume=255\n"
    "Q8Status.SeVolume=255\n"
    "Q8Status.BgmVolume=255\n"
    "Q8Status.CdVolume=255\n"
    "Q8Status.VoiceVolume=255\n"
    "Q8Status.Joypad=0\n"
    "Q8Status.ScreenEffect=1\n"
    "Q8Status.AutoTextTimeout=-1\n"
    "Q8Status.AutoTextTimeoutVoice=1000\n";

}  // namespace

TEST(Settings, MissingFileOrSectionKeepsEveryDefault) {
    EXPECT_EQ(Dump(TSettings{}), kDefaultDump);
    TempDir dir;
    // Runs before the folder gets its first file, so this is the case of a missing game.ini.
    EXPECT_EQ(Dump(LoadFrom(dir, nullptr)), kDefaultDump);
    // Keys of other sections (and "Q8Status" keys outside their section) are not taken.
    EXPECT_EQ(Dump(LoadFrom(dir, "[Status]\r\nTextInterval=5\r\n[Q8Setting]\r\nTextBold=1\r\n")),
              kDefaultDump);
}

TEST(Settings, PairsParseWholeOrNotAtAll) {
    struct Case {
        const char* text;
        int32_t width, height;
    };
    // Starting from 640,480, a pair is taken only when both numbers parse and lie in bounds. Width
    // 160 and height 4096 are accepted, while 159 or 4097 rejects both halves: "800,4097" leaves
    // the width at 640 too.
    const Case cases[] = {
        {"800,600", 800, 600},
        {"800, 600", 800, 600},   // blanks before a number are skipped
        {"800,600px", 800, 600},  // trailing text is ignored
        {"800 ,600", 640, 480},
        {"800", 640, 480},
        {"", 640, 480},
        {"800,x", 640, 480},  // the first number alone is not taken
        {"160,4096", 160, 4096},
        {"159,600", 640, 480},
        {"800,4097", 640, 480},
        {"-800,600", 640, 480},
        {"99999999999,600", 640, 480},  // saturates, then out of bounds
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Each round starts from new defaults, so a size accepted in one row cannot make the next
        // row pass. The temporary string lives until the call returns, which keeps the c_str()
        // pointer valid.
        TSettings s = LoadFrom(dir, ("[Q8Setting]\r\nScreenSize=" + std::string(c.text) + "\r\n").c_str());
        EXPECT_EQ(s.screen_size.width, c.width) << c.text;
        EXPECT_EQ(s.screen_size.height, c.height) << c.text;
    }
    // The cursor offset is clamped to a screen side either way.
    TSettings s = LoadFrom(dir, "[Q8Setting]\r\nMouseOffset=-3,7\r\n");
    EXPECT_EQ(s.mouse_offset, (TPoint{-3, 7}));
    // Passing s back in shows that a bad pair keeps the earlier -3,7; starting from defaults would
    // give 0,0.
    s = LoadFrom(dir, "[Q8Setting]\r\nMouseOffset=5,x\r\n", s);
    EXPECT_EQ(s.mouse_offset, (TPoint{-3, 7}));
    // Unlike ScreenSize, which is refused when out of bounds, an offset is pulled to the nearest
    // bound, each coordinate on its own. Both extremes of a 32-bit integer are tried here, then a
    // value one past the bound beside one exactly on it.
    s = LoadFrom(dir, "[Q8Setting]\r\nMouseOffset=2147483647,-2147483648\r\n");
    EXPECT_EQ(s.mouse_offset, (TPoint{4096, -4096}));
    s = LoadFrom(dir, "[Q8Setting]\r\nMouseOffset=4097,-4096\r\n");
    EXPECT_EQ(s.mouse_offset, (TPoint{4096, -4096}));
}

TEST(Settings, IntegersBoolsAndTheirBounds) {
    struct Case {
        const char* line;
        std::string expected;  // the dump line it gives
    };
    // Out-of-range numbers are treated by key. Volumes clamp at both ends, so -1 gives 0 and 300
    // gives 255. RecordMax clamps only at the top, 10001 giving 10000, and a negative count leaves
    // the 8 it had. CdDrive takes even the lowest 32-bit value. For TextBold, 256 has a zero low
    // byte and must still count as true.
    const Case cases[] = {
        {"[Q8Status]\r\nTextBold=0", "Q8Status.TextBold=0"},
        {"[Q8Status]\r\nTextBold=1", "Q8Status.TextBold=1"},
        {"[Q8Status]\r\nTextBold=256", "Q8Status.TextBold=1"},  // not cut to a byte
        {"[Q8Status]\r\nTextBold=0x10", "Q8Status.TextBold=1"},
        {"[Q8Status]\r\nTextBold=abc", "Q8Status.TextBold=0"},
        {"[Q8Status]\r\nScreenEffect=0", "Q8Status.ScreenEffect=0"},
        {"[Q8Status]\r\nVolume=-1", "Q8Status.Volume=0"},
        {"[Q8Status]\r\nBgmVolume=300", "Q8Status.BgmVolume=255"},
        {"[Q8Status]\r\nVoiceVolume=128", "Q8Status.VoiceVolume=128"},
        {"[Q8Status]\r\nCdDrive=-2147483648", "Q8Status.CdDrive=-2147483648"},
        {"[Q8Setting]\r\nRecordMax=0", "Q8Setting.RecordMax=0"},
        {"[Q8Setting]\r\nRecordMax=99", "Q8Setting.RecordMax=99"},
        {"[Q8Setting]\r\nRecordMax=100", "Q8Setting.RecordMax=100"},  // "%02d" widens to three digits
        {"[Q8Setting]\r\nRecordMax=10000", "Q8Setting.RecordMax=10000"},
        {"[Q8Setting]\r\nRecordMax=10001", "Q8Setting.RecordMax=10000"},
        {"[Q8Setting]\r\nRecordMax=-1", "Q8Setting.RecordMax=8"},
        {"[Q8Setting]\r\nRecordMax=2147483647", "Q8Setting.RecordMax=10000"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string dump = Dump(LoadFrom(dir, (std::string(c.line) + "\r\n").c_str()));
        // The newline after the expected text makes the value match to its end, so RecordMax=100
        // cannot be satisfied by 10000. The leading newline means the first line of the dump,
        // SystemFolder, cannot be looked up this way.
        EXPECT_NE(dump.find("\n" + c.expected + "\n"), std::string::npos) << c.line;
    }
    // The two values clamp to opposite ends, so a mix-up between the array slots of the two sound
    // kinds would show.
    TSettings s = LoadFrom(dir, "[Q8Status]\r\nSeVolume=-1\r\nCdVolume=999\r\n");
    EXPECT_EQ(s.volumes[kSoundKindEffects], 0);
    EXPECT_EQ(s.volumes[kSoundKindCd], 255);
}

// A game's own "game.ini" cannot send the saves outside its folder: such a name is refused as
// any bad value is, and the one before it stays.
TEST(Settings, SaveNamesThatLeaveTheGameFolderAreRefused) {
    struct Case {
        const char* line;
        std::string expected;  // the dump line it gives
    };
    // Refused names include parent steps with either slash, a climb hidden behind a real folder,
    // rooted paths and drive prefixes, even "D:img.sav" with no slash. An empty name is accepted.
    // The patterns must also hold once a number is formatted in: "%c" turns 46 into a dot and 92
    // into a backslash, so text that looks harmless can still lead outside.
    const Case cases[] = {
        {"SaveCommon=..\\..\\x.sav", "Q8Setting.SaveCommon=save\\save00.sav"},
        {"SaveCommon=save\\..\\..\\x.sav", "Q8Setting.SaveCommon=save\\save00.sav"},
        {"SaveCommon=/home/u/notes.txt", "Q8Setting.SaveCommon=save\\save00.sav"},
        {"SaveCommon=\\x.sav", "Q8Setting.SaveCommon=save\\save00.sav"},
        {"SaveCommon=C:\\x.sav", "Q8Setting.SaveCommon=save\\save00.sav"},
        {"SaveCommon=data\\common.sav", "Q8Setting.SaveCommon=data\\common.sav"},
        {"SaveCommon=", "Q8Setting.SaveCommon="},
        {"SaveMemory=../mem.sav", "Q8Setting.SaveMemory="},
        {"SaveMemory=save\\mem.sav", "Q8Setting.SaveMemory=save\\mem.sav"},
        {"SaveImgDisp=D:img.sav", "Q8Setting.SaveImgDisp="},
        {"Save=..\\save%02d.sav", "Q8Setting.Save=save\\save%02d.sav"},
        {"Save=/tmp/save%02d.sav", "Q8Setting.Save=save\\save%02d.sav"},
        {"Save=%c.\\x.sav", "Q8Setting.Save=save\\save%02d.sav"},  // slot 45 gives ".."
        {"Save=%cx.sav", "Q8Setting.Save=save\\save%02d.sav"},     // slot 91: a leading "\\"
        {"Save=slot\\%03d.dat", "Q8Setting.Save=slot\\%03d.dat"},
        {"SaveThumbnail=..\\t%02d.img", "Q8Setting.SaveThumbnail=save\\save%02d.img"},
        {"Name=..\\other\\main.q8", "Q8Setting.Name=..\\other\\main.q8"},  // read, never written
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string dump =
            Dump(LoadFrom(dir, ("[Q8Setting]\r\n" + std::string(c.line) + "\r\n").c_str()));
        EXPECT_NE(dump.find("\n" + c.expected + "\n"), std::string::npos) << c.line;
    }
    // The fallback is the name set before loading, not the default save00.sav.
    TSettings game;
    game.save_common = u"own\\common.sav";
    EXPECT_EQ(LoadFrom(dir, "[Q8Setting]\r\nSaveCommon=..\\x.sav\r\n", game).save_common, u"own\\common.sav");
}

// A key absent from the file leaves its field alone, and restore_flag, which has no key in the
// dump, passes through Load unchanged.
TEST(Settings, ValuesSetBeforeLoadSurvive) {
    TSettings game;
    game.se_on = u"sound\\sys_se\\SE_01.ogg";
    game.record_max = 10;
    game.restore_flag = true;
    TempDir dir;
    TSettings s = LoadFrom(dir, "[Q8Setting]\r\nTitle=Game\r\n", game);
    EXPECT_EQ(s.se_on, game.se_on);
    EXPECT_EQ(s.record_max, 10);
    EXPECT_TRUE(s.restore_flag);
    EXPECT_EQ(s.title, u"Game");
    // A negative count keeps the value set before, not the table's.
    EXPECT_EQ(LoadFrom(dir, "[Q8Setting]\r\nRecordMax=-5\r\n", game).record_max, 10);
    EXPECT_EQ(LoadFrom(dir, "[Q8Setting]\r\nRecordMax=500\r\n", game).record_max, 500);
    // A key that is present but empty differs from an absent one: it replaces the earlier sound
    // name with an empty string.
    EXPECT_EQ(LoadFrom(dir, "[Q8Setting]\r\nRecordMax=3\r\nSeOn=\r\n", game).se_on, u"");
}

TEST(Settings, SaveWritesOnlyChangedPlayerSettingsInPlace) {
    // The file mixes what Save must leave alone (comments, other sections, the unknown key Extra)
    // with a changed value and with a BgmVolume that spells out its default.
    const std::string file = "; player file\r\n"
                             "[Window]\r\n"
                             "WindowPos=10,20\r\n"
                             "\r\n"
                             "[Q8Setting]\r\n"
                             "Title=Game\r\n"
                             "\r\n"
                             "[Q8Status]\r\n"
                             "TextInterval=50\r\n"
                             "Extra=keep me\r\n"
                             "BgmVolume=255\r\n"
                             "; note\r\n"
                             "[Tail]\r\n"
                             "x=1\r\n";
    TempDir dir;
    TSettings s = LoadFrom(dir, file.c_str());
    EXPECT_EQ(s.text_interval, 50);
    // Of these four changes only text_interval and joypad may reach the file. Title belongs to
    // Q8Setting, and skip_mode is run-time state.
    s.text_interval = 99;
    s.joypad = true;
    s.title = u"Changed";
    s.skip_mode = true;
    TProfile profile;
    ASSERT_TRUE(profile.Open(dir.Sys("game.ini"), u"Status"));
    EXPECT_TRUE(s.Save(profile));
    // BgmVolume equals its default and goes; Joypad follows the section's last key.
    const std::string expected = "; player file\r\n"
                                 "[Window]\r\n"
                                 "WindowPos=10,20\r\n"
                                 "\r\n"
                                 "[Q8Setting]\r\n"
                                 "Title=Game\r\n"
                                 "\r\n"
                                 "[Q8Status]\r\n"
                                 "TextInterval=99\r\n"
                                 "Extra=keep me\r\n"
                                 "Joypad=1\r\n"
                                 "; note\r\n"
                                 "[Tail]\r\n"
                                 "x=1\r\n";
    // The comparison is byte for byte, line endings included. Once BgmVolume is removed, Extra is
    // the last key left in its section, so Joypad lands between it and the "; note" line.
    EXPECT_EQ(dir.ReadFile("game.ini"), expected);

    // The default value deletes the key rather than writing it.
    s.text_interval = 100;
    // The same open profile is saved a second time, and the result must be on disk without closing
    // it.
    EXPECT_TRUE(s.Save(profile));
    EXPECT_EQ(dir.ReadFile("game.ini").find("TextInterval"), std::string::npos);

    // Defaults alone write nothing, not even the section.
    TempDir empty;
    TProfile fresh;
    ASSERT_TRUE(fresh.Open(empty.Sys("game.ini"), u"Status"));
    EXPECT_TRUE(TSettings{}.Save(fresh));
    EXPECT_EQ(empty.ReadFile("game.ini"), "");
}

// The player settings chosen here differ from their defaults, since a default would not be written
// and would prove nothing. Zero is such a value for auto_text_timeout, whose default is -1.
TEST(Settings, LoadSaveLoadKeepsTheValues) {
    TSettings s;
    s.font = u"ＭＳ 明朝";
    s.text_bold = true;
    s.text_interval = 3300;
    s.cd_drive = 2;
    s.mutes[kSoundKindMusic] = true;
    s.volumes[kSoundKindVoice] = 0;
    s.screen_effect = false;
    s.auto_text_timeout = 0;
    s.auto_text_timeout_voice = -5;
    // Set only to show that it gets lost: the title is not a player setting, so s must go back to
    // "Q8" before the dumps are compared.
    s.title = u"not saved";
    TempDir dir;
    TProfile profile;
    ASSERT_TRUE(profile.Open(dir.Sys("game.ini"), u"Status"));
    ASSERT_TRUE(s.Save(profile));
    EXPECT_EQ(dir.ReadFile("game.ini").find("Q8Setting"), std::string::npos);
    // Null keeps the file that Save has just written, so this reads it back.
    TSettings loaded = LoadFrom(dir, nullptr);
    s.title = u"Q8";
    EXPECT_EQ(Dump(loaded), Dump(s));
    // Saving values that were just loaded must not alter what the next load gives.
    ASSERT_TRUE(loaded.Save(profile));
    EXPECT_EQ(Dump(LoadFrom(dir, nullptr)), Dump(s));
}

TEST(Settings, RunTimeFieldsAndTextSetting) {
    TSettings s;
    EXPECT_EQ(s.hide_text_param, 512);
    s.skip_held = s.skip_mode = s.auto_mode = s.restore_flag = true;
    // Clears the modes the player switches on, but neither skip_held nor restore_flag.
    s.ClearSkipFlags();
    EXPECT_FALSE(s.skip_mode);
    EXPECT_FALSE(s.auto_mode);
    EXPECT_TRUE(s.skip_held);
    EXPECT_TRUE(s.restore_flag);

    using R = TSettings::SetResult;
    // Key names match without regard to case, and numbers may be hexadecimal: 0x20 is stored as
    // 32.
    EXPECT_EQ(s.SetStatusText(u"textinterval", u"0x20"), R::kSet);
    EXPECT_EQ(s.text_interval, 32);
    // An out-of-range number is clamped as it is on loading and still reports kSet, not kBadValue.
    EXPECT_EQ(s.SetStatusText(u"BgmVolume", u"300"), R::kSet);
    EXPECT_EQ(s.volumes[kSoundKindMusic], 255);
    EXPECT_EQ(s.SetStatusText(u"TextBold", u"256"), R::kSet);
    EXPECT_TRUE(s.text_bold);
    EXPECT_EQ(s.SetStatusText(u"Font", u""), R::kSet);
    EXPECT_EQ(s.font, u"");
    // A number must fill the whole text here, whereas a pair in the file may have trailing text.
    // Empty text is bad for a number though fine for Font, and a refused value leaves the 32 in
    // place.
    EXPECT_EQ(s.SetStatusText(u"TextInterval", u"12ab"), R::kBadValue);
    EXPECT_EQ(s.SetStatusText(u"TextInterval", u""), R::kBadValue);
    EXPECT_EQ(s.text_interval, 32);
    // Title is a known key of the section that is not saved, so it gets a different answer from a
    // name that does not exist.
    EXPECT_EQ(s.SetStatusText(u"Title", u"x"), R::kReadOnlyKey);
    EXPECT_EQ(s.SetStatusText(u"Nope", u"1"), R::kUnknownKey);
    EXPECT_EQ(s.title, u"Q8");
}

// All the keys of a large file come from one parse; a UTF-8 mark does not hide the first section.
TEST(Settings, LoadParsesALargeFileOnce) {
    TempDir dir;
    std::string text = "\xEF\xBB\xBF[Q8Setting]\r\nTitle=T\r\nRecordMax=50\r\n";
    const std::string comment = "; " + std::string(98, 'c') + "\r\n";
    // Comment lines of 102 bytes fill the file past 10 MiB and push Q8Status to its far end, so
    // parsing again for each key would be costly.
    while (text.size() < (10u << 20))
        text += comment;
    text += "[Q8Status]\r\nTextInterval=7\r\n";
    // Taken as a starting point because files loaded earlier in the same process are counted too.
    const uint64_t before = IniFileLoads();
    const TSettings s = LoadFrom(dir, text.c_str());
    EXPECT_EQ(IniFileLoads() - before, 1u);
    EXPECT_EQ(s.title, u"T");
    EXPECT_EQ(s.record_max, 50);
    EXPECT_EQ(s.text_interval, 7);

    // At quit the file is opened again to save: its bytes are unchanged, so it is not parsed again.
    TSettings changed = s;
    changed.text_interval = 9;
    TProfile profile;
    ASSERT_TRUE(profile.Open(dir.Sys("game.ini"), u"Status"));
    profile.HoldWrites();
    EXPECT_TRUE(changed.Save(profile));
    // The new value is nevertheless in the file when it is read back below, while the profile is
    // still open.
    EXPECT_TRUE(profile.WriteHeld());
    EXPECT_EQ(IniFileLoads() - before, 1u);
    // The text ends in "7\r\n", so the third character from the end is the digit that the save
    // turns into 9; nothing else may differ.
    text.replace(text.size() - 3, 1, "9");
    // A plain true/false check keeps a failure from printing two texts of 10 MiB each.
    EXPECT_TRUE(dir.ReadFile("game.ini") == text);
}
