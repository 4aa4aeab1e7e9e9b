// The submenu buttons beside the text: save, load and configuration. A click asks the game
// side to open the screen (game messages 1 to 3); the script places the buttons.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/dwarf.h"
#include "present/resident_dwarf.h"
#include "present/text_buttons.h"

class TTaskPictureHost;

// Job 13.
class SubmenuDwarf : public ResidentDwarf {
public:
    enum Button : int32_t { kSave = 0, kLoad = 1, kConfig = 2 };
    static constexpr int32_t kButtons = 3;
    static constexpr int32_t kNoAlign = 65535;

    struct Place {
        int32_t align = kNoAlign;
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const Place&) const = default;
    };

    explicit SubmenuDwarf(gCore& core);
    ~SubmenuDwarf() override;
    int32_t JobCode() const override { return kJobSubmenu; }
    // Record "SubmenuDwarf": for each button "Align", "X", "Y" (32-bit); loading lays them out.
    void Serialize(TSerializer& archive) override;
    bool Process() override;
    void Reset() override;
    // Loads "smsave", "smload" and "smcfg" with their "_on", "_disable" and "_over" pictures.
    bool InitTask() override;
    void ReleaseTask() override;

    // Index 0..2; any other index changes nothing.
    void SetButton(int32_t index, int32_t align, int32_t x, int32_t y);
    void LayoutAll();
    void Layout(int32_t index);
    void HideButtons();
    // Game message index + 1, then the input is cleared.
    void Click(int32_t index);

    const Place& PlaceOf(int32_t index) const { return places_[size_t(index)]; }
    // Replaces the button of an index (tests give buttons whose hit test they script).
    void SetTaskButton(int32_t index, std::unique_ptr<TTaskButton> button);
    TTaskButton& ButtonAt(int32_t index) { return *buttons_[size_t(index)]; }

private:
    // The submenu switch for all three; save needs RecordEnabled 1, load any but 0.
    bool Enabled(int32_t index) const;

    gCore& core_;
    Place places_[kButtons];
    // Outlives the buttons: their pictures sit in its banks.
    std::unique_ptr<TTaskPictureHost> pictures_;
    std::unique_ptr<TTaskButton> buttons_[kButtons];
};

// Puts the maker of job 13 into the registry.
void RegisterSubmenu(TJobRegistry& registry);
