// A menu for the command tests until the presentation's own is composed in: a menu set that
// records the units it is given, and a menu task that records its run, holds the thread when
// its mode is even and, on OK, leaves the value of unit `choice` in "$SELETE".
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/serializer.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/dwarf.h"
#include "engine/engine_roles.h"
#include "engine/system.h"
#include "media/input_manager.h"
#include "present/stage_objects.h"

namespace menu_test {

struct MenuLog {
    std::vector<std::string> lines;
    std::vector<int32_t> values;
};

class RecordingMenu : public TMenuSetRole {
public:
    explicit RecordingMenu(MenuLog& log) : log_(log) {}
    void Clear() override {
        log_.lines.push_back("clear");
        log_.values.clear();
    }
    void AddTextUnit(int32_t type, int32_t value, const std::u16string& text) override {
        log_.lines.push_back("text " + std::to_string(type) + " " + std::to_string(value) + " " +
                             Utf16ToUtf8(text));
        log_.values.push_back(value);
    }
    // Each object as "X,Y" or "-"; the objects go back to the banks as a unit's release gives them.
    void AddSpriteUnit(int32_t type, int32_t value, std::unique_ptr<TGraphicObjectRole> object1,
                       std::unique_ptr<TGraphicObjectRole> object2,
                       std::unique_ptr<TGraphicObjectRole> object3,
                       std::unique_ptr<TGraphicObjectRole> object4) override {
        std::string line = "sprite " + std::to_string(type) + " " + std::to_string(value);
        for (auto* object : {&object1, &object2, &object3, &object4}) {
            auto* stage = dynamic_cast<TStageObject*>(object->get());
            line += stage ? " " + std::to_string(stage->Item().GetPosition().x) + "," +
                                std::to_string(stage->Item().GetPosition().y)
                          : std::string(" -");
            gSystem->ReleaseObjectResources(object->get());
        }
        log_.lines.push_back(line);
        log_.values.push_back(value);
    }
    void AddUnitType6(int32_t value) override { log_.lines.push_back("cancel " + std::to_string(value)); }
    void SelectLastUnit() override { log_.lines.push_back("last"); }
    void Serialize(TSerializer& archive) override {
        TSerialSection section(archive, u"Menu");
        section.Close();
    }

private:
    MenuLog& log_;
};

class RecordingMenuTask : public StandingDwarf {
public:
    RecordingMenuTask(gCore& core, MenuLog& log) : core_(core), log_(log) {}
    int32_t JobCode() const override { return kJobMenu; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return true; }
    void OnStart() override {}
    bool Process() override {
        TMouseInput* input = core_.System().Input();
        if (!input || !(input->records[0].pressed.buttons & kButtonOk)) {
            core_.RequestLeave();
            return true;
        }
        core_.selete = choice >= 0 && size_t(choice) < log_.values.size() ? log_.values[size_t(choice)] : -1;
        Finish();
        return false;
    }
    void Finish() override {
        ended_ = 1;
        blocking_ = 0;
        log_.lines.push_back("end");
    }
    void PrepareMenu(Thread* thread, TMenuSetRole* menu, int32_t id, int32_t mode) override {
        log_.lines.push_back("run " + std::to_string(id) + " " + std::to_string(mode) +
                             (menu ? " set" : " none"));
        thread_ = thread;
        SetBlocking((mode & 1) == 0);
        SetFirstRun(true);
        SetEnded(false);
    }

    int32_t choice = 0;

private:
    gCore& core_;
    MenuLog& log_;
};

// Both into the registry, before the system is initialised.
inline void RegisterRecordingMenu(TJobRegistry& registry, MenuLog& log) {
    registry.SetMenuSetMaker([&log](gCore&) { return std::make_unique<RecordingMenu>(log); });
    registry.SetStandingMaker(kJobMenu, [&log](gCore& core, int32_t) -> std::unique_ptr<StandingDwarf> {
        return std::make_unique<RecordingMenuTask>(core, log);
    });
}

}  // namespace menu_test
