// A whole script machine for the thread fuzz targets: code files served from memory (every
// name ending in ".q8" is the same file, so far calls land; any other name is missing), the
// test host, a store with eight variables of each kind in every area, the banks and the
// thread table, and one command that takes its arguments apart.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "resource/file_system.h"
#include "script/code_file.h"
#include "script/command_table.h"
#include "script/thread_table.h"
#include "script/variable_store.h"
#include "support/q8_map_writer.h"
#include "support/script_test_host.h"

class FuzzCodeFiles : public TFileSystem {
public:
    std::unique_ptr<TStream> Open(const std::u16string& name) override {
        // A host file name has no NUL; a saved record could not name it again either.
        if (name.size() < 3 || name.compare(name.size() - 3, 3, u".q8") != 0 ||
            name.find(u'\0') != std::u16string::npos)
            return nullptr;
        // A far call in a loop loads the file again each time; past a few hundred loads the
        // file goes missing, which ends the run before it takes seconds.
        if (++opens > kMaxOpens)
            return nullptr;
        auto stream = std::make_unique<TBufferStream>();
        if (!code.empty())
            stream->Write(code.data(), static_cast<uint32_t>(code.size()));
        stream->Seek(0, kSeekBegin);
        return stream;
    }

    std::vector<uint8_t> code;
    static constexpr int kMaxOpens = 500;
    int opens = 0;
};

class FuzzScriptMachine {
public:
    // Calls with this id pop every argument as a number; a string argument throws there.
    static constexpr uint32_t kPopAll = 0x1000;

    FuzzScriptMachine() : store(host), banks(files, host), threads(host) {
        host.banks = &banks;
        host.memory = &store;
        host.threads = &threads;
        static const q8_writer::Bytes map = q8_writer::WriteMap(
            "size 0 int 8\nsize 0 bool 8\nsize 0 str 8\nsize 1 int 8\nsize 1 bool 8\nsize 1 str 8\n"
            "size 2 int 8\nsize 2 bool 8\nsize 2 str 8\n");
        store.LoadMapImage(map.data(), map.size());
        host.commands.Set(kPopAll, [](CommandArgs& args) {
            while (args.Left() > 0)
                args.PopInt();
        });
    }

    // Steps every thread of the table in turn under the opcode budget; a TError ends the run.
    void Run(int steps, uint32_t budget) {
        try {
            for (int i = 0; i < steps && threads.Count() > 0; ++i) {
                Thread* t = threads.At(threads.NextUsedSlot(-1));
                if (!t)
                    break;
                t->SetOpBudget(budget);
                if (!t->Step())
                    (void)threads.FreeThreadSlot(threads.CurrentSlot());
            }
        } catch (const TError&) {}
    }

    FuzzCodeFiles files;
    ScriptTestHost host;
    gMemory store;
    TScriptBankList banks;
    TThreadTable threads;  // last: its threads give their readers back to the banks first
};
