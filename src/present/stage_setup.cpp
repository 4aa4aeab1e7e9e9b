#include "present/stage_setup.h"

#include "engine/dwarf.h"
#include "present/banks.h"

void RegisterPresent(TJobRegistry& /*registry*/) {}

std::unique_ptr<TBankSetRole> CreatePresentBankSet() { return std::make_unique<TBankSet>(); }
