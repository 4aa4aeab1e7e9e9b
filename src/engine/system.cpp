/*
 * Builds, runs and tears down the engine's managers, and passes calls on to whichever of them
 * exists. Init makes them through virtual factories, RunCoreFrames then drives the core, Reset
 * clears the same objects for a restart, and Shutdown deletes them. The variable store and the
 * code banks hold a relay instead of the core, so they can be made before it. Init can stop half
 * way, so the methods that pass a call on test their manager for null first.
 */
#include "engine/system.h"

#include <exception>

#include "core/error.h"
#include "core/ini_file.h"
#include "core/path.h"
#include "core/wide_string.h"
#include "core/window.h"
#include "engine/core.h"
#include "engine/dwarf.h"
#include "engine/engine_roles.h"
#include "media/music.h"
#include "platform/message_box.h"
#include "resource/file_system.h"
#include "script/code_file.h"
#include "script/variable_store.h"

TSystem* gSystem = nullptr;

// The variable store and the code banks outlive no core but are made before one: they ask
// the core through this, and a question without a core is refused as an unknown variable.
class TSystem::CoreRelay : public ScriptHost {
public:
    explicit CoreRelay(TSystem& system) : system_(system) {}

    // Unlike the other questions, this one does not throw without a core: the caller gets null and
    // must be ready for it.
    ReadCheck* FindOrAddReadCheck(const std::u16string& name, int32_t count) override {
        return system_.core_ ? system_.core_->FindOrAddReadCheck(name, count) : nullptr;
    }
    int32_t GetSystemInt(int32_t index) override { return Core().GetSystemInt(index); }
    bool GetSystemBool(int32_t index) override { return Core().GetSystemBool(index); }
    std::u16string GetSystemString(int32_t index) override { return Core().GetSystemString(index); }
    void SetSystemInt(int32_t index, int32_t value) override { Core().SetSystemInt(index, value); }

private:
    // Looks the core up again at each call instead of keeping a pointer, so the relay stays valid
    // while the core is made, replaced or deleted.
    gCore& Core() const {
        if (!system_.core_)
            ThrowScriptFault(ScriptFault::kSystemVariable);
        return *system_.core_;
    }

    TSystem& system_;
};

// The registry is kept as a plain pointer, so one passed in must outlive the system. The relay
// receives *this before construction has finished, which works because it only stores the
// reference.
TSystem::TSystem(const TJobRegistry* registry)
    : registry_(registry ? registry : &GlobalJobRegistry()), settings_(std::make_unique<TSettings>()),
      relay_(std::make_unique<CoreRelay>(*this)) {
    gSystem = this;
    // A new engine sees the disk as it is now, whatever an earlier one in this process kept.
    ForgetHostNames();
    IniForgetFiles();
    // A table that was installed before the system was made is kept.
    if (!gErrorTextTable)
        gErrorTextTable = kSystemErrorTexts;
}

// A virtual call in a destructor reaches this class's Shutdown, not an override, so a derived
// class with its own shutdown work must run it earlier. The settings go after Shutdown, which
// still lets the core save its common data.
TSystem::~TSystem() {
    Shutdown();
    settings_.reset();
    bank_set_.reset();
    // A pointer to a dead system would be worse than none.
    if (gSystem == this)
        gSystem = nullptr;
}

std::unique_ptr<gMemory> TSystem::CreateMemory() { return std::make_unique<gMemory>(*relay_); }

std::unique_ptr<TGraphicRole> TSystem::CreateGraphic() { return nullptr; }

std::unique_ptr<TDocRole> TSystem::CreateDoc() { return nullptr; }

std::unique_ptr<gMusic> TSystem::CreateMusic() { return std::make_unique<gMusic>(); }

std::unique_ptr<gCore> TSystem::CreateCore() { return std::make_unique<gCore>(*this, *registry_); }

// With no bank set the surface, alpha and Spd bank getters answer null, and Init does not treat
// that as a failure.
std::unique_ptr<TBankSetRole> TSystem::CreateBankSet() { return nullptr; }

// The window is stored first because the catch block's ShowBox uses it as the owner of the error
// box. Each later step throws a TError to leave the sequence; an exception of another type is not
// caught here and reaches the caller.
bool TSystem::Init(TWindow* window, TScreenCanvas* canvas, TSoundMixer* mixer, TMouseInput* input) {
    try {
        window_ = window;
        canvas_ = canvas;
        mixer_ = mixer;
        input_ = input;
        if (!bank_set_)
            bank_set_ = CreateBankSet();

        memory_ = CreateMemory();
        if (!memory_ || !memory_->LoadMap(settings_->mem_name))
            throw TError(FaultCode(ScriptFault::kVariableMap), settings_->mem_name);

        graphic_ = CreateGraphic();
        if (!graphic_ || !graphic_->Init(settings_->screen_size.width, settings_->screen_size.height))
            throw TError(kErrorGraphicStart);

        doc_ = CreateDoc();
        if (!doc_ || !doc_->Init())
            throw TError(kErrorDocStart);

        music_ = CreateMusic();
        if (!music_ || !music_->Init(mixer_))
            throw TError(kErrorMusicStart);

        if (!gFileSystem)
            throw TError(kErrorCoreStart);
        // The banks keep references to the file system and the relay, hence the null test before
        // the dereference. They must exist before the core starts its new game.
        banks_ = std::make_unique<TScriptBankList>(*gFileSystem, *relay_);
        core_ = CreateCore();
        if (!core_ || !core_->StartNewGame())
            throw TError(kErrorCoreStart);

        core_->LoadCommonData();
        return true;
    } catch (TError& error) {
        ShowBox(ErrorCodeText(error), plat::mb::Ok);
        return false;
    }
}

TSystem::GameMessageHandler TSystem::SetGameMessageHandler(GameMessageHandler handler, void* user) {
    handler_ = handler;
    handler_user_ = user;
    return handler;
}

// The managers stay allocated, so pointers to them remain valid across a restart. The message
// handler and the closing flag are left as they are.
void TSystem::Reset() {
    settings_->ClearSkipFlags();
    if (core_)
        core_->Reset();
    if (graphic_)
        graphic_->Reset();
    if (doc_)
        doc_->Reset();
    if (music_)
        music_->StopAll();
    if (memory_)
        memory_->ResetAtRestart();
    if (bank_set_)
        bank_set_->Clear();
}

bool TSystem::StartScript(const std::u16string& file, const std::u16string& label) {
    if (!core_)
        return false;
    core_->StartThread(file, label);
    core_->TakeSnapshot();
    return true;
}

// The core goes first, while the variables, sound, document and graphics its tasks may use still
// exist. Each pointer is null afterwards, so a second call, such as the destructor's, does
// nothing. The bank set and the settings stay, and a later Init reuses them.
void TSystem::Shutdown() {
    if (core_) {
        core_->SaveCommonData();
        core_->RemoveSavedTasks();
        core_.reset();
    }
    // The code objects point into the core's read-check list, which is gone now.
    banks_.reset();
    if (memory_) {
        memory_->FreeAll();
        memory_.reset();
    }
    if (music_) {
        music_->Clear();
        music_.reset();
    }
    if (doc_) {
        doc_->Close();
        doc_.reset();
    }
    if (graphic_) {
        graphic_->Close();
        graphic_.reset();
    }
}

bool TSystem::RunCoreFrames(uint32_t now) {
    if (!core_)
        return false;
    // The script machine throws from deep inside a pass; nothing above the loop would catch it.
    TError caught(0);
    // A TError keeps its own code, while other exceptions are wrapped with code 0. The error is
    // copied out so that the box is shown after the handler has ended.
    try {
        return core_->RunFrameLoop(now);
    } catch (const TError& error) {
        caught = error;
    } catch (const std::exception& error) {
        caught = TError(0, Utf8ToUtf16(error.what()));
    } catch (...) {
        caught = TError(0, u"unknown failure");
    }
    ShowBox(ErrorCodeText(caught), plat::mb::Ok | plat::mb::IconError);
    core_->RequestQuit(false);
    return false;
}

int32_t TSystem::SendGameMessage(int32_t message, int32_t a, intptr_t b) {
    return handler_ ? handler_(message, a, b, handler_user_) : 0;
}

// A missing graphic manager or medium counts as idle, so a wait for the end of playback cannot
// hang on it.
bool TSystem::IsMediaIdle() {
    TMediaRole* media = graphic_ ? graphic_->Media() : nullptr;
    return !media || !media->IsPlaying();
}

// Passes kPauseAll where the script's PauseClock passes kPauseScript, so the core can tell the two
// pauses apart. ResumeAll works in the opposite order: the medium first, the clock last.
void TSystem::PauseAll() {
    if (core_)
        core_->PauseClock(kPauseAll);
    TMediaRole* media = graphic_ ? graphic_->Media() : nullptr;
    if (media && media->IsPlaying())
        media->Pause();
}

void TSystem::ResumeAll() {
    TMediaRole* media = graphic_ ? graphic_->Media() : nullptr;
    if (media && media->IsPlaying())
        media->Resume();
    if (core_)
        core_->ResumeClock(kPauseAll);
}

bool TSystem::PauseClock() { return core_ ? core_->PauseClock(kPauseScript) : false; }

void TSystem::ResumeClock() {
    if (core_)
        core_->ResumeClock(kPauseScript);
}

void TSystem::AttachToGraphic(TGraphicObjectRole* object) {
    TLayerRole* layer = graphic_ ? graphic_->CurrentLayer() : nullptr;
    if (layer)
        layer->Attach(object);
}

gGraphic* TSystem::Stage() const { return graphic_ ? graphic_->Stage() : nullptr; }

TSurfaceBank* TSystem::GetSurfaceBank() const { return bank_set_ ? bank_set_->GetSurfaceBank() : nullptr; }

TAlphaChBank* TSystem::GetAlphaChBank() const { return bank_set_ ? bank_set_->GetAlphaChBank() : nullptr; }

TSpdBank* TSystem::GetSpdBank() const { return bank_set_ ? bank_set_->GetSpdBank() : nullptr; }

TNamedFlagTable* TSystem::GetImgDispTable() const { return core_ ? &core_->ImgDispTable() : nullptr; }

void TSystem::ShowError(ErrorBoxCode code, const std::u16string& text) {
    if (core_)
        core_->ShowError(code, text);
}

bool TSystem::IsSurfaceObject(const TGraphicObjectRole* object) {
    return object && (object->Kind() == 1 || object->Kind() == 10);
}

void TSystem::ReleaseObjectResources(TGraphicObjectRole* object) {
    if (object && bank_set_)
        bank_set_->ReleaseObjectResources(object);
}

// Needs settings_ for the caption, so it must not be called once the destructor has released them.
// Without a window the box has no owner.
int TSystem::ShowBox(const std::u16string& text, uint32_t type) {
    const std::u16string& caption = settings_->product;
    if (window_)
        return window_->MessageBoxCaption(text.c_str(), caption.c_str(), type);
    return plat::MessageBox(plat::WindowId::None, text, caption, type);
}
