// Writes the fuzz targets' seed corpus, one folder per target: small archives of every form
// and single blocks of every kind from the test writer, short texts for the text readers,
// Ogg Vorbis from the test encoder when it is there, and the committed fixture files.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "support/q8_assembler.h"
#ifdef KSB_SEED_OGG
#include "support/ogg_writer.h"
#endif

namespace aw = archive_writer;

namespace {

void Put(const std::filesystem::path& dir, const std::string& name, const aw::Bytes& bytes) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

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
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

aw::Bytes Narrow(std::string_view text) { return aw::Bytes(text.begin(), text.end()); }

void PutTexts(const std::filesystem::path& dir, std::initializer_list<std::u16string_view> texts, bool mark) {
    int serial = 0;
    for (std::u16string_view text : texts)
        Put(dir, "seed" + std::to_string(serial++), Utf16(text, mark));
}

// Copies the named fixtures (relative to the test data folder) into dir.
void PutFixtures(const std::filesystem::path& dir, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const std::filesystem::path from = std::filesystem::path(KSB_FIXTURES) / name;
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(from, dir / from.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

void PutTextSeeds(const std::filesystem::path& root) {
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
    PutTexts(root / "fuzz_csv",
             {u"a,b,c\r\n1,\"two, three\",\"say \"\"hi\"\"\"\r\n\r\n,,\n",
              u"\"open quote,\r\nnext\rline\", x\r\nend"},
             false);
    int serial = 0;
    for (std::string_view text :
         {"[Main]\r\nWidth=800\r\nPath = \"C:\\Game\"\r\n[Window]\r\nx=10\r\ny=20\r\n",
          "; comment\n[window]\nX='5'\n[Main]\nwidth=0x20\nPath=\x83\x41\x95\x5c\n"}) {
        Put(root / "fuzz_ini", "seed" + std::to_string(serial++), Narrow(text));
    }
    Put(root / "fuzz_ini", "seed" + std::to_string(serial++),
        Utf16(u"[Main]\r\nWidth=1024\r\n[Window]\r\ny=1\r\nx=2", true));
}

void PutMediaSeeds(const std::filesystem::path& root) {
#ifdef KSB_SEED_OGG
    int serial = 0;
    for (uint16_t channels : {1, 2}) {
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

}  // namespace

// Assembled programs for the code-run target, and thread tables over the fixed code file of
// the record target (the record written out field by field, as the tests lay it down).
void PutScriptSeeds(const std::filesystem::path& root) {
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
    for (const char* source : programs)
        Put(root / "fuzz_code_run", "seed" + std::to_string(serial++), q8_writer::Assemble(source));

    auto i32 = [](aw::Bytes& b, int32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    };
    for (int32_t pos : {0, 8, 200}) {
        aw::Bytes b = {0x00, 'T', 0, 'S', 0, 1};  // "ThreadID" 0, the record, "Enable" 1
        const std::u16string name = u"a.q8";
        i32(b, static_cast<int32_t>(name.size()));
        for (size_t k = 0; k < 2 * name.size(); ++k) {
            const char16_t unit = name[k / 2];
            const auto byte = static_cast<uint8_t>(k % 2 ? unit >> 8 : unit & 0xFF);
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
        Put(root / "fuzz_thread_record", "seed" + std::to_string(serial++), b);
    }
}

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    int serial = 0;
    for (char letter : {'A', 'E'}) {
        const bool gca = letter == 'A';
        for (int layout = 0; layout < 2; ++layout) {
            for (int head = 0; head < 3; ++head) {
                for (int packed = 0; packed < 2; ++packed) {
                    aw::ArchiveOptions o;
                    o.letter = letter;
                    o.layout = layout ? aw::Layout::Solid : aw::Layout::Version0;
                    o.locator = head == 1;
                    o.format3 = head == 2;
                    o.packEntries = packed != 0;
                    o.entryBlocks.kind =
                        gca ? (head == 2 ? aw::BlockKind::Gcf2 : aw::BlockKind::Gcf1) : aw::BlockKind::Gce1;
                    o.entryBlocks.params = aw::GcfParams(3, 4, 5, 5, 2, 3, true, true, true);
                    o.entryBlocks.blockSize = 256;
                    o.packIndex = packed && head != 1;
                    o.indexBlocks.kind = gca ? aw::BlockKind::Gcf1 : aw::BlockKind::Gce1;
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
    serial = 0;
    for (const aw::Bytes& in : inputs) {
        aw::BlockOptions o;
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
    PutTextSeeds(root);
    PutMediaSeeds(root);
    PutScriptSeeds(root);
    return 0;
}
