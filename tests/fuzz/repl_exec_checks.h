// What must hold when the command line's dispatcher executes an arbitrary
// line: against recording objects bound to words, a named box of a patcher
// and a registered "repl" target, it returns (no redirect chain exhausts the
// stack, nothing is freed), and a line whose first word is the registered
// target reaches that target exactly once, with the line as it was typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "message_recorder.h"
#include "qor/qor.h"

namespace qor::fuzz {

struct repl_fixture {
    std::vector<std::string> log;
    std::vector<std::string> repl_lines;
    std::vector<void *> ours;  // the objects bound to words here
    object *patcher = nullptr;
    object *dispatcher = nullptr;
};

// Whether some word of the line is bound to an object of the program (the
// application's receiver "qor", which would quit, say): such lines are left
// alone, the fuzzing is about the dispatcher.
inline bool reaches_program_objects(const repl_fixture &f, long ac, atom *av) {
    for (long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) != ATOM_SYM) continue;
        void *bound = atom_getsym(av + i)->binding;
        const auto a = reinterpret_cast<std::uintptr_t>(bound);
        if (!bound || a < 0x10000 || a % alignof(void *) || object_isnogood(bound)) continue;
        bool mine = false;
        for (void *o : f.ours) mine = mine || o == bound;
        if (!mine) return true;
    }
    return false;
}

struct repl_fuzz_target {
    object ob;
    repl_fixture *fixture;
};

inline void repl_fuzz_target_repl(repl_fuzz_target *x, symbol *, object *, object *, object *, const char *text,
                                  long argc, atom *, object *, symbol *, object *) {
    if (argc > 0) x->fixture->repl_lines.push_back(text ? text : "(null)");
}

inline repl_fixture &repl_fixture_get() {
    static repl_fixture *f = [] {
        auto *fx = new repl_fixture;
        symbol *nobox = gensym("nobox");
        qorclass *c = class_new("repl_fuzz_target", nullptr, nullptr, sizeof(repl_fuzz_target), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(repl_fuzz_target_repl)), "repl",
                        ARG_DIRECT, 0);
        class_register(nobox, c);
        auto *target = static_cast<repl_fuzz_target *>(object_alloc(c));
        target->fixture = fx;
        auto *table = static_cast<t_hashtab *>(gensym("##repler_globaltargets##")->binding);
        if (table) hashtab_store(table, gensym("fz"), &target->ob);
        for (const char *word : {"a", "b", "foo", "<p>"}) {
            auto *r = static_cast<test::message_recorder *>(object_alloc(test::message_recorder_class()));
            r->log = &fx->log;
            r->tag = nullptr;
            gensym(word)->binding = r;
            fx->ours.push_back(r);
        }
        fx->patcher = static_cast<object *>(object_new_typed(nobox, gensym("jpatcher"), 0, nullptr));
        if (fx->patcher) newobject_sprintf(fx->patcher, "@qorclass newobj @text \"send osc\" @varname osc");
        fx->dispatcher = static_cast<object *>(gensym("##genericrepl##")->binding);
        return fx;
    }();
    return *f;
}

inline std::string repl_exec_check(const std::uint8_t *data, std::size_t size) {
    repl_fixture &f = repl_fixture_get();
    if (!f.dispatcher) return "no dispatcher";
    const std::string line(reinterpret_cast<const char *>(data), size);
    const std::string text(line.c_str());  // up to the first zero, as the box hands it over
    f.log.clear();
    f.repl_lines.clear();
    long ac = 0;
    atom *av = nullptr;
    if (atom_setparse(&ac, &av, text.c_str()) != 0 || !av) ac = 0;
    if (reaches_program_objects(f, ac, av)) {
        if (av) sysmem_freeptr(av);
        return {};
    }
    // A line whose first atom is the word fz, or a word "fz.<something>", goes to the repl target.
    bool to_target = false;
    if (ac > 0 && atom_gettype(av) == ATOM_SYM) {
        const char *w = atom_getsym(av)->name;
        to_target = std::strcmp(w, "fz") == 0 || std::strncmp(w, "fz.", 3) == 0;
    }
    if (av) sysmem_freeptr(av);
    object_method(f.dispatcher, gensym("exec"), f.patcher, nullptr, text.c_str(), nullptr, nullptr, nullptr);
    if (to_target && (f.repl_lines.size() != 1 || f.repl_lines[0] != text))
        return "a line for the repl target reached it " + std::to_string(f.repl_lines.size()) + " times";
    if (f.log.size() > 1) return "one line sent " + std::to_string(f.log.size()) + " messages";
    return {};
}

}  // namespace qor::fuzz
