#include "present/stage_setup.h"

#include "engine/dwarf.h"
#include "present/banks.h"
#include "present/screen_effect.h"
#include "present/sound_fade.h"

void RegisterPresent(TJobRegistry& registry) {
    RegisterScreenEffects(registry);
    RegisterSoundFades(registry);
}

std::unique_ptr<TBankSetRole> CreatePresentBankSet() { return std::make_unique<TBankSet>(); }
