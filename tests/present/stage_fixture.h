// A stage for the tests: a folder of pictures behind the media file system (BMP and PNG
// filters), a bank set with the real loaders, and a host that records the errors it is asked
// to show and reads a clock the test sets.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/temp_dir.h"
#include "media/media_factory.h"
#include "present/banks.h"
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
    void Write(const std::string& name, const std::string& bytes) { dir.WriteFile(name, bytes); }
    void WriteText(const std::string& name, const std::u16string& text) {
        Write(name, stagefile::Utf16(text));
    }

    TempDir dir;
    TMediaFactory files;
    Host host;
};

}  // namespace stage_test
