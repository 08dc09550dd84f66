// Message evaluation: a list of atoms, or the stored atoms of a binbuf, split
// at semicolons and commas and sent message by message.
//
// One walk serves both sources. The first atom after a semicolon names the
// receiver; placeholders take their values from the argument vector (entry 0
// the instance entry, "$1".. the arguments); each assembled message goes
// through typed dispatch. An error skips only the message that caused it.
// The walk allocates nothing: messages are assembled in the caller's stack
// of atoms, and the selectors it needs are interned once.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "kernel/foundation/premade_symbols.h"
#include "kernel/messaging/binbuf.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_attr.h"
#include "qor/qor_binbuf.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_memory.h"
#include "qor/qor_symbols.h"

namespace qor::kernel {
namespace {

// The next instance number, for "#0" of each evaluated buffer.
std::atomic<t_atom_long> g_instance{1000};

symbol *sym_dollarzero() {
    static symbol *const s = gensym("dollarzero");
    return s;
}

// The object a symbol is bound to, when the binding is an object.
inline object *bound_object(const symbol *s) {
    // A binding need not be an object, so it is tested before the cast.
    return s && is_object(s->binding) ? static_cast<object *>(s->binding) : nullptr;
}

// The "dollarzero" attribute of the patcher being loaded; 0 without one.
t_atom_long dollarzero() {
    object *patcher = bound_object(syms().pound_P);
    return patcher ? object_attr_getlong(patcher, sym_dollarzero()) : 0;
}

// Either kind ends a message. In a stored binbuf separators also have a type byte but no value,
// which the binbuf reader relies on to keep its two positions in step.
inline bool is_separator(short type) { return type == ATOM_SEMI || type == ATOM_COMMA; }

inline void set_sym(atom &a, symbol *s) {
    a.type = ATOM_SYM;
    a.value.w_sym = s;
}

// Gives 3 as the symbol "$3", used in error texts and as what remains in a message when the
// argument is missing.
symbol *dollar_number_symbol(t_atom_long n) {
    char text[32];
    std::snprintf(text, sizeof text, "$%ld", static_cast<long>(n));
    return gensym(text);
}

const char *sym_text(const symbol *s) { return s && s->name ? s->name : ""; }

// The atoms of a list.
struct list_source {
    // Known at compile time, this picks the list or the binbuf rules in substitute.
    static constexpr bool is_list = true;
    const atom *atoms;
    long n;
    long i = 0;
    bool at_end() const { return i >= n; }
    // There is no bounds check here or in take and skip: the caller must have seen at_end answer
    // false first.
    short peek() const { return atoms[i].type; }
    void take(atom &a) { a = atoms[i++]; }
    void skip() { ++i; }
};

// The stored atoms of a binbuf, read through its handle at every step (a
// message may change the binbuf it came from).
struct binbuf_source {
    static constexpr bool is_list = false;
    t_binbuf *b;
    // Types and values lie in separate runs, so two positions are kept: tp moves by 1 for every
    // atom, vp by 8 only for atoms that have a value. After a long and a comma, tp is 2 and vp is
    // 8.
    long tp = 0;  // type position
    long vp = 0;  // value position
    const unsigned char *bytes() const { return reinterpret_cast<const unsigned char *>(*b->b_data); }
    bool at_end() const {
        if (!b->b_data || tp >= b->b_count) return true;
        // Ends the walk at a value that would run past the used bytes: with b_valoffset 16 and vp
        // 8, b_used must be at least 32. Separators are exempt because they read no value.
        return !is_separator(peek()) && b->b_valoffset + vp + 8 > b->b_used;
    }
    short peek() const { return static_cast<signed char>(bytes()[tp]); }
    void take(atom &a) {
        a.type = peek();
        ++tp;
        if (is_separator(a.type)) {
            a.value.w_long = 0;
            return;
        }
        // The eight bytes are copied as they are, whatever the type, and memcpy needs no alignment
        // of the source.
        std::memcpy(&a.value, bytes() + b->b_valoffset + vp, sizeof a.value);
        vp += 8;
    }
    void skip() {
        // The type has to be looked at before tp moves on, or the next atom would decide whether a
        // value is passed over.
        if (!is_separator(peek())) vp += 8;
        ++tp;
    }
};

// Step 5: passes over the rest of a message.
template <class Source>
void skip_message(Source &src) {
    while (!src.at_end() && !is_separator(src.peek())) src.skip();
}

// The vector's count includes entry 0, while getdollsym wants the highest usable index: 10 entries
// give 9. With 0 or 1 entries the answer is 0, for which getdollsym accepts only a symbol
// beginning with 0.
inline long dollsym_count(long argc) { return argc > 0 ? argc - 1 : 0; }

// Step 2: the receiver named by the atom a; null after an error.
template <bool IsList>
object *find_receiver(const atom &a, long argc, const atom *argv) {
    switch (a.type) {
        case ATOM_SYM: {
            object *r = bound_object(a.value.w_sym);
            if (!r) object_error(nullptr, "%s: no such object", sym_text(a.value.w_sym));
            return r;
        }
        case ATOM_DOLLAR: {
            const t_atom_long n = a.value.w_long;
            // With argc 3 the usable numbers are 1 and 2. $0 cannot name a receiver, since entry 0
            // is the instance entry.
            if (n < 1 || n >= argc || !argv) {
                object_error(nullptr, "%s: argument out of range", dollar_number_symbol(n)->name);
                return nullptr;
            }
            const atom &entry = argv[n];
            if (entry.type != ATOM_SYM) {
                object_error(nullptr, "%s: not a symbol", atom_string(&entry));
                return nullptr;
            }
            object *r = bound_object(entry.value.w_sym);
            if (!r) object_error(nullptr, "%s: no such object", sym_text(entry.value.w_sym));
            return r;
        }
        case ATOM_DOLLSYM: {
            // The symbol is stored without its dollar sign: "1-out" with "left" as argument 1
            // becomes "left-out", and the object bound to that name is the receiver.
            symbol *s = getdollsym(a.value.w_sym, dollsym_count(argc), const_cast<atom *>(argv));
            if (!s) {
                object_error(nullptr, "$%s: argument out of range", sym_text(a.value.w_sym));
                return nullptr;
            }
            object *r = bound_object(s);
            if (!r) object_error(nullptr, "%s: no such object", s->name);
            return r;
        }
        default: object_error(nullptr, "%s: not a symbol", atom_string(&a)); return nullptr;
    }
}

// Step 3: the atom as it goes into the message; false (after an error) when
// the message cannot be sent.
template <bool IsList>
bool substitute(atom &a, long argc, const atom *argv) {
    switch (a.type) {
        case ATOM_LONG:
        case ATOM_FLOAT: return true;
        case ATOM_SYM:
            if constexpr (IsList) {
                const char *t = a.value.w_sym ? a.value.w_sym->name : nullptr;
                // In a list, a symbol starting with #i or #f and a digit from 1 to 9 is replaced
                // by zero: #i2 becomes the integer 0, #f2 the float 0. The tests run left to
                // right, so a short name stops at its terminating null.
                if (t && t[0] == '#' && (t[1] == 'i' || t[1] == 'f') && t[2] >= '1' && t[2] <= '9') {
                    if (t[1] == 'i') {
                        a.type = ATOM_LONG;
                        a.value.w_long = 0;
                    } else {
                        a.type = ATOM_FLOAT;
                        a.value.w_float = 0;
                    }
                }
            }
            return true;
        case ATOM_DOLLAR: {
            const t_atom_long n = a.value.w_long;
            // In a list $0 is the dollarzero number of the patcher being loaded. In a binbuf it
            // fails both tests and is reported as out of range, like a number past the last
            // argument.
            if (IsList && n == 0) {
                a.type = ATOM_LONG;
                a.value.w_long = dollarzero();
            } else if (n >= 1 && n < argc && argv) {
                // The argument replaces the whole atom, type included, and is not itself searched
                // for placeholders.
                a = argv[n];
            } else {
                if (IsList)
                    object_error(nullptr, "\"$\" variable out of range (%ld)", static_cast<long>(n));
                else
                    object_error(nullptr, "\"$\" variable out of range");
                // An unfilled placeholder does not stop the message: after the error, $5 goes out
                // as the symbol "$5". Only an atom type that no case covers makes substitute
                // answer false.
                set_sym(a, dollar_number_symbol(n));
            }
            return true;
        }
        case ATOM_DOLLSYM: {
            if (symbol *s = getdollsym(a.value.w_sym, dollsym_count(argc), const_cast<atom *>(argv))) {
                set_sym(a, s);
            } else {
                object_error(nullptr, IsList ? "\"$\" symbol variable out of range" : "\"$\" variable out of range");
                set_sym(a, a.value.w_sym);
            }
            return true;
        }
        default:
            if (IsList)
                object_error(nullptr, "bad argument (%d)", a.type);
            else
                object_error(nullptr, "%s: bad argument", atom_string(&a));
            return false;
    }
}

// Step 4: sends the n assembled atoms to r; the new result. The observer
// hears the answers of the object maker.
object *send(object *r, atom *stack, long n, object *result, const made_observer *observer) {
    // The first atom decides the selector: 5 alone is sent as int, 5 6 as list with both atoms,
    // and foo 5 6 as foo with the last two. The caller guarantees at least one atom.
    symbol *selector;
    atom *args = stack;
    long count = n;
    switch (stack[0].type) {
        case ATOM_LONG: selector = n == 1 ? ps_int : ps_list; break;
        case ATOM_FLOAT: selector = n == 1 ? ps_float : ps_list; break;
        case ATOM_SYM:
            selector = stack[0].value.w_sym;
            args = stack + 1;
            count = n - 1;
            if (selector) break;
            [[fallthrough]];
        // A malformed message leaves the earlier result standing, whereas a vanished receiver or
        // an unknown selector resets it to null.
        default: object_error(nullptr, "badly formed message"); return result;
    }
    if (!is_object(r)) return nullptr;  // freed by an earlier message of the list
    t_messlist *entry = typedmess_lookup_quiet(r, selector, 0);
    if (!entry) {
        object_error(r, "doesn't understand \"%s\"", sym_text(selector));
        return nullptr;
    }
    auto *answer = static_cast<object *>(typedmess_fun(r, entry, selector, count, count ? args : nullptr));
    // Only answers from the object maker are reported, a null one included, so the observer must
    // cope with an object that could not be made.
    if (observer && r == qnew_object()) observer->made(observer->context, answer);
    return answer;
}

template <class Source>
object *run(Source &src, long argc, const atom *argv, object *target, atom *stack, long cap,
            const made_observer *observer) {
    constexpr bool list = Source::is_list;
    // The receiver outlasts commas and is dropped at a semicolon. Without a target, "foo 1, 2; bar
    // 3" sends int 1 and int 2 to foo and int 3 to bar; with one, the first message goes to the
    // target and its first atom is not taken as a name.
    object *receiver = target;
    object *result = nullptr;
    for (;;) {
        while (!src.at_end() && src.peek() == ATOM_COMMA) src.skip();
        if (src.at_end()) return result;
        if (src.peek() == ATOM_SEMI) {
            receiver = nullptr;
            src.skip();
            continue;
        }
        // Naming the receiver uses up one atom and goes round again, so that a name followed
        // directly by a separator sends nothing. If the name fails, the receiver stays null and
        // the first atom after the next separator, comma included, is tried as a name.
        if (!receiver) {
            atom a;
            src.take(a);
            receiver = find_receiver<list>(a, argc, argv);
            if (!receiver) skip_message(src);
            continue;
        }
        long n = 0;
        bool ok = true;
        while (!src.at_end() && !is_separator(src.peek())) {
            atom a;
            src.take(a);
            if (!substitute<list>(a, argc, argv)) {
                ok = false;
                break;
            }
            // A message longer than the caller's stack is dropped whole rather than sent cut
            // short.
            if (n >= cap) {
                object_error(nullptr, "Message stack overflow");
                ok = false;
                break;
            }
            stack[n++] = a;
        }
        if (!ok) {
            // The rest of the faulty message is passed over up to its separator. The receiver is
            // kept, so the next message after a comma still reaches it.
            skip_message(src);
            continue;
        }
        result = send(receiver, stack, n, result, observer);
    }
}

}  // namespace

// The caller supplies the stack, and cap is the longest message, in atoms, that it can hold. The
// result is that of the last message sent, or null when none was.
object *evaluate_atoms(long n, const atom *atoms, long argc, const atom *argv, object *target, atom *stack,
                       long cap) {
    if (n <= 0 || !atoms) return nullptr;
    list_source src{atoms, n};
    return run(src, argc, argv, target, stack, cap, nullptr);
}

object *evaluate_binbuf(t_binbuf *b, long argc, const atom *argv, object *target, atom *stack, long cap,
                        const made_observer *observer) {
    if (!binbuf_valid(b)) return nullptr;
    binbuf_source src{b};
    return run(src, argc, argv, target, stack, cap, observer);
}

}  // namespace qor::kernel

using namespace qor::kernel;

namespace {

// One instance entry and nine arguments, $1 to $9.
constexpr long kVector = 10;     // entries of a padded argument vector
constexpr long kStack = 4096;    // atoms of the usual evaluation stack
// Up to this many atoms the stack lives in the function's own frame; longer ones are allocated.
constexpr long kFrameStack = 256;

object *eval_with_stack(t_binbuf *b, long argc, const atom *argv, object *target, long stacksize) {
    if (stacksize <= kFrameStack) {
        atom stack[kFrameStack];
        // The cap is the size asked for, not the size of the array, so a message is limited alike
        // whichever way the stack was obtained.
        return evaluate_binbuf(b, argc, argv, target, stack, stacksize);
    }
    atom *stack = reinterpret_cast<atom *>(sysmem_newptr(stacksize * static_cast<long>(sizeof(atom))));
    if (!stack) return nullptr;
    object *r = evaluate_binbuf(b, argc, argv, target, stack, stacksize);
    // Freed only after the walk, because receivers are handed pointers into this stack as their
    // arguments.
    sysmem_freeptr(stack);
    return r;
}

object *eval_4096(t_binbuf *b, long argc, const atom *argv, object *target,
                  const made_observer *observer = nullptr) {
    // A message that evaluates another buffer puts a further 4096 atoms on the thread's stack, so
    // deep nesting is costly here.
    atom stack[kStack];
    return evaluate_binbuf(b, argc, argv, target, stack, kStack, observer);
}

// The table maker of the table objects: no table is made from a handle, which
// stays the caller's.
object *table_from_handle(long **h, long) {
    sysmem_freehandle(reinterpret_cast<t_handle>(h));
    return nullptr;
}

// The padded vector has ten entries whatever was given, so $1 to $9 are in range and a missing
// argument reads as 0 instead of raising an error.
object *eval_padded(t_binbuf *b, short argc, atom *argv, object *target, const made_observer *observer) {
    atom vector[kVector];
    short n = 0;
    argpad(argc, argv, &n, vector);
    return eval_4096(b, n, vector, target, observer);
}

object *loadeval(t_binbuf *b, short argc, atom *argv, object *target, const made_observer *observer) {
    long **h = nullptr;
    long n = 0;
    // When binbuf_gethandle answers 0, nothing is evaluated and the result is null.
    if (binbuf_gethandle(b, &h, &n, gensym("table")) == 0) return table_from_handle(h, n);
    // The caller's vector is used as it is, with entry 0 included: argc 3 gives $1 and $2, and $3
    // is an error.
    object *made = eval_4096(b, argv ? argc : 0, argv, target, observer);
    // The last message may have answered with something other than a new object, so the result
    // counts only if it is the newest object. It is compared by address and not read.
    return made && made == newest_object() ? made : nullptr;
}

}  // namespace

namespace qor::kernel {

object *binbuf_eval_observed(t_binbuf *b, short argc, atom *argv, object *target, const made_observer &observer) {
    return eval_padded(b, argc, argv, target, &observer);
}

object *binbuf_loadeval_observed(t_binbuf *b, short argc, atom *argv, object *target,
                                 const made_observer &observer) {
    return loadeval(b, argc, argv, target, &observer);
}

}  // namespace qor::kernel

extern "C" {

// Replaces the leading digit of a symbol by the text of that entry of argv: "2-gain" with 7 in
// entry 2 gives "7-gain". One digit is read, so "12x" is entry 1 followed by "2x". argv is indexed
// directly, so it must hold count + 1 entries.
symbol *getdollsym(symbol *s, long count, atom *argv) {
    if (!s || !s->name) return nullptr;
    const char d = s->name[0];
    char text[1024];
    if (count != 0) {
        if (d < '0' || d - '0' > count || !argv) return nullptr;
        snprintf_zero(text, sizeof text, "%s%s", atom_string(&argv[d - '0']), s->name + 1);
    } else {
        // Without arguments only a leading 0 can be filled, from the patcher's dollarzero
        // attribute. An empty name is refused in both branches, as its first character is the
        // terminating null.
        if (d != '0') return nullptr;
        snprintf_zero(text, sizeof text, "%ld%s", static_cast<long>(dollarzero()), s->name + 1);
    }
    return gensym(text);
}

// The output must have room for ten entries.
void argpad(short argc, atom *argv, short *count, atom *out) {
    if (!out) return;
    out[0].type = ATOM_LONG;
    // Every call uses up an instance number, starting at 1000. Relaxed order is enough because the
    // numbers only have to differ.
    out[0].value.w_long = g_instance.fetch_add(1, std::memory_order_relaxed);
    // Nine arguments fit behind entry 0: of twelve given, the first nine are kept. Each moves up
    // by one, so argv[0] becomes $1.
    const long given = argv && argc > 0 ? (argc < kVector - 1 ? argc : kVector - 1) : 0;
    for (long i = 1; i < kVector; ++i) {
        if (i <= given) {
            out[i] = argv[i - 1];
        } else {
            out[i].type = ATOM_LONG;
            out[i].value.w_long = 0;
        }
    }
    if (count) *count = static_cast<short>(kVector);
}

object *binbuf_eval(t_binbuf *b, short argc, atom *argv, object *target) {
    return eval_padded(b, argc, argv, target, nullptr);
}

object *binbuf_eval_dynamic(t_binbuf *b, short argc, atom *argv, object *target, long stacksize) {
    atom vector[kVector];
    short n = 0;
    argpad(argc, argv, &n, vector);
    // The default is measured in bytes but used as a count of atoms. A stored value takes 8 bytes
    // and a placeholder is replaced by one atom, so no message can outgrow it: b_used 300 gives
    // room for 320 atoms, which is past kFrameStack and so allocated.
    if (stacksize <= 0) stacksize = (binbuf_valid(b) ? b->b_used : 0) + 20;
    return eval_with_stack(b, n, vector, target, stacksize);
}

object *binbuf_make(t_binbuf *b, short argc, atom *argv, object *target) {
    // No padding here: the caller's entry 0 stays entry 0, and a placeholder beyond argc is
    // reported.
    return eval_4096(b, argv ? argc : 0, argv, target);
}

object *binbuf_loadeval(t_binbuf *b, short argc, atom *argv, object *target) {
    return loadeval(b, argc, argv, target, nullptr);
}

object *aeval(long n, atom *atoms, long argc, atom *argv, object *target) {
    if (n <= 0 || !atoms) return nullptr;
    // A message is never longer than the list.
    if (n <= kFrameStack) {
        atom stack[kFrameStack];
        // With n as the cap the overflow error cannot occur, since substitution puts in one atom
        // for each one taken.
        return evaluate_atoms(n, atoms, argc, argv, target, stack, n);
    }
    atom *stack = reinterpret_cast<atom *>(sysmem_newptr(n * static_cast<long>(sizeof(atom))));
    if (!stack) return nullptr;
    object *r = evaluate_atoms(n, atoms, argc, argv, target, stack, n);
    sysmem_freeptr(stack);
    return r;
}

// Unlike aeval, this takes a vector without an instance entry: the arguments are moved up by one
// so that argv[0] is $1. Beyond 19 they are ignored, so $20 is out of range even when 25 are
// given.
object *atombuf_eval(t_atombuf *b, long argc, atom *argv, object *target) {
    if (!b) return nullptr;
    if (argc <= 0 || !argv) return aeval(b->a_argc, b->a_argv, 0, argv, target);
    constexpr long kMaxArgs = 19;
    if (argc > kMaxArgs) argc = kMaxArgs;
    atom vector[kMaxArgs + 1];
    vector[0].type = ATOM_LONG;
    // A lone $0 does not read this entry, as substitute asks dollarzero() in a list; a 0 that
    // leads a dollar symbol does, and becomes "0".
    vector[0].value.w_long = 0;
    std::memcpy(vector + 1, argv, static_cast<size_t>(argc) * sizeof(atom));
    return aeval(b->a_argc, b->a_argv, argc + 1, vector, target);
}

}  // extern "C"
