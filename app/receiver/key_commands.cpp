// Single-key commands of the patcher editor. Start-up scripts define them
// with "definecommand" lines (key, context, action, arguments) and may give
// each a short instruction text; the editor asks for the command of a typed
// key, the key-command menu for the sorted keys of a context, and palettes
// for the key that inserts a class.
//
// An entry is one block of atoms: the argument count, 0, the action, then
// the action's arguments. Replaced entries are kept (never freed), since
// whoever asked for one may still hold it.
#include <algorithm>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "app/receiver/receiver.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::kernel::as_method;

struct key_tables {
    std::unordered_map<symbol *, std::unordered_map<symbol *, atom *>> commands;
    std::unordered_map<symbol *, symbol *> insertobj;
    std::unordered_map<atom *, symbol *> instructions;
    std::vector<atom *> replaced;
};

key_tables &keys() {
    static auto &t = *new key_tables;
    return t;
}

// A key or context as a symbol: a digit key arrives as a number.
symbol *name_of(const atom &a) {
    switch (atom_gettype(&a)) {
    case ATOM_SYM:
        return atom_getsym(&a);
    case ATOM_LONG:
        return gensym(std::to_string(atom_getlong(&a)).c_str());
    default:
        return nullptr;
    }
}

atom *find_entry(symbol *context, symbol *key) {
    auto c = keys().commands.find(context);
    if (c == keys().commands.end()) return nullptr;
    auto k = c->second.find(key);
    return k == c->second.end() ? nullptr : k->second;
}

symbol *instruction_of(atom *entry) {
    auto it = keys().instructions.find(entry);
    return it == keys().instructions.end() ? nullptr : it->second;
}

void qor_definecommand(object *, symbol *, long argc, atom *argv) {
    if (argc < 3 || !argv) return;
    symbol *key = name_of(argv[0]);
    symbol *context = name_of(argv[1]);
    if (!key || !context) return;
    auto *entry = reinterpret_cast<atom *>(sysmem_newptrclear(static_cast<unsigned long>(sizeof(atom) * (argc + 2))));
    if (!entry) return;
    atom_setlong(entry, argc - 3);
    atom_setlong(entry + 1, 0);
    for (long i = 2; i < argc; ++i) entry[i] = argv[i];
    atom *&slot = keys().commands[context][key];
    if (slot) keys().replaced.push_back(slot);
    slot = entry;
    if (atom_gettype(entry + 2) == ATOM_SYM && atom_getsym(entry + 2) == S("insertobj") && argc > 3)
        if (symbol *classname = name_of(argv[3])) keys().insertobj[classname] = key;
}

t_qor_err qor_lookupcommand(object *, symbol *, long argc, atom *argv, atom *rv) {
    atom *entry = argc >= 2 && argv ? find_entry(name_of(argv[0]), name_of(argv[1])) : nullptr;
    if (!rv) return QOR_ERR_NONE;
    if (entry)
        atom_setobj(rv, entry);
    else
        atom_setsym(rv, S(""));
    return QOR_ERR_NONE;
}

// The instruction text: its words joined by single blanks.
symbol *joined(long argc, atom *argv) {
    if (argc == 1 && atom_gettype(argv) == ATOM_SYM) return atom_getsym(argv);
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(argc, argv, &size, &text, 0) != 0 || !text) return S("");
    symbol *s = gensym(text);
    sysmem_freeptr(text);
    return s;
}

void qor_definecommandinstructions(object *, symbol *, long argc, atom *argv) {
    if (argc < 3 || !argv) return;
    atom *entry = find_entry(name_of(argv[0]), name_of(argv[1]));
    if (entry) keys().instructions[entry] = joined(argc - 2, argv + 2);
}

t_qor_err qor_lookupcommandinstructions(object *, symbol *, long argc, atom *argv, atom *rv) {
    atom *entry = argc >= 2 && argv ? find_entry(name_of(argv[0]), name_of(argv[1])) : nullptr;
    symbol *instruction = entry ? instruction_of(entry) : nullptr;
    if (rv) atom_setsym(rv, instruction ? instruction : S(""));
    return QOR_ERR_NONE;
}

}  // namespace

namespace qor::app {

void key_commands_add(qorclass *c) {
    const doc_mark none = doc_mark::unmarked;
    receiver_addmethod(c, none, as_method(qor_definecommand), "definecommand", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_lookupcommand), "lookupcommand", ARG_ATOMSRET);
    receiver_addmethod(c, none, as_method(qor_definecommandinstructions), "definecommandinstructions", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_lookupcommandinstructions), "lookupcommandinstructions", ARG_ATOMSRET);
}

// The keys the program ships for the patching context: each line is a
// "definecommand" (key, context, action, arguments) with its instructions.
// A start-up script may replace any of them. A key that inserts a box of a
// class this program does not have is left out (it would make a box that
// names no object).
void key_commands_define_defaults() {
    struct line {
        const char *text;
        const char *instructions;
    };
    static const line lines[] = {
        {"n patcher insertobj newobj", "New Object Box"},
        {"m patcher insertobj message", "New Message Box"},
        {"c patcher insertobj comment", "New Comment"},
        {"k patcher keycommandmenu", "Key Command Menu"},
        {"h patcher hilitekey 1", "Flash What Is Under the Mouse"},
        {"= patcher zoomkey 1", "Zoom In"},
        {"- patcher zoomkey -1", "Zoom Out"},
        {"x patcher connectionsunderneathboxeskey", "Patch Cords Behind Boxes"},
    };
    for (const line &l : lines) {
        long argc = 0;
        atom *argv = nullptr;
        if (atom_setparse(&argc, &argv, l.text) != 0 || argc < 3 ||
            (argc > 3 && atom_getsym(argv + 2) == S("insertobj") &&
             !class_getifloaded(S("box"), atom_getsym(argv + 3), nullptr))) {
            if (argv) sysmem_freeptr(argv);
            continue;
        }
        qor_definecommand(nullptr, nullptr, argc, argv);
        atom info[3];
        info[0] = argv[1];
        info[1] = argv[0];
        atom_setsym(info + 2, S(l.instructions));
        qor_definecommandinstructions(nullptr, nullptr, 3, info);
        sysmem_freeptr(argv);
    }
}

}  // namespace qor::app

extern "C" {

symbol *interface_lookupinsertobj(symbol *classname) {
    auto it = classname ? keys().insertobj.find(classname) : keys().insertobj.end();
    return it == keys().insertobj.end() ? nullptr : it->second;
}

long interface_keycommand_enabled(atom *entry, symbol *classnamespace) {
    if (!entry || atom_gettype(entry + 2) != ATOM_SYM) return 0;
    symbol *action = atom_getsym(entry + 2);
    if (action == S("keycommandmenu") || action == S("zoomkey")) return 1;
    if (!classnamespace || classnamespace == S("box")) return 1;
    if (action != S("insertobj") || atom_getlong(entry) < 1) return 0;
    symbol *classname = name_of(entry[3]);
    return classname && class_findbyname(classnamespace, classname, nullptr) ? 1 : 0;
}

long interface_getkeycommands(symbol *classnamespace, symbol *context, long *count, symbol ***outkeys,
                              symbol ***outinstructions) {
    if (count) *count = 0;
    auto c = context ? keys().commands.find(context) : keys().commands.end();
    if (c == keys().commands.end() || c->second.empty()) return 0;
    std::vector<symbol *> sorted;
    sorted.reserve(c->second.size());
    for (const auto &[key, entry] : c->second) sorted.push_back(key);
    std::sort(sorted.begin(), sorted.end(), [](symbol *a, symbol *b) {
        const int order = strcasecmp(a->name, b->name);
        return order != 0 ? order < 0 : std::string(a->name) < b->name;
    });
    std::vector<std::pair<symbol *, symbol *>> kept;
    for (symbol *key : sorted) {
        atom *entry = c->second[key];
        if (!interface_keycommand_enabled(entry, classnamespace)) continue;
        symbol *instruction = instruction_of(entry);
        kept.emplace_back(key, instruction ? instruction : S(""));
    }
    const long n = static_cast<long>(kept.size());
    if (count) *count = n;
    if (n == 0) return 0;
    auto **k = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(sizeof(symbol *) * n)));
    auto **i = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(sizeof(symbol *) * n)));
    for (long j = 0; j < n; ++j) {
        k[j] = kept[j].first;
        i[j] = kept[j].second;
    }
    if (outkeys)
        *outkeys = k;
    else
        sysmem_freeptr(k);
    if (outinstructions)
        *outinstructions = i;
    else
        sysmem_freeptr(i);
    return n;
}

}  // extern "C"
