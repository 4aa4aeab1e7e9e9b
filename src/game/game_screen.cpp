#include "game/game_screen.h"

#include "core/dialog.h"
#include "engine/core.h"
#include "engine/system.h"
#include "graphics/screen_canvas.h"
#include "script/check_table.h"
#include "script/variable_store.h"

TLayerList* TScreenHost::ScreenLayers() { return TScreenCanvas::Instance(); }

gMemory* TScreenHost::Variables() { return gSystem ? gSystem->Memory() : nullptr; }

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
    return memory && memory->ResolveNameInt(name).Found();
}
