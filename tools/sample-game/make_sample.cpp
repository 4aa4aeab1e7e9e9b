// ksb-make-sample OUTDIR: writes the sample game's data folder, every picture, sheet, sound and
// text table drawn or composed here, so that nothing comes from any real game. The output
// depends on nothing but this program: no clock, no random seed, no system font.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "art_places.h"
#include "canvas.h"
#include "game/game_filters.h"
#include "sheets.h"
#include "support/archive_writer.h"
#include "support/ogg_writer.h"
#include "support/picture_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using sample::Canvas;
using sample::Rgba;

// Set once in main before the first writer runs. Write joins each path to it, so no other function
// here needs to know the output folder.
std::filesystem::path gRoot;

// Engine paths use "\"; the folder on disk uses "/".
void Write(const std::string& enginePath, const Bytes& bytes) {
    // The change is made on a copy. On a host where "\" is no separator, "data\bg\room.png" would
    // otherwise become a single odd file name instead of a file two folders down.
    std::string host = enginePath;
    for (char& c : host)
        if (c == '\\')
            c = '/';
    const std::filesystem::path path = gRoot / host;
    // Folders appear as the files in them are written, so callers need no setup step and may write
    // in whatever order they like.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, which the write keeps, so this one test
    // reports an unopened file as well as a failed write. The exception ends the run in main.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// A picture that lets the ground show through also gets its grey alpha companion.
void WritePicture(const std::string& enginePath, const Canvas& picture) {
    Write(enginePath, picture.Png(true));
    if (picture.Opaque())
        return;
    // The "a" goes before the last dot: "data\line.png" gets "data\linea.png". The path must have
    // an extension, since without a dot the second substr throws.
    const size_t dot = enginePath.rfind('.');
    Write(enginePath.substr(0, dot) + "a" + enginePath.substr(dot), picture.AlphaPng());
}

// Ends each line with CR LF, the last one too, and adds no byte order mark. The texts that go
// through sample::Utf16File are two bytes a unit and begin with one.
Bytes Ascii(const std::vector<std::string>& lines) {
    Bytes out;
    for (const std::string& line : lines) {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

// The format must take exactly one int, as "%02d" does. Results over 63 characters are cut to the
// buffer.
std::string Numbered(const char* format, int n) {
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// A background: a gradient over a darker floor, in a frame.
Canvas Backdrop(int w, int h, Rgba top, Rgba bottom) {
    Canvas c(w, h);
    c.Gradient(0, 0, w, h, top, bottom);
    // The floor is the lowest 40 rows, so h must be at least 40: for 480 it begins at y 440. It
    // covers the main gradient there, and the border comes last so that its frame stays whole on
    // all four sides.
    c.Gradient(0, h - 40, w, 40, sample::Darker(bottom, 20), sample::Darker(bottom, 50));
    c.Border(0, 0, w, h, sample::Lighter(top, 50), 4);
    return c;
}

// The ImgDisp entry must go on naming the file that WriteData writes first.
void WriteGameIni() {
    Write("game.ini",
          Ascii({"[Q8Setting]", "Title=KSB Sample", "Product=KSB Sample", "ImgDisp=data\\imgdisp.txt"}));
}

void WriteData() {
    std::vector<std::string> imgdisp = {"; bit,name of each event picture the album can unlock"};
    // The bit counts from 0 and the picture from 1, so the lines run from "0,ev01" to "11,ev12".
    // Numbered takes one number, hence the two calls.
    for (int e = 1; e <= 12; ++e)
        imgdisp.push_back(Numbered("%d,", e - 1) + Numbered("ev%02d", e));
    Write("data\\imgdisp.txt", sample::Utf16File(imgdisp));

    // The mouse cursor: ";t" keys on the top-left pixel, so that corner is the key colour.
    {
        const Rgba key{255, 0, 255, 255};
        // The whole canvas starts in the key colour and the arrow is drawn from (1, 1) on, so the
        // corner pixel keeps it. A 24-bit BMP has no alpha, so the key is all that marks the
        // ground.
        Canvas cursor(16, 16, key);
        // The black shape comes first. Both divisions round down: row 6 gets 3 + 2, so x runs 0 to
        // 5, and row 13 would reach 10 but is held to 9.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x <= y / 2 + y / 3 && x < 10; ++x)
                cursor.Set(1 + x, 1 + y, {0, 0, 0, 255});
        // White goes one pixel inside the black: in row 6 x runs 1 to 4, leaving 0 and 5 as the
        // outline. Rows 12 and 13 stay black as the lower edge.
        for (int y = 1; y < 12; ++y)
            for (int x = 1; x < y / 2 + y / 3; ++x)
                cursor.Set(1 + x, 1 + y, {255, 255, 255, 255});
        Write("data\\cursor.bmp", cursor.Bmp24());
    }

    // Button pictures of the standing tasks and the click icons: a one-picture "as" script each.
    // A button shows what it does in words a player reads; its state shows in its colour.
    struct Button {
        std::string base;
        std::string label;
        int w, h;
    };
    const std::vector<Button> buttons = {
        {"txauto", "AUTO", 64, 22},      {"txauto_stop", "STOP", 64, 22}, {"txskip", "SKIP", 64, 22},
        {"txskip_stop", "STOP", 64, 22}, {"txoff", "HIDE", 64, 22},       {"lgon", "LOG", 64, 22},
        {"lgup", "UP", 64, 22},          {"lgdown", "DOWN", 64, 22},      {"lgoff", "CLOSE", 64, 22},
        {"lgskip", "END", 64, 22},       {"lgvoice", "V", 22, 22},        {"smsave", "SAVE", 64, 22},
        {"smload", "LOAD", 64, 22},      {"smcfg", "CFG", 64, 22},
    };
    struct Form {
        const char* suffix;
        sample::State state;
    };
    // The suffix is joined to the button's base name, so "txauto_stop" when down is
    // "txauto_stop_on". The 14 buttons in four forms give 56 pictures, each with its script.
    const Form forms[] = {{"", sample::State::Normal},
                          {"_on", sample::State::Down},
                          {"_disable", sample::State::Off},
                          {"_over", sample::State::High}};
    // Indexed by the number behind sample::State, so this order must follow that enum, and a form
    // with a state numbered above 3 needs a colour added here.
    const Rgba fills[] = {{52, 88, 160, 255}, {214, 128, 40, 255}, {40, 140, 76, 255}, {104, 104, 104, 255}};
    // For "line" at 16 x 16 the script's lines after the comment are: 0 s 16 16, then 0 i
    // "line.png" 0 0. The picture is named without a folder, as both files lie in data.
    auto asScript = [](const std::string& name, int w, int h) {
        return sample::Utf16File({"; one picture", "0 s " + std::to_string(w) + " " + std::to_string(h),
                                  "0 i \"" + name + ".png\" 0 0"});
    };
    for (const Button& b : buttons) {
        for (const Form& f : forms) {
            const std::string name = b.base + f.suffix;
            const Rgba fill = fills[static_cast<int>(f.state)];
            const Rgba ink =
                f.state == sample::State::Off ? Rgba{190, 190, 190, 255} : Rgba{255, 255, 255, 255};
            Canvas c(b.w, b.h);
            c.Gradient(0, 0, b.w, b.h, sample::Lighter(fill, 25), sample::Darker(fill, 25));
            c.Border(0, 0, b.w, b.h, sample::Lighter(fill, 60));
            // The box is one pixel smaller on each side to spare the border. "CLOSE" at scale 2
            // takes 58 pixels and one for the shadow, which fits the 62 left; a six-letter label
            // would need 71 and drop to scale 1.
            c.TextCentred(1, 1, b.w - 2, b.h - 2, b.label, ink, 2);
            WritePicture("data\\" + name + ".png", c);
            Write("data\\" + name + ".as", asScript(name, b.w, b.h));
        }
    }
    for (const char* icon : {"line", "page"}) {
        // The canvas starts transparent and the disc leaves its corners so, which is why
        // WritePicture adds an alpha companion for these icons.
        Canvas c(16, 16);
        c.FillEllipse(8, 8, 7, 7, {255, 236, 160, 255});
        // A 5x7 letter at (6, 5) covers x 6-10 and y 5-11, so its middle is the disc's centre (8,
        // 8).
        c.Text(6, 5, icon[0] == 'l' ? "L" : "P", {60, 40, 20, 255});
        WritePicture(std::string("data\\") + icon + ".png", c);
        Write(std::string("data\\") + icon + ".as", asScript(icon, 16, 16));
    }

    struct Back {
        const char* name;
        Rgba top, bottom;
    };
    // "titleback": the title's ground without the name, behind the screens the title opens.
    const Back backs[] = {{"title", {40, 40, 110, 255}, {200, 120, 170, 255}},
                          {"titleback", {40, 40, 110, 255}, {200, 120, 170, 255}},
                          {"room", {230, 200, 160, 255}, {120, 80, 50, 255}},
                          {"town", {120, 180, 240, 255}, {70, 130, 70, 255}},
                          {"map2", {90, 150, 90, 255}, {200, 190, 120, 255}},
                          {"battle", {60, 20, 30, 255}, {180, 80, 40, 255}},
                          {"dusk", {250, 160, 90, 255}, {90, 40, 60, 255}},
                          {"night", {20, 24, 60, 255}, {40, 30, 50, 255}}};
    for (const Back& b : backs) {
        Canvas back = Backdrop(640, 480, b.top, b.bottom);
        // The title shows the game's name above its menu.
        if (std::string(b.name) == "title")
            back.TextCentred(0, 120, 640, 80, "KSB SAMPLE", {255, 240, 200, 255}, 7);
        // The maps name their places under the pins.
        if (std::string(b.name) == "town" || std::string(b.name) == "map2")
            sample::NamePlaces(back, std::string(b.name) == "map2");
        // Backdrop paints every pixel, so the alpha is left out and plain Write serves: there is
        // no companion to make.
        Write(std::string("data\\bg\\") + b.name + ".png", back.Png(false));
    }

    // A figure on a transparent ground.
    {
        Canvas girl(200, 400);
        const Rgba dress{220, 90, 130, 255}, skin{250, 214, 190, 255}, hair{90, 50, 30, 255};
        // The hair is a larger ellipse set 8 pixels higher than the face. Drawn first, it shows as
        // a rim around the skin, widest at the top.
        girl.FillEllipse(100, 70, 52, 60, hair);
        girl.FillEllipse(100, 78, 40, 46, skin);
        for (int y = 130; y < 390; ++y) {
            // The half width grows from 26 at y 130 to 85 at y 389, so the hem spans x 15 to 184
            // and stays inside the 200-pixel picture.
            const int half = 26 + (y - 130) * 60 / 260;
            girl.Fill(100 - half, y, 2 * half, 1, dress);
        }
        // The sleeves: a bar from x 40 to 159, wider than the dress at that height, which at y 150
        // spans only 70 to 129.
        girl.Fill(40, 150, 120, 24, dress);
        WritePicture("data\\chara\\girl.png", girl);
    }
}

void WriteSheets() {
    // Archive members are gathered over the whole loop and packed once after it, while the other
    // sheets are written at once.
    std::vector<archive_writer::Member> members;
    for (const sample::SheetSpec& spec : sample::AllSheets()) {
        const sample::BuiltSheet built = sample::BuildSheet(spec);
        const std::string archive = "gd\\har\\";
        // True when the path begins with the prefix. Only the sheet's path is tested, so its
        // texture must lie in the same folder. Members are named without the prefix:
        // "gd\har\hb1.spd" goes in as "hb1.spd".
        if (spec.sheet.rfind(archive, 0) == 0) {
            members.push_back({spec.sheet.substr(archive.size()), built.wsd, 0, 0});
            members.push_back({spec.texture.substr(archive.size()), built.atlas, 0, 0});
        } else {
            Write(spec.sheet, built.wsd);
            Write(spec.texture, built.atlas);
            // BuildSheet fills alpha only when some cell has a pixel that isn't fully opaque; the
            // gaps between cells don't count.
            if (!built.alpha.empty()) {
                const size_t dot = spec.texture.rfind('.');
                Write(spec.texture.substr(0, dot) + "a" + spec.texture.substr(dot), built.alpha);
            }
        }
    }
    archive_writer::ArchiveOptions options;
    options.letter = 'A';
    options.locator = true;  // the game's archive filter only takes the "GCAX" form
    options.packEntries = true;
    options.encipherEntries = true;
    options.key = kGameArchivePassword;
    // On disk "gd/har" is a file, not a folder, so no loose file can be written under that name.
    // Sheets with that prefix have to go through the members list.
    Write("gd\\har", archive_writer::WriteArchive(members, options));

    // The album's big pictures show their thumbnails' scenes.
    for (int e = 1; e <= 12; ++e) {
        Canvas picture(640, 480);
        // The painter draws to whatever size it is given: here it fills 640 x 480, and in the s_ev
        // sheets a cell of 116 x 84.
        sample::EventPicture(e)(picture, 0, 0, 0, 640, 480);
        Write(Numbered("gd\\al\\ev%02d.png", e), picture.Png(false));
    }
}

void WriteScriptTexts() {
    std::vector<std::string> album = {
        "; album entries: EVENT, VACANCES and ENDING, each entry name,thumbnail,picture", "EVENT"};
    auto entry = [](int e) {
        const std::string n = Numbered("%02d", e);
        // For e = 3 this gives "ev03,gd/al/s_ev03.spd,gd/al/ev03.png". The names must match the
        // sheets from AllSheets and the big pictures from WriteSheets.
        return "ev" + n + ",gd/al/s_ev" + n + ".spd,gd/al/ev" + n + ".png";
    };
    for (int e = 1; e <= 10; ++e)
        album.push_back(entry(e));
    album.push_back("VACANCES");
    album.push_back(entry(11));
    // A line with blank fields stands between the section's two entries, so ev12 is on its third
    // line, not its second.
    album.push_back(",");
    album.push_back(entry(12));
    album.push_back("ENDING");
    Write("script\\album.txt", sample::Utf16File(album));

    // Two of each kind, in item order: DRESS, BOOK, SWEETS, DOLL, SWORD, SHIELD. Each line says
    // what the item is and its price, which main.q8v's $ItemPrice holds.
    const char* items[12][2] = {
        {"Cotton dress", "A cotton dress for every day. 300 G"},
        {"Silk dress", "A silk dress for the ball. 900 G"},
        {"Picture book", "A book of old tales with pictures. 80 G"},
        {"Dictionary", "A thick dictionary of words. 250 G"},
        {"Cookies", "A bag of sweet cookies. 40 G"},
        {"Cake", "A fruit cake for a treat. 120 G"},
        {"Rag doll", "A soft doll made of rags. 200 G"},
        {"Bear doll", "A big brown bear doll. 450 G"},
        {"Wooden sword", "A wooden sword for practice. 150 G"},
        {"Iron sword", "A real sword of iron. 1200 G"},
        {"Leather shield", "A light shield of leather. 350 G"},
        {"Iron shield", "A heavy shield of iron. 800 G"},
    };
    // The two files are parallel: line n of one names the item that line n of the other describes,
    // so an item must be added to or moved in both at once, as this loop does.
    std::vector<std::string> names, messages;
    for (const auto& item : items) {
        names.push_back(item[0]);
        messages.push_back(item[1]);
    }
    Write("script\\item_nam.txt", sample::Utf16File(names));
    Write("script\\item_msg.txt", sample::Utf16File(messages));
}

constexpr double kPi = 3.14159265358979323846;

// Clamping comes before the cast, as a value beyond 16 bits would not survive it. Full scale is
// 32000, a little under the type's limit: 0.5 gives 16000 and 2.5 gives 32000.
int16_t Sample(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32000.0)); }

// Stereo samples come interleaved, left first. An empty result counts as failure, so that no empty
// sound file is written.
Bytes Ogg(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    Bytes out = testogg::Encode(channels, rate, samples);
    if (out.empty())
        throw std::runtime_error("the Ogg encoder failed");
    return out;
}

void WriteSounds() {
    constexpr uint32_t kRate = 22050;
    // System sounds: short tones a semitone and a half apart, with soft edges.
    for (int n = 0; n < 15; ++n) {
        // Eight steps make an octave: n = 0 is 440 Hz, n = 8 is 880 Hz and n = 14 about 1480 Hz.
        const double hz = 440.0 * std::pow(2.0, n / 8.0);
        const int count = static_cast<int>(kRate * 0.15);
        std::vector<int16_t> s(count);
        for (int i = 0; i < count; ++i) {
            // Rises over the first 200 samples (9 ms) and falls over the last 600 (27 ms). Without
            // it the tone would start and stop with a click.
            const double edge = std::min({1.0, i / 200.0, (count - i) / 600.0});
            s[i] = Sample(0.5 * edge * std::sin(2 * kPi * hz * i / kRate));
        }
        Write(Numbered("sound\\sys_se\\SE_%02d.ogg", n), Ogg(1, kRate, s));
    }
    // Music: every partial has a whole number of cycles in 8 s, so the loop has no seam.
    {
        constexpr uint32_t kMusicRate = 44100;
        const int count = kMusicRate * 8;
        // Whole numbers of hertz keep the loop seamless; a fractional pitch would break the wave
        // where the 8 seconds start again. Each row is one 2-second bar.
        const double chords[4][3] = {{262, 330, 392}, {220, 262, 330}, {175, 220, 262}, {196, 247, 294}};
        std::vector<int16_t> s(static_cast<size_t>(count) * 2);
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / kMusicRate;
            const int bar = i / (count / 4);
            // The bar's chord swells in and out with a whole-cycle envelope (0.5 Hz).
            const double swell = 0.6 + 0.4 * std::cos(2 * kPi * 0.5 * t);
            double left = 0, right = 0;
            for (int k = 0; k < 3; ++k) {
                const double pad = std::sin(2 * kPi * chords[bar][k] * t);
                // With the chord silent at the bar's edge, its pitches can change there without a
                // click.
                const double weight = (1 - std::cos(2 * kPi * 0.5 * t)) / 2;  // zero at each bar's edge
                // The top note is softer on the left and the bottom note softer on the right,
                // which spreads the chord between the speakers.
                left += pad * (k == 2 ? 0.6 : 1.0) * weight;
                right += pad * (k == 0 ? 0.6 : 1.0) * weight;
            }
            // The swell acts on the bass and runs against the chord: 1.0 at a bar's edge, where
            // the chord is silent, and 0.2 in its middle, where the chord is loudest.
            const double bass = std::sin(2 * kPi * 65.0 * t) * 0.3 * swell;
            // The chord adds at most 0.18 * 2.6 and the bass 0.3, about 0.77 together, so Sample
            // never has to clip the music.
            s[2 * i] = Sample(0.18 * left + bass);
            s[2 * i + 1] = Sample(0.18 * right + bass);
        }
        Write("sound\\bgm\\theme.ogg", Ogg(2, kMusicRate, s));
    }
    // A door: a knock of filtered noise, twice.
    {
        const int count = static_cast<int>(kRate * 0.5);
        std::vector<int16_t> s(count);
        uint32_t noise = 1;
        double low = 0;
        for (int i = 0; i < count; ++i) {
            // Unsigned arithmetic wraps at 32 bits, and the fixed start of 1 gives the same noise
            // on every run.
            noise = noise * 1664525u + 1013904223u;
            // The low bits of such a generator repeat soonest, so they are dropped; the upper 24
            // are scaled to -1 up to just under 1.
            const double white = static_cast<double>(noise >> 8) / (1u << 24) * 2 - 1;
            // A simple low-pass filter: low moves a fifth of the way to each new value, which
            // dulls the hiss.
            low += (white - low) * 0.2;
            const int local = i % (count / 2);
            // The knock falls to about a third every 0.03 s. By the second one, 5512 samples on,
            // the first has all but died away.
            const double decay = std::exp(-local / (kRate * 0.03));
            s[i] = Sample(0.9 * decay * (low + 0.5 * std::sin(2 * kPi * 120 * i / kRate)));
        }
        Write("sound\\se\\door.ogg", Ogg(1, kRate, s));
    }
    // A voice line: a hummed tone with vibrato and two vowels' worth of brightness.
    {
        const int count = kRate;
        std::vector<int16_t> s(count);
        double phase = 0;
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double hz = 260 + 30 * std::sin(2 * kPi * 0.8 * t) + 6 * std::sin(2 * kPi * 5.5 * t);
            // The phase is summed step by step because the pitch changes with time. Working it out
            // from hz * t would make the wave swing far off the intended pitch as t grows.
            phase += 2 * kPi * hz / kRate;
            const double edge = std::min({1.0, i / 800.0, (count - i) / 2000.0});
            const double bright = t < 0.5 ? 0.5 : 0.25;
            // The three partials reach at most 0.5 * (1 + 0.5 + 0.2) = 0.85, so the voice stays
            // under the clipping level.
            s[i] = Sample(0.5 * edge *
                          (std::sin(phase) + bright * std::sin(2 * phase) + 0.2 * std::sin(3 * phase)));
        }
        Write("sound\\voice\\v001.ogg", Ogg(1, kRate, s));
    }
}


// Little-endian words and RIFF chunks for the movie.
void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies exactly four characters, without the terminator, so a tag must be at least that long;
// "AVI " needs its blank.
void PutTag(Bytes& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
Bytes Chunk(const char* tag, const Bytes& body) {
    Bytes out;
    PutTag(out, tag);
    // The size leaves out the eight header bytes and the padding. A 5-byte body is stored with
    // size 5 but takes 14 bytes, as RIFF chunks start on even offsets.
    Put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        out.push_back(0);
    return out;
}
// The type tag is part of the LIST's body, so it is put in before Chunk measures the size.
Bytes List(const char* type, const Bytes& body) {
    Bytes inner;
    PutTag(inner, type);
    inner.insert(inner.end(), body.begin(), body.end());
    return Chunk("LIST", inner);
}

// The eye-catch movie: an AVI of JPEG pictures (no sound), the sun going down over a hill in
// two seconds.
void WriteMovie() {
    constexpr int kW = 320, kH = 240, kFrames = 24, kFps = 12;
    std::vector<Bytes> frames;
    for (int f = 0; f < kFrames; ++f) {
        Canvas c(kW, kH);
        // The blend runs from 0/23 to 23/23, so the last frame gets the full end colour. Dividing
        // by kFrames would stop one step short.
        const Rgba top = sample::Mix({90, 150, 230, 255}, {60, 40, 110, 255}, f, kFrames - 1);
        const Rgba bottom = sample::Mix({200, 220, 250, 255}, {250, 140, 80, 255}, f, kFrames - 1);
        c.Gradient(0, 0, kW, kH, top, bottom);
        const double t = static_cast<double>(f) / (kFrames - 1);
        // The sun moves evenly from x 40 to 280, but its fall from y 60 to 180 goes with t
        // squared, slow at first and faster at the end.
        c.FillEllipse(40 + static_cast<int>(240 * t), 60 + static_cast<int>(120 * t * t), 22, 22,
                      sample::Mix({255, 240, 160, 255}, {255, 120, 60, 255}, f, kFrames - 1));
        // Drawn after the sun, so that the hill, whose top is at y 190, covers the sun's lower
        // edge in the last frames.
        c.FillEllipse(kW / 2, kH + 60, kW, 110,
                      sample::Mix({70, 140, 70, 255}, {40, 60, 50, 255}, f, kFrames - 1));
        c.TextCentred(0, kH - 40, kW, 30, "AFTERNOON", {255, 255, 255, 255}, 3);
        testpic::JpegSpec jpeg;
        jpeg.width = kW;
        jpeg.height = kH;
        jpeg.quality = 85;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const Rgba p = c.At(x, y);
                jpeg.pixels.insert(jpeg.pixels.end(), {p.r, p.g, p.b});
            }
        frames.push_back(testpic::WriteJpeg(jpeg));
    }
    // Both headers give the largest frame as the suggested buffer size, so all frames must be
    // encoded before the headers are built.
    size_t largest = 0;
    for (const Bytes& f : frames)
        largest = std::max(largest, f.size());

    // The main header has a fixed layout of 14 words, 56 bytes; unused fields are still written as
    // zeros because a reader finds each by its position.
    Bytes avih;
    Put32(avih, 1000000 / kFps);
    Put32(avih, static_cast<uint32_t>(largest * kFps));
    Put32(avih, 0);
    Put32(avih, 0x10);  // has an index
    Put32(avih, kFrames);
    Put32(avih, 0);
    Put32(avih, 1);  // one stream
    Put32(avih, static_cast<uint32_t>(largest));
    Put32(avih, kW);
    Put32(avih, kH);
    for (int i = 0; i < 4; ++i)
        Put32(avih, 0);
    Bytes strh;
    PutTag(strh, "vids");
    PutTag(strh, "MJPG");
    Put32(strh, 0);
    Put16(strh, 0);
    Put16(strh, 0);
    Put32(strh, 0);
    // Rate over scale is the frame rate: 12 / 1, which with 24 frames gives the two seconds. It
    // must agree with the 83333 microseconds a frame in the main header.
    Put32(strh, 1);     // scale
    Put32(strh, kFps);  // rate
    Put32(strh, 0);
    Put32(strh, kFrames);
    Put32(strh, static_cast<uint32_t>(largest));
    Put32(strh, 0xFFFFFFFF);
    // A sample size of zero says that the frames differ in size and that each has a chunk of its
    // own.
    Put32(strh, 0);
    Put16(strh, 0);
    Put16(strh, 0);
    Put16(strh, kW);
    Put16(strh, kH);
    Bytes strf;
    // The picture format's own length: the fields from here to the four closing zeros add up to 40
    // bytes.
    Put32(strf, 40);
    Put32(strf, kW);
    Put32(strf, kH);
    Put16(strf, 1);
    Put16(strf, 24);
    PutTag(strf, "MJPG");
    Put32(strf, kW * kH * 3);
    for (int i = 0; i < 4; ++i)
        Put32(strf, 0);
    Bytes strl = Chunk("strh", strh);
    const Bytes strfChunk = Chunk("strf", strf);
    strl.insert(strl.end(), strfChunk.begin(), strfChunk.end());
    Bytes hdrl = Chunk("avih", avih);
    const Bytes strlList = List("strl", strl);
    hdrl.insert(hdrl.end(), strlList.begin(), strlList.end());

    Bytes movi, index;
    for (const Bytes& f : frames) {
        PutTag(index, "00dc");
        Put32(index, 0x10);                                    // a key frame
        // Taken before this frame's chunk is added. The first frame is at 4; if it has 1001 bytes,
        // its chunk takes 8 + 1001 + 1, and the second is at 1014.
        Put32(index, static_cast<uint32_t>(movi.size() + 4));  // from the "movi" tag
        Put32(index, static_cast<uint32_t>(f.size()));
        const Bytes chunk = Chunk("00dc", f);
        movi.insert(movi.end(), chunk.begin(), chunk.end());
    }
    Bytes body;
    PutTag(body, "AVI ");
    const Bytes hdrlList = List("hdrl", hdrl), moviList = List("movi", movi), idx1 = Chunk("idx1", index);
    // The index comes after the movie data it points into, and the headers before both.
    for (const Bytes* part : {&hdrlList, &moviList, &idx1})
        body.insert(body.end(), part->begin(), part->end());
    Write("movie\\eyecatch.avi", Chunk("RIFF", body));
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ksb-make-sample OUTDIR\n");
        return 2;
    }
    try {
        // Must come before the writers, which all put their files under it. None of them reads
        // what another wrote, so their own order is free.
        gRoot = argv[1];
        WriteGameIni();
        WriteData();
        WriteSheets();
        WriteScriptTexts();
        WriteSounds();
        WriteMovie();
    } catch (const std::exception& e) {
        // Files written before the failure stay on disk. The exit code is 1 here and 2 for a wrong
        // command line, so a calling script can tell them apart.
        std::fprintf(stderr, "ksb-make-sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
