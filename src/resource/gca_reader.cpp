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

std::string TzkGCAArchive::GetEntryName(int index) {
    const TzkArchiveEntry* e = impl_ ? impl_->GetEntry(index) : nullptr;
    return e ? e->name : std::string();
}
uint32_t TzkGCAArchive::GetEntryCrc(int index) {
    const TzkArchiveEntry* e = impl_ ? impl_->GetEntry(index) : nullptr;
    return e ? e->crc : 0;
}
uint64_t TzkGCAArchive::GetEntrySize(int index) {
    const TzkArchiveEntry* e = impl_ ? impl_->GetEntry(index) : nullptr;
    return e ? e->fullSize : 0;
}
uint64_t TzkGCAArchive::GetEntryPackedSize(int index) {
    const TzkArchiveEntry* e = impl_ ? impl_->GetEntry(index) : nullptr;
    return e ? e->packedSize : 0;
}
uint64_t TzkGCAArchive::GetEntryTime(int index) {
    const TzkArchiveEntry* e = impl_ ? impl_->GetEntry(index) : nullptr;
    return e ? e->time : 0;
}
