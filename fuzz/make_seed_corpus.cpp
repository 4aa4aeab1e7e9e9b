// Writes the fuzz targets' seed corpus, one folder per target: small archives of every form
// and single blocks of every kind from the test writer, short texts for the text readers,
// WAVE images of every kind the decoders take, pictures of every form the image filters read,
// the sample game's code file, variable map and flag text, Ogg Vorbis from the test encoder
// when it is there, and the committed fixture files.
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "support/bmp_bytes.h"
#include "support/picture_writer.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"
#ifdef KSB_SEED_OGG
#include "support/ogg_writer.h"
#endif

namespace aw = archive_writer;

namespace {

// An ofstream does not make folders, so the folder and its missing parents come first. Truncation
// lets a second run into the same corpus replace a seed of the same name, even by a shorter one;
// files under other names stay.
void Put(const std::filesystem::path& dir, const std::string& name, const aw::Bytes& bytes) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The one member list behind every archive seed. It mixes sizes and contents on purpose: an empty
// member, a name with a backslash in it, a run of 200 zeros that packs well and 64 bytes from the
// random sample.
std::vector<aw::Member> Members() {
    return {{"a.txt", aw::SampleText(400)},
            {"e", {}},
            {"img\\b.bin", aw::SampleBinary(300)},
            {"z", aw::Bytes(200, 0)},
            {"r", aw::SampleRandom(64)}};
}

// UTF-16LE bytes of text, after a byte-order mark when asked.
aw::Bytes Utf16(std::u16string_view text, bool mark) {
    aw::Bytes out;
    if (mark)
        out = {0xFF, 0xFE};
    // Works on code units, low byte first, so 'a' becomes 61 00 and a surrogate pair passes
    // through as two units. The mark above is U+FEFF in the same byte order.
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// Copies byte for byte without a terminator, so bytes above 0x7F in a literal reach the seed
// unchanged.
aw::Bytes Narrow(std::string_view text) { return aw::Bytes(text.begin(), text.end()); }

// Numbering starts at seed0 on every call, so a folder can take only one call; a second one for
// the same folder would overwrite the first one's seeds.
void PutTexts(const std::filesystem::path& dir, std::initializer_list<std::u16string_view> texts, bool mark) {
    int serial = 0;
    for (std::u16string_view text : texts)
        Put(dir, "seed" + std::to_string(serial++), Utf16(text, mark));
}

// Copies the named fixtures (relative to the test data folder) into dir.
void PutFixtures(const std::filesystem::path& dir, std::initializer_list<const char*> names) {
    // Only the last part of the name is kept: "anim/walker.wsd" lands as walker.wsd, so two
    // fixtures for one folder must differ in file name. A missing fixture makes copy_file throw,
    // which ends the program as nothing here catches it. Without overwrite_existing a second run
    // would throw as well, because the target is already there.
    for (const char* name : names) {
        const std::filesystem::path from = std::filesystem::path(KSB_FIXTURES) / name;
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(from, dir / from.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

void PutTextSeeds(const std::filesystem::path& root) {
    // The first text uses a wide range of step kinds and gives one chip count in hexadecimal, the
    // second gives negative counts, and the third has bare line feeds and leaves out the texture
    // and character counts.
    PutTexts(root / "fuzz_wsd",
             {u"[FileInfo]\r\nkind=WSD\r\nnumTexture=1\r\nnumCharactor=2\r\nnumAnimation=1\r\n"
              u"[Texture]\r\nFile0=a.png\r\n[Charactor_0]\r\nnumChip=1\r\nChip0=0,1,2,0,0,4,4\r\n"
              u"[Charactor_1]\r\nnumChip=0x2\r\nChip0=0,0,0,0,0,8,8\r\nChip1=5,0,0,0,0,1,1\r\n"
              u"[Animation_0]\r\nStep0=time,3,1\r\nStep1=blend,128,4\r\nStep2=zoom,50,200,2\r\n"
              u"Step3=flag,1\r\nStep4=mark\r\nStep5=time,1,0\r\nStep6=until,1\r\nStep7=end\r\n",
              u"[FileInfo]\r\nkind=WSD\r\nnumTexture=0\r\nnumCharactor=-1\r\nnumAnimation=-1\r\n",
              u"[FileInfo]\nkind=WSD\nnumAnimation=1\n[Animation_0]\nStep0=for,3\nStep1=hide\nStep2=show\n"
              u"Step3=next\nStep4=pause\n"},
             true);
    PutFixtures(root / "fuzz_wsd", {"anim/walker.wsd", "fuzz/wsd_far_chips.wsd"});
    PutTexts(root / "fuzz_as_script",
             {u"100 s 64 32\r\n0 i a.png 0 0\r\n200 i b.png 4 4\r\n400 o 1 -1\r\n500 m 2 2\r\n"
              u"600 b 128\r\n700 f x > 3 100\r\n800 f r < 50 0\r\n900 j 0\r\n",
              u"0 i \"with space.png\" 1 2\r\n10 w\r\n20 i\r\n30 f o == 255 10\r\n40 j 10\r\n"},
             true);
    PutFixtures(root / "fuzz_as_script", {"anim/blink.as", "anim/names.as", "fuzz/as_far_offsets.as"});
    PutTexts(root / "fuzz_image_spec",
             {u"a.png", u"a.png;s(10,20,30,40);t0", u"a.png;c(0x10,010,5,5);tp12", u"a.png;b(4,2,3,1);t1",
              u"a.png;tx0A0B0C;t3", u"a.png;s[1,2,3,4);t;t2", u"se.ogg;is44100;it1500"},
             false);
    // Quoted fields holding a comma, doubled quotes and line breaks of both kinds, an empty line,
    // a line of commas alone, and a last line without a line end.
    PutTexts(root / "fuzz_csv",
             {u"a,b,c\r\n1,\"two, three\",\"say \"\"hi\"\"\"\r\n\r\n,,\n",
              u"\"open quote,\r\nnext\rline\", x\r\nend"},
             false);
    // The counter runs on past the loop, so the two narrow texts are seed0 and seed1 and the
    // UTF-16 one below is seed2. The second text has no y key, so the target's DeleteKey(u"y")
    // also meets a file without it, and it writes section and key names in another case than the
    // target asks for.
    int serial = 0;
    for (std::string_view text :
         {"[Main]\r\nWidth=800\r\nPath = \"C:\\Game\"\r\n[Window]\r\nx=10\r\ny=20\r\n",
          "; comment\n[window]\nX='5'\n[Main]\nwidth=0x20\nPath=\x83\x41\x95\x5c\n"}) {
        Put(root / "fuzz_ini", "seed" + std::to_string(serial++), Narrow(text));
    }
    // Here y stands before x and the last line has no line end, so the target's rewrite of x works
    // on the very end of the file.
    Put(root / "fuzz_ini", "seed" + std::to_string(serial++),
        Utf16(u"[Main]\r\nWidth=1024\r\n[Window]\r\ny=1\r\nx=2", true));
}

void PutMediaSeeds(const std::filesystem::path& root) {
#ifdef KSB_SEED_OGG
    int serial = 0;
    for (uint16_t channels : {1, 2}) {
        // 4410 samples for each channel: 0.2 s at 22050 Hz for mono and 0.1 s at 44100 Hz for
        // stereo. The values step through multiples of 100 from -10000 to 9900, well inside 16
        // bits; i = 6 gives 222 % 200 = 22, so -7800.
        std::vector<int16_t> samples(4410u * channels);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>((i * 37 % 200) * 100 - 10000);
        Put(root / "fuzz_ogg", "seed" + std::to_string(serial++),
            testogg::Encode(channels, channels == 1 ? 22050 : 44100, samples, 0.1f));
    }
#endif
    PutFixtures(root / "fuzz_movie", {"movie/colours_silent.mpg", "movie/quadrants.mpg",
                                      "movie/colours_h264.mp4", "movie/colours_sound.mpg"});
}

// Fixed pseudo-random bytes.
aw::Bytes Pattern(size_t n, uint32_t seed) {
    // A linear congruential generator modulo 2^32, so the same n and seed give the same bytes on
    // every run and platform.
    aw::Bytes out(n);
    for (uint8_t& b : out) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23 because the low bits of such a generator repeat after very few
        // steps. With seed 1 the first state is 1103527590, which is 0x41C6 in its upper half, so
        // the first byte is 0xC6.
        b = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

// Writes the low bytes of v, lowest first, and drops the rest: 0x0102 in two bytes is 02 01. The
// count must not pass 4, since shifting a 32-bit value by 32 or more is undefined.
void PutLe(aw::Bytes& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The id must point to at least four characters, because Riff copies exactly four and looks for no
// terminator; hence the trailing space in "fmt ".
struct RiffChunk {
    const char* id;
    aw::Bytes body;
};

// A RIFF WAVE image of the chunks in order, each padded to an even length.
aw::Bytes Riff(const std::vector<RiffChunk>& chunks) {
    aw::Bytes body = Narrow("WAVE");
    for (const RiffChunk& c : chunks) {
        body.insert(body.end(), c.id, c.id + 4);
        // The size field leaves out the pad byte, while the outer RIFF size, taken from the
        // finished body, counts it. The 15 bytes of ListInfo are written with size 15 but take up
        // 16, and without the pad the next chunk header would start at an odd offset.
        PutLe(body, static_cast<uint32_t>(c.body.size()), 4);
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.body.size() & 1)
            body.push_back(0);
    }
    aw::Bytes out = Narrow("RIFF");
    PutLe(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A "fmt " body; with extra (even empty) it carries the size field and the extra bytes.
aw::Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t perSecond, uint16_t align,
              uint16_t bits, const aw::Bytes* extra = nullptr) {
    // The plain form is 16 bytes long. A null extra stops there, while a pointer to an empty block
    // still adds the two-byte size field with 0 in it, making 18 bytes.
    aw::Bytes b;
    PutLe(b, tag, 2);
    PutLe(b, channels, 2);
    PutLe(b, rate, 4);
    PutLe(b, perSecond, 4);
    PutLe(b, align, 2);
    PutLe(b, bits, 2);
    if (extra) {
        PutLe(b, static_cast<uint32_t>(extra->size()), 2);
        b.insert(b.end(), extra->begin(), extra->end());
    }
    return b;
}

aw::Bytes Le32Body(uint32_t v) {
    aw::Bytes b;
    PutLe(b, v, 4);
    return b;
}

// Blocks of IMA ADPCM: per channel a predictor, a step index and a reserved byte, then nibbles.
aw::Bytes ImaBlocks(uint16_t channels, uint16_t align, int blocks, uint32_t seed) {
    aw::Bytes out;
    for (int k = 0; k < blocks; ++k) {
        // The whole block is filled first and the header bytes are then set over it, so the two
        // predictor bytes of each channel stay pseudo-random. The align must be at least 4 *
        // channels or the header writes run past the block.
        aw::Bytes block = Pattern(align, seed + k);
        for (uint16_t ch = 0; ch < channels; ++ch) {
            // The IMA step table has 89 entries, so the index must stay within 0 to 88. The third
            // block of the second channel gets 2 * 23 + 40 = 86.
            block[4 * ch + 2] = static_cast<uint8_t>((k * 23 + ch * 40) % 89);
            block[4 * ch + 3] = 0;
        }
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Blocks of Microsoft ADPCM: per channel a predictor index, a delta and two samples, then nibbles.
aw::Bytes MsBlocks(uint16_t channels, uint16_t align, int blocks, uint32_t seed) {
    aw::Bytes out;
    for (int k = 0; k < blocks; ++k) {
        aw::Bytes block = Pattern(align, seed + k);
        for (uint16_t ch = 0; ch < channels; ++ch) {
            // Seven is the number of coefficient pairs that PutWaveSeeds puts in the "fmt " chunk;
            // a higher index would name a pair that is not there.
            block[ch] = static_cast<uint8_t>((k + ch) % 7);
            // All predictor bytes come first and then a 16-bit delta for each channel: in stereo,
            // bytes 0 and 1 are predictors, 2 and 3 the first delta, 4 and 5 the second. The three
            // blocks used here get deltas 16, 36 and 56. The high byte is fixed at 0, so from a
            // thirteenth block on the low byte would wrap, starting with 0.
            block[channels + 2 * ch] = static_cast<uint8_t>(16 + 20 * k);
            block[channels + 2 * ch + 1] = 0;
        }
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// A list chunk of odd length: one text entry of three bytes.
aw::Bytes ListInfo() {
    // 8 bytes of names, 4 of size and 3 of text make 15. The entry is not padded in here; the pad
    // byte that Riff adds after the chunk makes the length even.
    aw::Bytes b = Narrow("INFOISFT");
    PutLe(b, 3, 4);
    const aw::Bytes text = Narrow("ksb");
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// A WAVE image of each kind the decoders take (PCM 8 and 16-bit, mu-law, A-law, IMA and
// Microsoft ADPCM, mono and stereo, at rates that need converting and one that does not),
// with the chunk forms the walker meets: "fact", a list chunk of odd length, a short "fmt ",
// padding frames past the "fact" count and a last block cut short.
void PutWaveSeeds(const std::filesystem::path& dir) {
    // Passed by address to Fmt to get a size field of 0 with no extra bytes after it.
    const aw::Bytes none;
    std::vector<aw::Bytes> waves;
    waves.push_back(Riff({{"fmt ", Fmt(1, 1, 22050, 44100, 2, 16)}, {"data", Pattern(4000, 1)}}));
    waves.push_back(Riff({{"fmt ", Fmt(1, 2, 44100, 176400, 4, 16)}, {"data", Pattern(6000, 2)}}));
    // 1501 bytes of data, so the data chunk itself also needs the pad byte.
    waves.push_back(Riff({{"fmt ", Fmt(1, 1, 11025, 11025, 1, 8)}, {"data", Pattern(1501, 3)}}));
    waves.push_back(Riff(
        {{"fmt ", Fmt(1, 2, 8000, 16000, 2, 8, &none)}, {"LIST", ListInfo()}, {"data", Pattern(2000, 4)}}));
    // 2400 bytes are 1200 frames of 16-bit mono but "fact" says 900, which leaves 300 frames of
    // padding.
    waves.push_back(Riff(
        {{"fmt ", Fmt(1, 1, 48000, 96000, 2, 16)}, {"fact", Le32Body(900)}, {"data", Pattern(2400, 5)}}));
    // An empty data chunk with a filled one behind it.
    waves.push_back(Riff({{"fmt ", Fmt(1, 1, 22050, 44100, 2, 16)}, {"data", {}}, {"data", Pattern(64, 6)}}));
    {
        aw::Bytes shortFmt = Fmt(1, 1, 22050, 22050, 1, 8);
        // Cutting the 16-byte body to 14 removes the bits-per-sample field, the last one in it.
        shortFmt.resize(14);
        waves.push_back(Riff({{"fmt ", shortFmt}, {"data", Pattern(100, 7)}}));
    }
    // Tag 7 is mu-law and tag 6, below, is A-law. Both hold one byte per sample, so "fact" matches
    // the data exactly: 1600 bytes of mono are 1600 frames, and 2000 bytes of stereo are 1000.
    waves.push_back(Riff({{"fmt ", Fmt(7, 1, 8000, 8000, 1, 8, &none)},
                          {"fact", Le32Body(1600)},
                          {"data", Pattern(1600, 8)}}));
    waves.push_back(Riff({{"fmt ", Fmt(6, 2, 8000, 16000, 2, 8, &none)},
                          {"fact", Le32Body(1000)},
                          {"data", Pattern(2000, 9)}}));
    for (uint16_t channels : {1, 2}) {
        const uint16_t align = static_cast<uint16_t>(256 * channels);
        const uint32_t rate = channels == 1 ? 22050 : 44100;
        // One frame comes from the block header, and every 4 bytes per channel after it hold 8
        // nibbles. Mono gives 1 + 252 / 4 * 8 = 505, and stereo with its doubled align gives 1 +
        // 504 / 8 * 8 = 505 too. The "fmt " extra must carry this same number.
        const uint32_t imaFrames = 1 + (align - 4u * channels) / (4u * channels) * 8;
        aw::Bytes imaExtra;
        PutLe(imaExtra, imaFrames, 2);
        aw::Bytes ima = ImaBlocks(channels, align, 3, 10 + channels);
        ima.resize(ima.size() - align / 2);  // the last block cut short
        waves.push_back(
            Riff({{"fmt ", Fmt(0x11, channels, rate, rate * align / imaFrames, align, 4, &imaExtra)},
                  {"fact", Le32Body(imaFrames * 2 + 100)},
                  {"data", ima}}));
        // The header takes 7 bytes per channel and holds two frames; each byte after it holds two
        // nibbles. Mono gives 2 + 249 * 2 = 500 and stereo 2 + 498 * 2 / 2 = 500. The "fact" below
        // is then 1450, which makes the last 50 frames padding.
        const uint32_t msFrames = 2 + (align - 7u * channels) * 2 / channels;
        aw::Bytes msExtra;
        PutLe(msExtra, msFrames, 2);
        // The standard pairs of the format, in their standard order, since the predictor byte of a
        // block is an index into them. With the frame count and the pair count they make 32 extra
        // bytes.
        const std::array<std::array<int16_t, 2>, 7> coefs = {
            {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
        PutLe(msExtra, coefs.size(), 2);
        for (const auto& pair : coefs) {
            // The cast keeps the two's complement bits of a negative coefficient: -256 becomes
            // 0xFF00 and is written as 00 FF.
            PutLe(msExtra, static_cast<uint16_t>(pair[0]), 2);
            PutLe(msExtra, static_cast<uint16_t>(pair[1]), 2);
        }
        waves.push_back(Riff({{"fmt ", Fmt(2, channels, rate, rate * align / msFrames, align, 4, &msExtra)},
                              {"fact", Le32Body(msFrames * 3 - 50)},
                              {"data", MsBlocks(channels, align, 3, 20 + channels)}}));
    }
    int serial = 0;
    // The place in the list gives the file name, so a wave added in the middle renames all that
    // follow it.
    for (const aw::Bytes& wave : waves)
        Put(dir, "seed" + std::to_string(serial++), wave);
}

// Pictures of each form the image filters read: PNG of every colour type and depth (with
// transparency and interlace), JPEG in grey, colour and CMYK, BMP of every depth with a
// palette or masks, top-down and with a longer header, and the raw ARGB form.
void PutPictureSeeds(const std::filesystem::path& dir) {
    std::vector<aw::Bytes> pictures;
    // One row of the table below. PNG allows depths under 8 only for grey and palette pictures and
    // forbids a tRNS chunk where the pixels carry alpha, and the table keeps to both rules.
    struct PngForm {
        int colorType;
        int bitDepth;
        bool interlaced;
        bool transparent;
    };
    const PngForm pngs[] = {
        {PNG_COLOR_TYPE_GRAY, 1, false, false},        {PNG_COLOR_TYPE_GRAY, 2, false, false},
        {PNG_COLOR_TYPE_GRAY, 4, true, false},         {PNG_COLOR_TYPE_GRAY, 8, false, true},
        {PNG_COLOR_TYPE_GRAY, 16, false, false},       {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false}, {PNG_COLOR_TYPE_PALETTE, 1, false, false},
        {PNG_COLOR_TYPE_PALETTE, 2, false, true},      {PNG_COLOR_TYPE_PALETTE, 4, false, false},
        {PNG_COLOR_TYPE_PALETTE, 8, true, true},       {PNG_COLOR_TYPE_RGB, 8, false, false},
        {PNG_COLOR_TYPE_RGB, 8, true, true},           {PNG_COLOR_TYPE_RGB, 16, false, false},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},   {PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
    };
    uint32_t seed = 1;
    for (const PngForm& form : pngs) {
        testpic::PngSpec s;
        // At 7 x 5 a row of depth 1, 2 or 4 ends inside a byte, and each of the seven interlace
        // passes still has at least one pixel.
        s.width = 7;
        s.height = 5;
        s.colorType = form.colorType;
        s.bitDepth = form.bitDepth;
        s.interlaced = form.interlaced;
        if (form.colorType == PNG_COLOR_TYPE_PALETTE) {
            // A full palette for the depth, 2 to 256 entries. The colour values wrap at 256: entry
            // 7 has 259 in its first part, stored as 3.
            const int entries = 1 << form.bitDepth;
            for (int i = 0; i < entries; ++i)
                s.palette.push_back({static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11),
                                     static_cast<png_byte>(i * 5)});
            // Three alpha values for a longer palette; PNG treats the entries after them as
            // opaque. A tRNS chunk may not be longer than the palette, so this must not be set for
            // depth 1 with its two entries.
            if (form.transparent)
                s.trns = {0, 128, 255};
        } else if (form.transparent) {
            s.trns = {1};
        }
        testpic::FillPattern(s, seed++);
        if (form.colorType == PNG_COLOR_TYPE_PALETTE && form.bitDepth == 8)
            for (uint8_t& index : s.pixels)
                index = static_cast<uint8_t>(index % s.palette.size());
        pictures.push_back(testpic::WritePng(s));
    }
    for (int components : {1, 3, 4}) {
        testpic::JpegSpec s;
        // Neither side is a multiple of 8, so the blocks at the right and bottom edges are only
        // partly picture.
        s.width = 19;
        s.height = 11;
        s.components = components;
        s.quality = 60;
        s.densityUnit = components == 3 ? 1 : 0;
        testpic::FillPattern(s);
        pictures.push_back(testpic::WriteJpeg(s));
    }
    // BMP: paletted depths, 24-bit, and 16/32-bit with masks.
    for (uint16_t bits : {1, 2, 4, 8, 16, 24, 32}) {
        testbmp::Header h;
        h.width = 5;
        // A negative height marks a top-down BMP. The picture has three rows either way, which is
        // why the pixel size below uses 3 and not this field.
        h.height = bits == 8 ? -3 : 3;  // one top-down
        h.bitCount = bits;
        aw::Bytes extra;
        if (bits <= 8) {
            const uint32_t entries = bits == 2 ? 4 : 1u << bits;
            // A count of 0 stands for the full palette of the depth. The 8-bit picture names 16
            // colours instead and so carries only 64 bytes of palette.
            h.clrUsed = bits == 8 ? 16 : 0;
            extra = Pattern(4 * (h.clrUsed ? h.clrUsed : entries), bits);
        } else if (bits == 16) {
            // Compression 3 is BI_BITFIELDS: the colour masks follow the header, here 5, 6 and 5
            // bits of red, green and blue.
            h.compression = 3;
            for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu})
                testbmp::PutU32(extra, mask);
        } else if (bits == 32) {
            h.compression = 3;
            extra = testbmp::Masks32();
        }
        // Rows are padded to 4 bytes. Five pixels of 24 bits are 120 bits, so (120 + 31) / 32 * 4
        // = 16 bytes for 15 used.
        const size_t stride = (static_cast<size_t>(h.width) * bits + 31) / 32 * 4;
        aw::Bytes pixels = Pattern(stride * 3, 40 + bits);
        // Keeps every index inside the 16 palette entries written above.
        if (bits == 8)
            for (uint8_t& index : pixels)
                index %= 16;
        pictures.push_back(testbmp::BmpFile(testbmp::InfoBlock(h, extra), pixels));
    }
    {
        // A longer header carries the masks inside itself.
        testbmp::Header h;
        // 108 is the size of BITMAPV4HEADER. The first 40 bytes are the usual fields, so the
        // masks, with the alpha mask after the colour ones, and zeros must fill exactly the 68
        // bytes left.
        h.size = 108;
        h.width = 4;
        h.height = 2;
        h.bitCount = 32;
        h.compression = 3;
        aw::Bytes rest = testbmp::Masks32();
        testbmp::PutU32(rest, 0xFF000000u);
        rest.resize(108 - 40, 0);
        pictures.push_back(testbmp::BmpFile(testbmp::InfoBlock(h, rest), Pattern(4 * 4 * 2, 77)));
    }
    pictures.push_back(testbmp::ArgbFile(6, 4, Pattern(6 * 4 * 4, 90)));
    int serial = 0;
    for (const aw::Bytes& picture : pictures)
        Put(dir, "seed" + std::to_string(serial++), picture);
    PutFixtures(dir, {"stage/glass.argb", "stage/red.bmp", "fuzz/jpeg_huge_progressive.jpg"});
}

std::string ReadText(const std::filesystem::path& path) {
    // Binary mode keeps the line ends as they are. A file that cannot be opened throws, and with
    // no handler in main the program ends there; an empty file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample game's code file and variable map, assembled from their sources as its build
// does, its flag text, and a few small maps and flag texts with the forms the readers know.
void PutGameSeeds(const std::filesystem::path& root) {
    const std::filesystem::path sample = KSB_SAMPLE_SOURCES;
    const std::string mapSource = ReadText(sample / "main.q8v");
    // Parsed once and used twice, so the code file seed and the map seed come from the same set of
    // variables.
    const q8_writer::VariableMap map = q8_writer::ParseMap(mapSource);
    Put(root / "fuzz_code_file", "sample", q8_writer::Assemble(ReadText(sample / "main.q8s"), &map));
    Put(root / "fuzz_variable_map", "sample", q8_writer::WriteMap(map));
    int serial = 0;
    for (const char* source :
         {"size 0 int 8\nsize 0 bool 8\nsize 0 str 8\nsize 1 int 8\nsize 1 bool 8\nsize 1 str 8\n"
          "size 2 int 8\nsize 2 bool 8\nsize 2 str 8\n",
          ".head \"map\"\nname $a 0 int 3\nname $b 1 bool 40\nname \"$c d\" 2 str 1 5\nname $e 0 int -1\n"
          "init 0 int 0 1 1 1 2 3\ninit 1 bool 30 1 1 0 1\ninit 2 str 0 \"x\" \"\" \"yz\"\n",
          "size 0 int 3\n.runs 0 int 2 7 -2 1 2 0\n.runs 2 str -1 \"s\" 0\n"}) {
        Put(root / "fuzz_variable_map", "seed" + std::to_string(serial++), q8_writer::WriteMap(source));
    }

    std::u16string flags = u"; bit,name of each event picture the album can unlock\r\n";
    for (int e = 1; e <= 12; ++e) {
        // The bit is one less than the picture number, which is padded to two digits: the lines
        // run from "0,ev01" to "11,ev12". They are plain ASCII, so appending char by char widens
        // them correctly.
        const std::string line =
            std::to_string(e - 1) + ",ev" + (e < 10 ? "0" : "") + std::to_string(e) + "\r\n";
        flags.append(line.begin(), line.end());
    }
    // The second text repeats a bit, puts spaces around a number, has comment lines, a bit that is
    // no number, a very large one and a quoted name with a comma. The third mixes all three line
    // ends and stops without one.
    PutTexts(root / "fuzz_named_flags",
             {flags, u"0,a\r\n0,b\r\n 3 ,c\r\n;2,d\r\n5;x,e\r\nx,f\r\n9999999,g\r\n\"7\",\"h,i\"\r\n",
              u"1,one\n2,two\r4,four\r\n\r\n,\r\n31,last"},
             true);
}

}  // namespace

// Assembled programs for the code-run target, and thread tables over the fixed code file of
// the record target (the record written out field by field, as the tests lay it down).
void PutScriptSeeds(const std::filesystem::path& root) {
    // Besides a counting loop and calls by name into other files, these hold a division by zero, a
    // shift by 32 and a script that ends by jumping to itself for good.
    const char* const programs[] = {
        "START:\n int 1\n var 0 int 0\n set\n drop\n.top: var 0 int 1\n int 3\n lt\n jz .out\n"
        " var 0 int 1\n int 1\n add=\n drop\n jmp .top\n.out: msg \"end\"\n",
        "START:\n gosub sub\n str \"a.q8\"\n str \"far\"\n fgosub\n str \"sub\"\n ngosub\n"
        " str \"b.txt\"\n str \"x\"\n fjmp\n rp 1\n rp0 2\n rp1 3\n cmd 0x1000 1 2\n"
        " cmd 0x22 \"s\" var 1 str 2\n frame\n drop\n.l: jmp .l\nsub: ret\nfar: trace \"f\"\n ret\n",
        "START:\n int 7\n int 0\n div\n",
        "START:\n block \"abc\"\n int 5\n int 5\n case\n jnz .x\n.x: int -1\n neg\n int 32\n shl\n"
        " var 2 bool 1\n int 3\n set\n var 0 str 0\n int 1\n index\n drop\n ret\n",
    };
    int serial = 0;
    for (const char* source : programs) {
        // Both targets get the same bytes under the same number, so the counter moves on only
        // after this loop.
        for (const char* target : {"fuzz_code_run", "fuzz_code_file"})
            Put(root / target, "seed" + std::to_string(serial), q8_writer::Assemble(source));
        ++serial;
    }

    auto i32 = [](aw::Bytes& b, int32_t v) {
        // Converted to unsigned before the shift, so -1 is written as four FF bytes.
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    };
    for (int32_t pos : {0, 8, 200}) {
        aw::Bytes b = {0x00, 'T', 0, 'S', 0, 1};  // "ThreadID" 0, the record, "Enable" 1
        const std::u16string name = u"a.q8";
        // The length is in code units, 4 here, though 8 bytes follow.
        i32(b, static_cast<int32_t>(name.size()));
        for (size_t k = 0; k < 2 * name.size(); ++k) {
            const char16_t unit = name[k / 2];
            const auto byte = static_cast<uint8_t>(k % 2 ? unit >> 8 : unit & 0xFF);
            // Each name byte is stored with its index and the byte length added, wrapping at 256.
            // For the 8 bytes of "a.q8" the first, 0x61, becomes 0x69 and the second, 0, becomes
            // 9. Plain bytes here would be read back as another name.
            b.push_back(static_cast<uint8_t>(byte + k + 2 * name.size()));
        }
        i32(b, pos);
        b.insert(b.end(), {'S', 0});
        i32(b, pos);
        b.insert(b.end(), {5, 1, 2, 3, 4, 5});
        i32(b, pos == 0 ? -1 : 1);  // LastReadPoint
        b.insert(b.end(), {'V', 0});
        i32(b, 2);
        i32(b, 2);
        for (int k = 0; k < 2; ++k) {
            b.insert(b.end(), {0, 3});
            i32(b, -1);
        }
        b.insert(b.end(), {'V', 0, 0, 0});
        i32(b, 0);
        b.push_back(0);
        i32(b, 0);
        b.insert(b.end(), {'T', 0, 0xFF});  // "ThreadID" -1
        // The counter goes on from the four programs, so the records are seed4 to seed6.
        Put(root / "fuzz_thread_record", "seed" + std::to_string(serial++), b);
    }
}

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    int serial = 0;
    // Two letters, two layouts, three heads and packed or not make 24 archives. The counter runs
    // through both letters, so seed0 to seed11 go to the gca folder and seed12 to seed23 to the
    // gce one.
    for (char letter : {'A', 'E'}) {
        const bool gca = letter == 'A';
        for (int layout = 0; layout < 2; ++layout) {
            for (int head = 0; head < 3; ++head) {
                for (int packed = 0; packed < 2; ++packed) {
                    aw::ArchiveOptions o;
                    o.letter = letter;
                    o.layout = layout ? aw::Layout::Solid : aw::Layout::Version0;
                    // The head value picks one form at a time: 0 is plain, 1 has the locator and 2
                    // is format 3. No seed has both.
                    o.locator = head == 1;
                    o.format3 = head == 2;
                    o.packEntries = packed != 0;
                    o.entryBlocks.kind =
                        gca ? (head == 2 ? aw::BlockKind::Gcf2 : aw::BlockKind::Gcf1) : aw::BlockKind::Gce1;
                    o.entryBlocks.params = aw::GcfParams(3, 4, 5, 5, 2, 3, true, true, true);
                    // Small enough that the members of 400 and 300 bytes take two blocks each.
                    o.entryBlocks.blockSize = 256;
                    o.packIndex = packed && head != 1;
                    o.indexBlocks.kind = gca ? aw::BlockKind::Gcf1 : aw::BlockKind::Gce1;
                    // Holds for four of the archives, seed3, seed5, seed9 and seed11, with entries
                    // and index always enciphered together. In those with a locator the index is
                    // enciphered but not packed.
                    o.encipherEntries = o.encipherIndex = gca && packed && head != 0;
                    Put(root / (gca ? "fuzz_gca_open" : "fuzz_gce_open"), "seed" + std::to_string(serial++),
                        aw::WriteArchive(Members(), o));
                }
            }
        }
    }
    const aw::Bytes inputs[] = {aw::SampleText(2000), aw::SampleBinary(1500), aw::Bytes(700, 'x'),
                                aw::SampleRandom(300)};
    const uint32_t params[] = {aw::GcfParams(0, 0, 6, 5, 0, 0, true, true, false),
                               aw::GcfParams(4, 4, 5, 4, 2, 2, true, true, false),
                               aw::GcfParams(3, 5, 6, 4, 9, 7, true, true, true),
                               aw::GcfParams(0, 6, 0, 15, 0, 3, false, false, false)};
    // The counter is shared by the two block folders: each input makes six gcf seeds and then two
    // gce ones, so the numbers in either folder have gaps.
    serial = 0;
    for (const aw::Bytes& in : inputs) {
        // Made anew for each input, so the parameters set in the Gcf2 loop do not carry over to
        // the Gcf0 and Gcf1 blocks of the next one.
        aw::BlockOptions o;
        // The inputs of 2000 and 1500 bytes need two blocks, the last one partly filled; the other
        // two fit in one.
        o.blockSize = 1024;
        for (aw::BlockKind kind : {aw::BlockKind::Gcf0, aw::BlockKind::Gcf1}) {
            o.kind = kind;
            Put(root / "fuzz_gcf_block", "seed" + std::to_string(serial++), aw::EncodeBlocks(in, o));
        }
        o.kind = aw::BlockKind::Gcf2;
        for (uint32_t p : params) {
            o.params = p;
            Put(root / "fuzz_gcf_block", "seed" + std::to_string(serial++), aw::EncodeBlocks(in, o));
        }
        for (aw::BlockKind kind : {aw::BlockKind::Gce0, aw::BlockKind::Gce1}) {
            o.kind = kind;
            Put(root / "fuzz_gce_block", "seed" + std::to_string(serial++), aw::EncodeBlocks(in, o));
        }
    }
    // These calls may run in any order. The one folder that two of them share, fuzz_code_file,
    // gets numbered seeds from one and "sample" from the other.
    PutTextSeeds(root);
    PutMediaSeeds(root);
    PutScriptSeeds(root);
    PutWaveSeeds(root / "fuzz_wave");
    PutPictureSeeds(root / "fuzz_picture");
    PutGameSeeds(root);
    return 0;
}
