// Test-only assembler of "Q8CD" compiled code files from the `.q8s` source text (tools/ksb-q8.md)
// and its disassembler, whose output assembles back to the same bytes, so that tests and ksb-q8
// have code files to run, hostile ones included.
#pragma once
#include <string>
#include <string_view>

#include "support/q8_map_writer.h"
#include "support/q8_text.h"

namespace q8_writer {

// The whole file, header and bytecode. `var $name` and `$name` arguments need a map.
Bytes Assemble(std::string_view source, const VariableMap* map = nullptr);  // throws SourceError
Bytes Assemble(std::string_view source, std::string_view mapSource);        // throws SourceError

// Header lines, then one statement a line with its bytecode offset in a trailing comment.
// False with a reason when the header is not one the assembler can write (the text then holds
// what was read); the bytecode itself always disassembles, a cut operand ending it as `.byte`.
bool Disassemble(const Bytes& file, std::string* text, std::string* error);

}  // namespace q8_writer
