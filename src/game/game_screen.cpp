/*
 * Gives screens their default access to the running system and its script variables. Each lookup
 * allows for a missing system, so a screen gets null, zero, false or an empty string instead of a
 * crash. The Read methods go through the host's Variables(), so a host that replaces the store
 * changes what they all see.
 */
#include "game/game_screen.h"

#include "core/dialog.h"
#include "engine/core.h"
#include "engine/system.h"
#include "graphics/screen_canvas.h"
#include "present/present_doc.h"
#include "script/check_table.h"
#include "script/variable_store.h"

TLayerList* TScreenHost::ScreenLayers() { return TScreenCanvas::Instance(); }

gMemory* TScreenHost::Variables() { return gSystem ? gSystem->Memory() : nullptr; }

void TScreenHost::SetSystemVariable(int32_t number, int32_t value) {
    // Only the selection and result numbers are writable; anything else would throw.
    if (gMemory* memory = Variables(); memory && (number == -1 || number == -2))
        memory->SetSystemInt(0, number, value);
}

gDoc* TScreenHost::Document() {
    // The system knows its document only by role, so a role of another type also gives null.
    auto* doc = gSystem ? dynamic_cast<TPresentDoc*>(gSystem->Doc()) : nullptr;
    return doc ? doc->Document() : nullptr;
}

void TScreenHost::RedrawText() {
    if (TGraphicRole* graphic = gSystem ? gSystem->Graphic() : nullptr)
        graphic->Update();
}
intptr_t TScreenHost::RunDialog(TDialog& dialog) { return dialog.DoModal(plat::WindowId::None); }

bool TScreenHost::ImageShown(const std::u16string& name) {
    TNamedFlagTable* table = gSystem ? gSystem->GetImgDispTable() : nullptr;
    return table && table->IsSet(name);
}

gCore* TScreenHost::SaveCore() { return gSystem ? gSystem->Core() : nullptr; }

int32_t TGameScreen::ReadVar(std::u16string_view name, int32_t element) const {
    gMemory* memory = host_.Variables();
    return memory ? memory->ReadElement(name, element) : 0;
}

std::u16string TGameScreen::ReadStringVar(std::u16string_view name, int32_t element) const {
    gMemory* memory = host_.Variables();
    return memory ? memory->ReadStringElement(name, element) : std::u16string();
}

bool TGameScreen::HasVar(std::u16string_view name) const {
    gMemory* memory = host_.Variables();
    // Looks among the integer names only; a boolean of that name does not count.
    return memory && memory->ResolveNameInt(name).Found();
}

bool TGameScreen::ReadFlag(std::u16string_view name) const {
    gMemory* memory = host_.Variables();
    if (!memory)
        return false;
    const TScriptVarRef ref = memory->ResolveNameBool(name);
    // The name can resolve while its index lies outside the area, so the range is tested before
    // GetBool. With a size of 8, indexes 0 to 7 pass.
    if (!ref.Found() || ref.index < 0 || ref.index >= memory->Size(ref.area, kVarBool))
        return false;
    return memory->GetBool(ref);
}
