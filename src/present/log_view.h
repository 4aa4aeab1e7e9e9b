// The log view: a standing task that pages through the message log with the wheel, the keys
// and its on-screen buttons (open, older, newer, close, skip to the newest page, and one voice
// button per voice mark of the shown page).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dwarf.h"
#include "present/resident_dwarf.h"
#include "present/text_buttons.h"

class TTaskPictureHost;
class gDoc;

// Job 6.
class LogViewDwarf : public ResidentDwarf {
public:
    enum Button : int32_t { kOpen = 0, kOlder = 1, kNewer = 2, kClose = 3, kSkip = 4, kVoice = 5 };
    static constexpr int32_t kButtons = 6;
    // The five buttons of their own; the sixth gives the voice buttons their pictures and place.
    static constexpr int32_t kOwnButtons = 5;
    static constexpr uint32_t kOlderKey = 0x40;
    static constexpr uint32_t kNewerKey = 0x80;

    struct Place {
        int32_t align;
        int32_t offset_x;
        int32_t offset_y;
        bool operator==(const Place&) const = default;
    };
    static constexpr Place kDefaultPlaces[kButtons] = {{0xFFFF, 0, 0}, {18, 24, -24}, {18, 24, 0},
                                                       {33, 24, 0},    {34, 24, 0},   {49, -24, 0}};

    explicit LogViewDwarf(gCore& core);
    ~LogViewDwarf() override;
    int32_t JobCode() const override { return kJobLogView; }
    // Record "LogViewDwarf": for each of the six buttons "Align" (compact), "Offset X" and
    // "Offset Y" (16-bit); loading places them again.
    void Serialize(TSerializer& archive) override;
    bool Process() override;
    void Reset() override;
    // Loads the pictures "lgon", "lgup", "lgdown", "lgoff", "lgskip" and "lgvoice".
    bool InitTask() override;
    void ReleaseTask() override;

    // Button 0..5; other indexes change nothing.
    void SetPosition(int32_t index, int32_t align, int32_t x, int32_t y);
    const Place& PlaceOf(int32_t index) const { return places_[size_t(index)]; }
    // Replaces button n of the five, or (n = 5) the maker of the voice buttons.
    void SetButton(int32_t n, std::unique_ptr<TTaskButton> button);
    void SetVoiceButtonMaker(TaskButtonMaker maker) { voice_maker_ = std::move(maker); }
    TTaskButton& ButtonAt(int32_t n) { return *buttons_[size_t(n)]; }
    size_t VoiceButtonCount() const { return voices_.size(); }
    TTaskButton& VoiceButton(size_t n) { return *voices_[n].button; }
    const std::u16string& VoiceText(size_t n) const { return voices_[n].text; }
    // The held older or newer button or key, as the last pass saw it.
    int32_t Repeat() const { return repeat_; }

    void PlaceButtons();
    void HideButtons();
    // One button per voice mark of the shown page.
    void RebuildVoiceButtons();

private:
    struct VoiceEntry {
        std::unique_ptr<TTaskButton> button;
        std::u16string text;
    };
    // The log's Blend is not 0 and it holds a character.
    bool CanShow() const;
    int32_t HeldRepeat() const;
    // Each shown button hit-tested; a click's step (or a close) comes back.
    int32_t RunButtons(bool open, bool& close);
    void PlayVoice(const std::u16string& text);
    void ConsumePress();

    gCore& core_;
    Place places_[kButtons];
    int32_t repeat_ = 0;
    // Outlives the buttons: their pictures sit in its banks.
    std::unique_ptr<TTaskPictureHost> pictures_;
    std::unique_ptr<TTaskButton> buttons_[kOwnButtons];
    TaskButtonMaker voice_maker_;
    std::vector<VoiceEntry> voices_;
};

// Puts the maker of job 6 into the registry.
void RegisterLogView(TJobRegistry& registry);
