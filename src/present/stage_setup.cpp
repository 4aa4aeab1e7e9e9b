#include "present/stage_setup.h"

#include "engine/dwarf.h"
#include "present/banks.h"
#include "present/screen_effect.h"

void RegisterPresent(TJobRegistry& registry) { RegisterScreenEffects(registry); }

std::unique_ptr<TBankSetRole> CreatePresentBankSet() { return std::make_unique<TBankSet>(); }
