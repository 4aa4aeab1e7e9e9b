/*
 * Joins the presentation to the engine: one function passes the registry to each group of tasks so
 * that it can add its makers, the other creates the bank set.
 */
#include "present/stage_setup.h"

#include "engine/dwarf.h"
#include "present/banks.h"
#include "present/log_view.h"
#include "present/menu.h"
#include "present/screen_effect.h"
#include "present/screen_tasks.h"
#include "present/sound_fade.h"
#include "present/stage_jobs.h"
#include "present/submenu.h"
#include "present/text_buttons.h"
#include "present/text_tasks.h"
#include "present/wait_tasks.h"

void RegisterPresent(TJobRegistry& registry) {
    RegisterTextTasks(registry);
    RegisterWaitTasks(registry);
    RegisterScreenEffects(registry);
    RegisterSoundFades(registry);
    RegisterSpriteJobs(registry);
    RegisterScreenTasks(registry);
    RegisterTextButtons(registry);
    RegisterMenu(registry);
    RegisterLogView(registry);
    RegisterSubmenu(registry);
}

// Makes a new set at each call and hands its ownership to the caller.
std::unique_ptr<TBankSetRole> CreatePresentBankSet() { return std::make_unique<TBankSet>(); }
