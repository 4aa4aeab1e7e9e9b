#include "game/player_game.h"

#include "commands/commands.h"
#include "core/path.h"
#include "core/profile.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/dwarf.h"
#include "engine/main_window.h"
#include "engine/system.h"
#include "game/game_filters.h"
#include "game/text_entry_dialog.h"
#include "media/input_device.h"
#include "media/input_record.h"
#include "media/media_factory.h"
#include "media/music.h"
#include "media/sound_factory.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/program_folder.h"
#include "present/banks.h"
#include "present/graphic_manager.h"
#include "present/present_doc.h"
#include "present/stage_setup.h"
#include "present/text_buttons.h"
#include "script/variable_store.h"

TInputStateHolder* gFirstInputState = nullptr;
TInputStateHolder* gSecondInputState = nullptr;

// Rows 0x80, 0x800, 0x1000, 0x2000, 0x10000, 0x20000 and 0x40000 sit at the first entry of
// their bit; Backspace is both cancel and 0x40.
const std::vector<TKeyMapDefault> kDefaultKeyMap = {
    {0, 0xC8},  {1, 0x48},  {4, 0xD0},  {5, 0x50},  {8, 0xCB},  {9, 0x4B},  {12, 0xCD},
    {13, 0x4D}, {16, 0x1C}, {17, 0x9C}, {20, 0x01}, {21, 0x0E}, {24, 0xC9}, {25, 0x0E},
    {28, 0xD1}, {32, 0x1D}, {33, 0x9D}, {36, 0x39}, {37, 0x3F}, {44, 0x3B}, {48, 0x3C},
    {52, 0x3D}, {64, 0x42}, {68, 0x43}, {72, 0x58},
};

namespace {

constexpr int32_t kStyleSizes[2] = {20, 16};
constexpr uint32_t kStyleColour = 0xFF000000;
constexpr char16_t kStyleFace[] = u"MS UI Gothic";
// "@OptionMessage" 0..3 in 1/60 s units of the text interval.
constexpr int32_t kMessageSpeeds[4] = {0, 2, 4, 0};
constexpr int32_t kJoystickMode = 1;
// A script that never yields would hold the frame for ever; this many passes end it.
constexpr uint32_t kPassLimit = 100000;

TJobRegistry& PlayerRegistry() {
    static TJobRegistry registry;
    static const bool filled = [] {
        RegisterPresent(registry);
        return true;
    }();
    (void)filled;
    return registry;
}

std::u16string SystemSoundName(int32_t n) { return FormatWString(kSystemSoundPattern, n); }

}  // namespace

void SetPlayerSettingsDefaults(TSettings& settings) {
    settings.se_on = SystemSoundName(1);
    settings.se_decide = SystemSoundName(2);
    settings.record_max = kDefaultRecordMax;
    settings.restore_flag = true;
}

void AddPlayerFiles(TMediaFactory& files) {
    AddGameFilters(files);
    files.SetSoundFactory(new TSoundFactory(true), true);
}

TPlayerGame::TPlayerGame() : TGameCore(&PlayerRegistry()) { SetPlayerSettingsDefaults(System().Settings()); }

TPlayerGame::~TPlayerGame() { TPlayerGame::Shutdown(); }

TRoomTask* TPlayerGame::Room() const { return dynamic_cast<TRoomTask*>(Find(kRoomTaskId)); }

bool TPlayerGame::Init(TInstanceHandle instance, TWindow* mainWindow) {
    initAttempted_ = true;
    if (!TGameCore::Init(instance, mainWindow))
        return false;
    TSystem& system = System();
    if (gCore* core = system.Core()) {
        RegisterCommands(core->GetCommandTable());
        core->SetPassLimit(kPassLimit);
        // In a window the frame pacer has just slept when the loop starts, which gave every
        // other thread its turn. Headless, the loop's first sleep moves the virtual clock.
        core->SetSleepBeforeFirstPass(plat::IsHeadless() || plat::VirtualClockActive());
        SetTextOffFullScreenProbe(*core, [this] { return IsFullScreen(); });
    }
    // The stage is the canvas's layer 0; the document hands it the text when it starts. Its
    // overlay, where the menus of a negative depth draw (the system menu among them), is the
    // canvas's top layer, over the screens.
    if (auto* stage = system.Stage()) {
        Canvas().AddToLayer(0, stage);
        if (Canvas().LayerCount() > 1) {
            Canvas().AddToLayer(Canvas().LayerCount() - 1, &stage->Overlay());
            stage->SetOverlayPlaced(true);
        }
    }
    random_.Seed(static_cast<uint32_t>(plat::WallTime()));
    if (gMusic* music = system.Music())
        systemSounds_.SetParent(&music->SeBank());
    // Made now, so that no play of one decodes a file on the way (the first cursor move would
    // stall a frame) and they play even when their files go later.
    for (int32_t n = 0; n < kSystemSoundCount; ++n)
        systemSounds_.Load(n, SystemSoundName(n), true);
    textStyles_.clear();
    for (int32_t size : kStyleSizes) {
        auto style = std::make_unique<TFont>();
        style->SetColour(kStyleColour);
        // Opened at their first text: the face lookup is not paid by a start that shows none.
        style->NameFace(kStyleFace, size);
        textStyles_.push_back(std::move(style));
    }
    SetDefaultKeyMap();
    // The sound options the common file brought back are in force from the first frame, not
    // only once the options screen or the script applies them. The text speed needs nothing:
    // "game.ini" keeps it, also where the player set it by hand.
    ApplySoundOptions();
    CreateInputStateHolders();
    RegisterTextEntryDialog();
    auto room = std::make_unique<TRoomTask>(*this);
    if (registrar_)
        registrar_(*room);
    initDone_ = AddTask(kRoomTaskId, std::move(room), kRoomRestart) == kRoomTaskId;
    return initDone_;
}

void TPlayerGame::SetDefaultKeyMap() {
    TMouseInput& input = Input();
    if (input.devices.empty())
        return;
    TInputDevice& device = *input.devices[0];
    for (const TKeyMapDefault& e : kDefaultKeyMap)
        device.SetKeyMapEntry(e.entry, e.key);
    if (System().Settings().joypad)
        device.SelectJoystick(kJoystickMode);
}

bool TPlayerGame::CreateInputStateHolders() {
    TMouseInput& input = Input();
    delete gFirstInputState;
    delete gSecondInputState;
    gFirstInputState = new TInputStateHolder(input.records.size() > 0 ? &input.records[0] : nullptr);
    gSecondInputState = new TInputStateHolder(input.records.size() > 1 ? &input.records[1] : nullptr);
    return gFirstInputState->record && gSecondInputState->record;
}

void TPlayerGame::Shutdown() {
    if (IsShutDown())
        return;
    // The system sounds hang off the sound manager's bank, which the base shutdown deletes:
    // they go first.
    systemSounds_.Clear();
    systemSounds_.SetParent(nullptr);
    // A failed start writes neither settings nor common data: a folder that holds no game gets
    // no "game.ini" and no "save" folder.
    if (!Started()) {
        settingsLoaded_ = false;
        // With no file named, every common part counts as inside the common file, which is skipped.
        TSettings& settings = System().Settings();
        settings.save_common.clear();
        settings.save_memory.clear();
        settings.save_img_disp.clear();
    }
    TGameCore::Shutdown();
    delete gFirstInputState;
    gFirstInputState = nullptr;
    delete gSecondInputState;
    gSecondInputState = nullptr;
}

uint32_t TPlayerGame::GetTime() { return plat::TimeMs(); }

void TPlayerGame::SetPacerClock(Clock clock, Sleeper sleeper) {
    clock_ = std::move(clock);
    sleeper_ = std::move(sleeper);
}

void TPlayerGame::Pace() {
    auto now = [this] { return clock_ ? clock_() : plat::TimeMs(); };
    uint32_t t = now();
    // The first frame sets the schedule from the clock, wherever the clock stands.
    if (frames_ == 0 && due_ == 0)
        due_ = t;
    while (static_cast<int32_t>(due_ - t) > 0) {
        const uint32_t wait = due_ - t;
        if (sleeper_)
            sleeper_(wait);
        else
            plat::Sleep(wait);
        t = now();
    }
    // A frame that starts a whole period late or more runs now, and the next one is due a
    // period after its start: the lost frames are given up, none is made up. Less lateness is
    // carried into the schedule.
    if (t - due_ >= kFramePeriodMs)
        due_ = t;
    due_ += kFramePeriodMs;
}

void TPlayerGame::RewindPools() {
    spritePool_.Rewind();
    objectPool_.Rewind();
    textPool_.Clear();
    recordPool_.Rewind();
}

bool TPlayerGame::FrameStep() {
    Pace();
    RewindPools();
    if (beforeFrame_)
        beforeFrame_(frames_);
    Update();
    // The first frame starts the script; an error that leaves it is a failed start.
    firstFrameFailed_ = frames_ == 0;
    const bool stepped = Step();
    firstFrameFailed_ = false;
    if (!stepped)
        return false;
    if (!window_ || !window_->IsInactive())
        RenderStep();
    const uint32_t frame = frames_++;
    if (afterFrame_ && !afterFrame_(frame))
        return false;
    // The script's quit ends the program once its last frame is on the screen.
    gCore* core = System().Core();
    return !(core && core->IsQuitRequested());
}

intptr_t TPlayerGame::RunDialog(TDialog& dialog) {
    TWindow* window = GetMainWindow();
    return RunModalOverGame(dialog, *this, window ? window->GetHandle() : plat::WindowId::None);
}

void TPlayerGame::EndDialogMode() {
    TMouseInput& input = Input();
    input.Update();
    for (TInputRecord& record : input.records) {
        record.ClearEdges();
        record.repeat.buttons = 0;
    }
}

bool TPlayerGame::Update() {
    TMouseInput& input = Input();
    input.Update();
    if (switchQuietFrames_ > 0)
        --switchQuietFrames_;
    const uint32_t held = input.records.empty() ? 0 : input.records[0].state.buttons;
    System().Settings().skip_held = (held & kSkipHeldButtons) != 0;
    return true;
}

void TPlayerGame::ApplySoundOptions() {
    gMemory* memory = System().Memory();
    gMusic* music = System().Music();
    if (!memory || !music)
        return;
    music->SetMute(kSoundKindMusic, memory->GetInt(u"@OptionBGM") == 1);
    music->SetMute(kSoundKindEffects, memory->GetInt(u"@OptionSFX") == 1);
    music->SetMute(kSoundKindVoice, memory->GetInt(u"@OptionVoice") == 1);
}

bool TPlayerGame::ApplyOptionVariables() {
    gMemory* memory = System().Memory();
    if (!memory)
        return true;
    ApplySoundOptions();
    const int32_t v = memory->GetInt(u"@OptionMessage");
    if (v >= 0 && v < 4)
        System().Settings().text_interval = ((kMessageSpeeds[v] * 1000) / 60) * 100;
    return true;
}

bool TPlayerGame::CreateFileSystem() {
    if (!fileSystem_) {
        fileSystem_ = std::make_unique<TMediaFactory>();
        fileSystem_->Initialize();
    }
    if (auto* media = dynamic_cast<TMediaFactory*>(fileSystem_.get()))
        AddPlayerFiles(*media);
    else
        AddGameFilters(*fileSystem_);
    return true;
}

bool TPlayerGame::LoadSettings(ProfileInterface* profile) {
    if (profile)
        return TGameCore::LoadSettings(profile);
    TProfile file;
    return OpenSettingsProfile(file, kWindowSection) && TGameCore::LoadSettings(&file);
}

bool TPlayerGame::SaveSettings(ProfileInterface* profile) {
    if (profile)
        return TGameCore::SaveSettings(profile);
    TProfile file;
    return OpenSettingsProfile(file, kWindowSection) && TGameCore::SaveSettings(&file);
}

std::unique_ptr<TGraphicRole> TPlayerGame::CreateGraphic() {
    static TSystemStageHost host;
    return std::make_unique<gGraphic>(host);
}

std::unique_ptr<TDocRole> TPlayerGame::CreateDoc() { return std::make_unique<TPresentDoc>(System()); }

std::unique_ptr<TBankSetRole> TPlayerGame::CreateBankSet() { return CreatePresentBankSet(); }

plat::LResult TPlayerGame::OnWindowMessage(TWindow* window, uint32_t message, plat::WParam wParam,
                                           plat::LParam lParam) {
    const plat::LResult result = TGameCore::OnWindowMessage(window, message, wParam, lParam);
    if (message == plat::msg::KeyUp) {
        OnKeyUp(wParam, lParam);
    } else if (message == plat::msg::SysKeyUp) {
        if (OnSysKeyUp(wParam, lParam))
            return 0;
    }
    return result;
}

bool TPlayerGame::OnSysKeyUp(plat::WParam wParam, plat::LParam lParam) {
    if (wParam == plat::vk::Return && (static_cast<uint32_t>(lParam) & plat::key_flags::AltDown))
        ToggleScreenMode();
    return true;
}

int32_t TPlayerGame::OnGameMessage(int32_t message, int32_t a, intptr_t b) {
    TRoomTask* room = Room();
    if (!room)
        return 1;
    return room->OnScreenCommandMessage(message, a, b);
}

void TPlayerGame::PlaySystemSE(int32_t number, int32_t flag) {
    if (soundTrace_)
        soundTrace_(number);
    systemSounds_.PlayEntryPan(number, flag, false);
}

// The pointer's position words go to (-1, -1): the next input update moves them into the
// previous position and finds the pointer moved. The byte makes it count before that, too.
void TPlayerGame::ResetMouseCapture() {
    // The pressed position the text also forgets here has no reader in this game, and the
    // input manager's cursor stays where the mouse is: only the moved mark counts.
    pointerMoved_ = 1;
}

bool TPlayerGame::PointerActive() {
    const TMouseInput& input = Input();
    const bool clicked = !input.records.empty() && (input.records[0].pressed.buttons & kMouseButtonBits) != 0;
    const bool moved = pointerMoved_ != 0;
    pointerMoved_ = 0;
    return (input.cursorMoved && switchQuietFrames_ == 0) || clicked || moved;
}

const TInputRecord& TPlayerGame::FirstInput() const {
    static const TInputRecord kNone;
    TMouseInput& input = const_cast<TPlayerGame*>(this)->Input();
    return input.records.empty() ? kNone : input.records[0];
}

void TPlayerGame::SetFullScreen(bool fullScreen) {
    ApplyWindowMode(GetScreenWidth(), GetScreenHeight(), GetScreenDepth(), fullScreen);
}

// A switch maps the pointer anew: the screens would take its new place for a move and drop the
// keyboard's cursor (the options' display row). Half a second covers the window manager's
// frame changes; a click still counts at once.
bool TPlayerGame::ApplyWindowMode(int32_t width, int32_t height, int32_t depth, bool fullScreen) {
    constexpr uint32_t kSwitchQuietFrames = 30;
    const bool done = TGameCore::ApplyWindowMode(width, height, depth, fullScreen);
    switchQuietFrames_ = kSwitchQuietFrames;
    return done;
}

void TPlayerGame::SetSystemVariable(int32_t number, int32_t value) {
    if (TRoomTask* room = Room())
        room->SetSystem(number, value);
    else
        TScreenHost::SetSystemVariable(number, value);
}

const TMouseInput& TPlayerGame::Mouse() const { return const_cast<TPlayerGame*>(this)->Input(); }

TPlayerApp::TPlayerApp(TPlayerGame* game)
    : TApplication(u"KSB Player", game, u"TOVRAN", u"KSB"), player_(game) {}

TWindow* TPlayerApp::CreateMainWindow() { return new TMainWindow(player_); }
