// What the standing tasks that stay for the whole game share: the text buttons, the log view and
// the submenu.
#pragma once
#include "engine/dwarf.h"

class ResidentDwarf : public StandingDwarf {
public:
    bool IsResident() const override { return true; }
    bool HasNoData() const override { return false; }
    void OnStart() override {}
    // A standing task runs for the whole game: a click-jump's finish must not end it.
    void Finish() override {}
};
