/*
 * Builds the filters and hands their ownership to the file system; the order of the calls sets the
 * order of its list.
 */
#include "game/game_filters.h"

#include <memory>
#include <string>

#include "resource/archive_filter.h"
#include "resource/argb_filter.h"
#include "resource/bmp_filter.h"
#include "resource/file_system.h"
#include "resource/jpeg_filter.h"
#include "resource/png_filter.h"

void AddGameFilters(TFileSystem& files) {
    files.AddFilter(std::make_unique<TBmpFilter>());
    files.AddFilter(std::make_unique<TArgbFilter>());
    // Kept in a local until its key is set, since the move below leaves this pointer empty.
    auto gca = std::make_unique<TGcaFilter>(kGameOpenArchives);
    const std::string password = kGameArchivePassword;
    gca->archiveKey.assign(password.begin(), password.end());
    files.AddFilter(std::move(gca));
    files.AddFilter(std::make_unique<TJpegFilter>());
    files.AddFilter(std::make_unique<TPngFilter>());
}
