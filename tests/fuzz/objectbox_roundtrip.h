// What must hold for any object box: bytes read as a box (the first line as
// typed text, or, when they begin with "{", a box dictionary) made in a
// patcher against a small substitution table, then retyped with the second
// line as one undoable edit, undone and redone. Nothing crashes, the patcher
// holds exactly one box after every step, and undo gives back the box's
// text of before.
#pragma once

#include <cstdint>
#include <string>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::fuzz {

inline void objectbox_declare(const char *selector, const char *text) {
    long ac = 0;
    atom *av = nullptr;
    atom_setparse(&ac, &av, text);
    if (auto *qor = static_cast<object *>(gensym("qor")->binding))
        object_method_typed(qor, gensym(selector), ac, av, nullptr);
    if (av) sysmem_freeptr(av);
}

inline std::string objectbox_text(t_jbox *b) {
    if (!b || !b->b_binbuf) return "";
    long size = 0;
    char *text = nullptr;
    atom_gettext(static_cast<long>(b->b_binbuf->a_argc), b->b_binbuf->a_argv, &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

// The text as saving and making again keep it, without spaces: an empty
// word is dropped, as every box's text is on that road (not the object
// box's own doing). Texts with separators (read from old documents) are not
// compared: a separator comes back as an escaped word, and one beside a
// quoted word joins it.
inline std::string objectbox_kept(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == ',' || text[i + 1] == ';')) continue;
        if (text.compare(i, 2, "\"\"") == 0 && (i == 0 || text[i - 1] == ' ')) {
            ++i;
            continue;
        }
        out += text[i];
    }
    // Spacing around the separators differs too: compare the words alone.
    std::string words;
    for (char c : out)
        if (c != ' ') words += c;
    return words;
}

inline t_jbox *objectbox_only(object *p) {
    return jpatcher_get_count(p) == 1 ? reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(p)) : nullptr;
}

inline std::string objectbox_roundtrip(const std::uint8_t *data, std::size_t size) {
    static const bool declared = [] {
        qor::test::install_patcher_standins();
        objectbox_declare("define", "fz.def pt.pass 0 @arg1 1 @arg2 2 @color 1 1 1 1");
        objectbox_declare("define", "fz.ui fz.nosuchui @arg1 $1");
        objectbox_declare("definesubstitution", "fz.typed pt.pass 9");
        return true;
    }();
    (void)declared;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find('\n');
    const std::string first = input.substr(0, cut), second = cut == std::string::npos ? "" : input.substr(cut + 1);
    object *p = qor::test::make_patcher();
    if (!p) return "no patcher";
    std::string failure;
    t_jbox *b = nullptr;
    if (!first.empty() && first[0] == '{') {
        b = qor::test::make_box_from_json(p, "newobj", first);
        if (!b) {
            object_free(p);
            qor::test::close_orphan_views();
            return "";  // not a box dictionary
        }
    } else {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, gensym("qorclass"), gensym("newobj"));
        dictionary_appendstring(d, gensym("text"), first.c_str());
        dictionary_appendobject_flags(d, gensym("#P"), p, DICTIONARY_FLAG_REFERENCE);
        atom a;
        atom_setobj(&a, d);
        b = static_cast<t_jbox *>(object_new_typed(gensym("box"), gensym("newobj"), 1, &a));
        dictionary_chuckentry(d, gensym("#P"));
        object_free(d);
    }
    if (!b || jpatcher_get_count(p) != 1) failure = "the box was not made alone";
    object *c = jpatcher_get_controller(p);
    if (failure.empty() && c && object_classname(b) == gensym("newobj")) {
        const std::string before = objectbox_text(b);
        atom a;
        atom_setobj(&a, b);
        jpatchercontroller_beginentertext(c, &a);
        jpatchercontroller_entertext(c, &a, 0, second.c_str());
        if (jpatcher_get_count(p) != 1) failure = "retyping left " + std::to_string(jpatcher_get_count(p)) + " boxes";
        if (failure.empty() && jpatchercontroller_canundo(c)) {
            jpatchercontroller_undo(c);
            t_jbox *now = objectbox_only(p);
            if (!now)
                failure = "undo left other than one box";
            else if (object_classname(now) == gensym("newobj") && before.find_first_of(",;") == std::string::npos &&
                     objectbox_kept(objectbox_text(now)) != objectbox_kept(before))
                failure = "undo gave \"" + objectbox_text(now) + "\" for \"" + before + "\"";
            if (failure.empty()) {
                jpatchercontroller_redo(c);
                if (!objectbox_only(p)) failure = "redo left other than one box";
            }
        }
    }
    object_free(p);
    // A typed "p" opened its subpatcher's view, closed with the patcher.
    qor::test::close_orphan_views();
    return failure;
}

}  // namespace qor::fuzz
