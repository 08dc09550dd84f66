// The file type a patcher is saved as.
#include <cctype>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_tree.h"

using namespace qor::patcher;

namespace {

// The high byte comes first, so 0x4A534F4E gives JSON. A zero byte ends the text early, and a zero
// code gives the empty symbol.
symbol *symbol_of_code(t_fourcc code) {
    if (!code) return psyms().empty;
    const char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                          static_cast<char>(code), 0};
    return gensym(text);
}

}  // namespace

extern "C" {

symbol *jpatcher_getfiletype(object *p) {
    if (!is_patcher(p)) return psyms().empty;
    t_jpatcher *x = as_patcher(p);
    object *marker = nullptr;
    if (x->project && object_obex_lookup(p, S("##tzdv##"), &marker) == 0) return S("tzdv");
    if (x->snippetinfo) return S("mSnp");
    symbol *ns = x->classnamespace;
    if (!ns || ns == psyms().box) return S("JSON");
    if (x->owner && zgetfn(x->owner, S("getpatcherfiletype"))) {
        // The owner's answer comes back in a pointer-sized value, cut down here to the code. An
        // answer of zero makes the file type the empty symbol; the name space is not tried after
        // it.
        const auto code = static_cast<t_fourcc>(reinterpret_cast<uintptr_t>(object_method(x->owner, S("getpatcherfiletype"))));
        return symbol_of_code(code);
    }
    // The name space's fifth character, then its first three in upper case: dsp.tresk gives tDSP.
    const std::string name = ns->name;
    std::string code;
    if (name.size() > 4) code += name[4];
    for (size_t i = 0; i < 3 && i < name.size(); ++i) code += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    return gensym(code.c_str());
}

t_fourcc jpatcher_filetype(object *p) {
    const char *t = jpatcher_getfiletype(p)->name;
    t_fourcc code = 0;
    // Packs four bytes, the first one highest. Once t reaches the terminator it stays there, so
    // short text is padded with zeros: DSP becomes 0x44535000.
    for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(t[0] ? *t++ : 0);
    return code;
}

}  // extern "C"
