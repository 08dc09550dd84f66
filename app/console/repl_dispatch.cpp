// The command line's dispatcher: see repl_dispatch.h.
//
// A line is parsed into atoms; its first word finds the target, the rest is
// the message. "<" after the target word executes the rest of the line as a
// new line whose value comes back to this target; every such redirect nests
// one execution, so a line may nest at most kMostReplRedirects of them.
#include "app/console/repl_dispatch.h"

#include <cstring>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

namespace qor::app {

namespace {

using qor::kernel::as_method;
using qor::kernel::could_be_object;

struct t_genericrepl {
    object ob;
};

qorclass *g_class = nullptr;
t_hashtab *g_globaltargets = nullptr;
// The dispatcher lives as long as the program; found by its name, held here
// too (volatile: a holder that is never read would be optimised away, and the
// leak checker does not look through the symbol table's blocks).
t_genericrepl *volatile g_dispatcher = nullptr;

// The executions of lines nested on this thread through redirects.
thread_local int t_depth = 0;

struct parsed_line {
    long argc = 0;
    atom *argv = nullptr;
    explicit parsed_line(const char *text) {
        if (text && atom_setparse(&argc, &argv, text) != 0) argc = 0;
        if (!argv) argc = 0;
    }
    ~parsed_line() {
        if (argv) sysmem_freeptr(argv);
    }
    parsed_line(const parsed_line &) = delete;
    parsed_line &operator=(const parsed_line &) = delete;
};

// A bound value that is a live object; a function or other data bound to a
// name is not a target.
object *object_or_null(void *p) { return could_be_object(p) ? static_cast<object *>(p) : nullptr; }

object *table_lookup(t_hashtab *table, symbol *key) {
    object *found = nullptr;
    if (table && key && hashtab_lookup(table, key, &found) == 0) return object_or_null(found);
    return nullptr;
}

// The part of a word before its first ".", or the word.
symbol *head_of(symbol *word) {
    const char *dot = std::strchr(word->name, '.');
    return dot ? gensym(std::string(word->name, dot).c_str()) : word;
}

object *find_target(symbol *word, object *box) {
    object *target = nullptr;
    if (box) {
        object_method(box, S("target"), word, &target);
        return object_or_null(target);
    }
    t_hashtab *global = repl_globaltargets();
    symbol *head = head_of(word);
    if (head != word) target = table_lookup(global, head);
    if (!target) target = table_lookup(global, word);
    return target;
}

// "::NAME" or "::NAME::ATTR" in the patcher: the object of the box named
// NAME's head, or of NAME itself when there is one.
object *resolve_path(object *patcher, symbol *word, symbol **attr) {
    std::string rest = word->name + 2;
    std::string name = rest;
    if (auto at = rest.find("::"); at != std::string::npos) {
        name = rest.substr(0, at);
        *attr = gensym(rest.substr(at + 2).c_str());
    }
    object *found = nullptr;
    std::string head = name.substr(0, name.find('.'));
    if (t_jbox *b = jpatcher_getnamedbox(patcher, gensym(head.c_str()))) found = jbox_get_object(&b->b_ob);
    if (head != name)
        if (t_jbox *b = jpatcher_getnamedbox(patcher, gensym(name.c_str()))) found = jbox_get_object(&b->b_ob);
    return object_or_null(found);
}

// "float" for one float, "int" for one other atom, "list" for more.
symbol *selector_of_values(long argc, atom *argv) {
    if (argc == 1) return atom_gettype(argv) == ATOM_FLOAT ? S("float") : S("int");
    return S("list");
}

void execute(object *dispatcher, object *patcher, object *box, const char *text, object *receiver, symbol *selector,
             object *extra);

// Sends the atoms after the target word; text is the whole line.
void send_to_target(object *dispatcher, object *patcher, object *box, object *target, symbol *word, long argc,
                    atom *argv, symbol *attr, object *receiver, const char *text) {
    if (argc == 0 && !receiver) return;
    if (argc > 0 && atom_gettype(argv) == ATOM_SYM && atom_getsym(argv) == S("<") && text) {
        // The first "<" after the target word (which may hold one itself).
        const char *after = std::strstr(text, word->name);
        after = after ? after + std::strlen(word->name) : text;
        const char *redirect = std::strchr(after, '<');
        if (!redirect) return;
        execute(dispatcher, patcher, box, redirect + 1, target, attr, nullptr);
        return;
    }
    const bool single_symbol = argc == 1 && atom_gettype(argv) == ATOM_SYM;
    if (argc > 0) {
        symbol *sel = nullptr;
        long n = argc;
        atom *rest = argv;
        if (atom_gettype(argv) == ATOM_SYM) {
            sel = atom_getsym(argv);
            ++rest;
            --n;
        } else if (attr) {
            sel = attr;
        } else {
            sel = selector_of_values(argc, argv);
        }
        if (!receiver || (!single_symbol && !attr)) {
            repl_send(target, sel, n, rest);
            return;
        }
    }
    // The query: the value of the attribute named, or of "getvalueof".
    symbol *name = attr ? attr : single_symbol ? atom_getsym(argv) : nullptr;
    long ac = 0;
    atom *av = nullptr;
    bool have = false;
    if (name && object_attr_usercanget(target, name))
        have = object_attr_getvalueof(target, name, &ac, &av) == 0 && av;
    if (!have && argc == 0 && zgetfn(target, S("getvalueof"))) {
        ac = 0;
        av = nullptr;
        have = object_getvalueof(target, &ac, &av) == 0 && av;
    }
    if (!have) {
        if (av) sysmem_freeptr(av);
        return;
    }
    symbol *sel = nullptr;
    long n = ac;
    atom *values = av;
    if (ac > 0 && atom_gettype(av) == ATOM_SYM) {
        sel = atom_getsym(av);
        ++values;
        --n;
    } else {
        sel = attr ? attr : selector_of_values(ac, av);
    }
    repl_send(receiver, sel, n, values);
    sysmem_freeptr(av);
}

void execute(object *dispatcher, object *patcher, object *box, const char *text, object *receiver, symbol *selector,
             object *extra) {
    if (t_depth >= kMostReplRedirects) {
        object_error(nullptr, "command line: more than %d redirections in one line", kMostReplRedirects);
        return;
    }
    parsed_line line(text);
    if (line.argc == 0 || atom_gettype(line.argv) != ATOM_SYM) return;
    symbol *word = atom_getsym(line.argv);
    if (!word || !word->name) return;
    symbol *attr = nullptr;
    object *target = find_target(word, box);
    if (!target && patcher && std::strncmp(word->name, "::", 2) == 0) target = resolve_path(patcher, word, &attr);
    if (!target) target = object_or_null(word->binding);
    if (!target) return;
    ++t_depth;
    if (auto repl = reinterpret_cast<repl_method>(object_method_direct_getmethod(target, S("repl")));
        repl && zgetfn(target, S("repl"))) {
        repl(object_method_direct_getobject(target, S("repl")), word, patcher, box, dispatcher, text, line.argc,
             line.argv, receiver, selector, extra);
    } else {
        send_to_target(dispatcher, patcher, box, target, word, line.argc - 1, line.argv + 1, attr, receiver, text);
    }
    --t_depth;
}

void genericrepl_exec(t_genericrepl *x, object *patcher, object *box, const char *text, object *receiver,
                      symbol *selector, object *extra) {
    execute(&x->ob, object_or_null(patcher), object_or_null(box), text, object_or_null(receiver), selector,
            object_or_null(extra));
}

void genericrepl_sendtextresulttoreceiver(t_genericrepl *, object *, object *, const char *text, object *receiver,
                                          symbol *selector, object *) {
    if (!object_or_null(receiver) || !text) return;
    parsed_line line(text);
    if (line.argc == 0) return;
    long n = line.argc;
    atom *values = line.argv;
    symbol *sel = selector;
    if (atom_gettype(values) == ATOM_SYM) {
        sel = atom_getsym(values);
        ++values;
        --n;
    } else if (!sel) {
        sel = selector_of_values(n, values);
    }
    repl_send(receiver, sel, n, values);
}

}  // namespace

bool repl_send(object *to, symbol *selector, long argc, atom *argv) {
    if (argc > kMostReplAtoms) {
        object_error(nullptr, "command line: a message holds at most %ld atoms, not %ld: nothing was sent",
                     kMostReplAtoms, argc);
        return false;
    }
    typedmess(to, selector, static_cast<short>(argc < 0 ? 0 : argc), argv);
    return true;
}

t_hashtab *repl_globaltargets() {
    if (!g_globaltargets) {
        symbol *name = S("##repler_globaltargets##");
        // Bound already by whoever made it first in this process.
        if (auto *bound = static_cast<object *>(name->binding); could_be_object(bound))
            g_globaltargets = reinterpret_cast<t_hashtab *>(bound);
        else {
            g_globaltargets = hashtab_new(0);
            hashtab_flags(g_globaltargets, OWNFLAG_KEEP);
            name->binding = g_globaltargets;
        }
    }
    return g_globaltargets;
}

}  // namespace qor::app

using namespace qor::app;

extern "C" void genericrepl_initclass(void) {
    if (g_class) return;
    qorclass *c = class_new("genericrepl", nullptr, nullptr, sizeof(t_genericrepl), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(genericrepl_exec), "exec", ARG_DIRECT, 0);
    class_addmethod(c, as_method(genericrepl_sendtextresulttoreceiver), "sendtextresulttoreceiver", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    g_class = c;
    repl_globaltargets();
    if (auto *x = static_cast<t_genericrepl *>(object_alloc(c))) {
        g_dispatcher = x;
        S("##genericrepl##")->binding = x;
    }
}
