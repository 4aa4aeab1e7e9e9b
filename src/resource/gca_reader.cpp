/*
 * Supplies the GCA block decoder with its work area, which is either held across calls or made on
 * demand and dropped again.
 */
#include "resource/gca_reader.h"

bool TzkGCAArchiveImpl::AllocateBuffers() {
    area_ = TzkGcfWorkArea::Create();
    temporaryArea_ = false;
    return area_ != nullptr;
}

void TzkGCAArchiveImpl::FreeBuffers() {
    Close();
    area_.reset();
}

bool TzkGCAArchiveImpl::PrepareBlocks() {
    if (area_)
        return true;
    area_ = TzkGcfWorkArea::Create();
    // Only an area made here is marked temporary, so ReleaseTemporaryBlocks leaves allocated or
    // shared ones in place.
    temporaryArea_ = area_ != nullptr;
    return area_ != nullptr;
}

void TzkGCAArchiveImpl::ReleaseTemporaryBlocks() {
    if (temporaryArea_) {
        area_.reset();
        temporaryArea_ = false;
    }
}

uint32_t TzkGCAArchiveImpl::DecodeBlock(TzkBlockSource& source, const uint8_t** decoded) {
    const uint32_t n = ReadGcfBlock(source, *area_);
    *decoded = area_->output.get();
    return n;
}
