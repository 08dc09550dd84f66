// Kernel-internal view of the symbol table.
#pragma once

#include <cstddef>
#include <string>

#include "qor/qor_types.h"

namespace qor::kernel {

// The longest text a symbol holds, in bytes; gensym cuts longer texts to it.
constexpr std::size_t symbol_text_max = 32767;

// The context serial: three digits that replace the "---" prefix of names
// interned while the serial is in use.
struct context_serial {
    char text[32768] = {'0', '0', '0', 0};
    int inuse = 0;
};
context_serial &serial();

// A name of the form symbol_unique gives that no other call in this process
// gives, not interned: for names that need not outlive their use (a symbol
// stays for the life of the process).
std::string unique_name();

}  // namespace qor::kernel
