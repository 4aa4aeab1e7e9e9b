// What the presentation gives the engine at start-up: its job makers in the registry, and
// the bank set that the system object owns (the game's and the stage driver's CreateBankSet
// return this).
#pragma once
#include <memory>

#include "engine/engine_roles.h"

class TJobRegistry;

// The presentation's makers into the registry. The stage itself makes no jobs; the text
// tasks and effects add theirs here as they come.
void RegisterPresent(TJobRegistry& registry);

std::unique_ptr<TBankSetRole> CreatePresentBankSet();
