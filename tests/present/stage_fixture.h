// A stage for the tests: a folder of pictures behind the media file system (BMP and PNG
// filters), a bank set with the real loaders, and a host that records the errors it is asked
// to show and reads a clock the test sets.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/buffer_stream.h"
#include "core/path.h"
#include "core/serializer.h"
#include "core/temp_dir.h"
#include "media/media_factory.h"
#include "present/banks.h"
#include "present/graphic_manager.h"
#include "present/stage_objects.h"
#include "resource/argb_filter.h"
#include "resource/bmp_filter.h"
#include "resource/png_filter.h"
#include "support/stage_files.h"

namespace stage_test {

using Errors = std::vector<std::pair<uint32_t, std::u16string>>;

class Host : public TStageHost {
public:
    void ShowError(ErrorBoxCode code, const std::u16string& text) override {
        errors.push_back({uint32_t(code), text});
    }
    TSize ScreenSize() const override { return screen; }
    uint32_t GameTime() override { return now; }
    TBankSet& Banks() override { return banks; }

    TBankSet banks;
    Errors errors;
    TSize screen{64, 48};
    uint32_t now = 0;
};

struct Stage {
    Stage() {
        files.SetBasePath(dir.Sys());
        files.AddFilter(std::make_unique<TBmpFilter>());
        files.AddFilter(std::make_unique<TArgbFilter>());
        files.AddFilter(std::make_unique<TPngFilter>());
    }
    // Written from outside the player: its folder listings are dropped, as a new engine would.
    void Write(const std::string& name, const std::string& bytes) {
        dir.WriteFile(name, bytes);
        ForgetHostNames();
    }
    void WriteText(const std::string& name, const std::u16string& text) {
        Write(name, stagefile::Utf16(text));
    }

    TempDir dir;
    TMediaFactory files;
    Host host;
};

// The stage's record, then the job's, as a save holds them.
inline void SaveWithJob(TMemoryStream& bytes, gGraphic& g, Dwarf& job) {
    TSerializer out(&bytes, true, false);
    g.Serialize(out);
    job.Serialize(out);
}

// Both read back from the start of `bytes`, over another stage and job.
inline void LoadWithJob(TMemoryStream& bytes, gGraphic& g, Dwarf& job) {
    bytes.Seek(0, kSeekBegin);
    TSerializer in(&bytes, false, false);
    g.Serialize(in);
    job.Serialize(in);
}

// Two textures, two characters (one chip each), two animations showing character 0 and 1.
constexpr char16_t kDefinition[] =
    u"[FileInfo]\r\nkind=WSD\r\nnumTexture=2\r\nnumCharactor=2\r\nnumAnimation=2\r\n"
    u"[Texture]\r\nFile0=t0.bmp\r\nFile1=t1.bmp\r\n"
    u"[Charactor_0]\r\nnumChip=1\r\nChip0=0,0,0,0,0,4,4\r\n"
    u"[Charactor_1]\r\nnumChip=1\r\nChip0=1,1,1,0,0,2,2\r\n"
    u"[Animation_0]\r\nStep0=time,1,0\r\nStep1=pause\r\n"
    u"[Animation_1]\r\nStep0=time,1,1\r\nStep1=pause\r\n";

struct Files : Stage {
    Files() {
        Write("p.bmp", stagefile::Bmp24(4, 3, 0x112233));
        Write("p.bmpx", stagefile::Bmp24(2, 2, 0x445566));
        Write("noext", stagefile::Bmp24(2, 2, 0x778899));
        Write("q.png", stagefile::PngRgba(3, 3, 0x80FF0000));
        Write("t0.bmp", stagefile::Bmp24(4, 4, 0x00FF00));
        Write("t1.bmp", stagefile::Bmp24(2, 2, 0x0000FF));
        Write("a0.bmp", stagefile::Bmp24(2, 2, 0xFF0000));
        Write("a1.bmp", stagefile::Bmp24(2, 2, 0x00FF00));
        Write("a2.bmp", stagefile::Bmp24(2, 2, 0x0000FF));
        WriteText("d.spd", kDefinition);
        WriteText("e.wsd", kDefinition);
        WriteText("s.as", u"0 i a0.bmp 0 0\r\n100 i a1.bmp 0 0\r\n200 i a2.bmp 0 0\r\n300 j 0\r\n");
    }
    TGraphicFactory factory{host};
};

}  // namespace stage_test
