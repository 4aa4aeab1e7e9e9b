// A whole script machine for the thread tests: a folder of assembled code files, the test
// host, a variable store with eight of each type in every area, the bank list and the thread
// table, and a runner that steps a thread until it ends or throws.
#pragma once
#include <climits>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/temp_dir.h"
#include "resource/file_system.h"
#include "script/code_file.h"
#include "script/thread.h"
#include "script/thread_table.h"
#include "script/variable_store.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"
#include "support/script_test_host.h"

namespace script_test {

inline constexpr std::string_view kEightOfEach = "size 0 int 8\nsize 0 bool 8\nsize 0 str 8\n"
                                                 "size 1 int 8\nsize 1 bool 8\nsize 1 str 8\n"
                                                 "size 2 int 8\nsize 2 bool 8\nsize 2 str 8\n";

inline std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// How a run ended: the code ran out, a TError left Step (its code), or the steps ran out.
struct RunResult {
    bool ended = false;
    uint32_t error = 0;
    int steps = 0;  // Step calls made, the last one included
};

class ScriptMachine {
public:
    ScriptMachine() : store(host), banks(files, host), threads(host) {
        files.SetBasePath(dir.Sys());
        host.banks = &banks;
        host.memory = &store;
        host.threads = &threads;
        const q8_writer::Bytes map = q8_writer::WriteMap(kEightOfEach);
        store.LoadMapImage(map.data(), map.size());
    }

    void WriteBytes(const std::string& name, const q8_writer::Bytes& bytes) {
        dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }
    void Write(const std::string& name, std::string_view source) {
        WriteBytes(name, q8_writer::Assemble(source));
    }

    // A thread in slot 0 of the table (null when the file does not load).
    Thread* Start(const std::string& name = "a.q8", const std::u16string& label = u"START") {
        if (!threads.RegisterObject(0, Wide(name), label, 0))
            return nullptr;
        return threads.At(0);
    }

    static RunResult Run(Thread& thread, int maxSteps = 100) {
        RunResult result;
        try {
            while (result.steps < maxSteps) {
                ++result.steps;
                if (!thread.Step()) {
                    result.ended = true;
                    break;
                }
            }
        } catch (const TError& e) {
            result.error = e.code;
        }
        return result;
    }

    TempDir dir;
    TFileSystem files;
    ScriptTestHost host;
    gMemory store;
    TScriptBankList banks;
    TThreadTable threads;  // last: its threads give their readers back to the banks first
};

}  // namespace script_test
