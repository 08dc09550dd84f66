// "comment": a text label. Its text lives in its text field (so it is edited
// like any box text and saved as "text"); it may fill its background with
// "bgcolor". "set" replaces the text; "setwithtruncation" shows a text cut to
// a width with a suffix after it (a label that opens a menu shows "  ▾").
#include <cstddef>
#include <string>
#include <vector>

#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

symbol *S(const char *s) { return gensym(s); }

struct t_comment {
    t_jbox box;
    t_jrgba bgcolor;
    t_dictionary *kept;
};

qorclass *g_comment_class = nullptr;
constexpr long kCommentFlags = JBOX_TEXTFIELD | JBOX_FONTATTR | JBOX_COLOR | JBOX_TEXTJUSTIFICATIONATTR;

// A comment of an old text patcher comes with its dictionary followed by the
// line's atoms: ["twobytecomment"] x y width [font numbers] text. Its place
// and its text go into the dictionary, so that nothing of the line is lost.
void take_legacy_atoms(t_dictionary *d, long argc, atom *argv) {
    long i = 0;
    if (i < argc && atom_gettype(argv + i) == ATOM_SYM && atom_getsym(argv + i) == S("twobytecomment")) ++i;
    auto number = [&](long k) { return k < argc && (atom_gettype(argv + k) == ATOM_LONG || atom_gettype(argv + k) == ATOM_FLOAT); };
    double place[3] = {0, 0, 100};
    for (int k = 0; k < 3 && number(i); ++k) place[k] = atom_getfloat(argv + i++);
    while (number(i)) ++i;  // the font's numbers
    if (i > 0) {
        atom r[4];
        atom_setfloat(r, place[0]);
        atom_setfloat(r + 1, place[1]);
        atom_setfloat(r + 2, place[2] > 0 ? place[2] : 100);
        atom_setfloat(r + 3, 20);
        dictionary_deleteentry(d, S("patching_rect"));
        dictionary_appendatoms(d, S("patching_rect"), 4, r);
    }
    if (i < argc && !dictionary_hasentry(d, S("text"))) {
        char *text = nullptr;
        long size = 0;
        atom_gettext(argc - i, argv + i, &size, &text, 0);
        dictionary_appendstring(d, S("text"), text ? text : "");
        if (text) sysmem_freeptr(text);
    }
}

// The box's dictionary from the atoms of an old text patcher's line.
void comment_stdargs(t_dictionary *d, symbol *, long argc, atom *argv) {
    if (d && argc > 0 && argv) take_legacy_atoms(d, argc, argv);
}

void *comment_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_comment_class) return nullptr;
    if (argc > 1) {
        take_legacy_atoms(d, argc - 1, argv + 1);
        argc = 1;
    }
    auto *x = static_cast<t_comment *>(object_alloc(g_comment_class));
    if (!x) return nullptr;
    x->bgcolor = t_jrgba{0, 0, 0, 0};
    if (!kept_box_start(&x->box, &x->kept, JBOX_NODRAWBOX | kCommentFlags, argc, argv, d)) return nullptr;
    // Edited in an unlocked patcher as an object box is (through the
    // patcher's edit controller); a click in a locked view does not edit it.
    if (object *tf = jbox_get_textfield(&x->box)) {
        object_attr_setchar(tf, S("editwhenunlocked"), 1);
        textfield_set_editonclick(tf, 0);
    }
    return x;
}

void comment_free(t_comment *x) { kept_box_free(&x->box, x->kept); }

void comment_paint(t_comment *x, object *view) {
    if (x->bgcolor.alpha <= 0) return;
    t_rect r{};
    interface_box_paint_start(&x->box, view, &x->bgcolor, &r);
}

void show_text(t_comment *x, const char *text) {
    if (object *tf = jbox_get_textfield(&x->box)) textfield_settext(tf, text ? text : "");
    jbox_redraw(&x->box);
}

void comment_set(t_comment *x, symbol *, long argc, atom *argv) {
    if (argc == 1 && argv && atom_gettype(argv) == ATOM_SYM) {
        show_text(x, atom_getsym(argv)->name);
        return;
    }
    char *text = nullptr;
    long size = 0;
    if (argc > 0 && argv) atom_gettext(argc, argv, &size, &text, 0);
    show_text(x, text ? text : "");
    if (text) sysmem_freeptr(text);
}

t_jfont *box_font(t_comment *x) {
    const long face = x->box.b_fontface;
    symbol *name = x->box.b_fontname && x->box.b_fontname->name[0] ? x->box.b_fontname : S("Arial");
    return jfont_create(name->name, (face & 2) ? 1 : 0, (face & 1) ? 1 : 0, x->box.b_fontsize > 0 ? x->box.b_fontsize : 12);
}

// The longest start of the text (whole UTF-8 characters) no wider than width.
std::string cut_to_width(t_jfont *font, const std::string &text, double width) {
    auto wide = [&](const std::string &s) {
        double w = 0, h = 0;
        jfont_text_measure(font, s.c_str(), &w, &h);
        return w;
    };
    if (!font || wide(text) <= width) return text;
    // Character starts, then a binary search over them.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    size_t lo = 0, hi = starts.size() - 1;  // starts[lo] fits, starts[hi] does not
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (wide(text.substr(0, starts[mid])) <= width)
            lo = mid;
        else
            hi = mid;
    }
    return text.substr(0, starts[lo]);
}

// text, width, optional suffix.
void comment_setwithtruncation(t_comment *x, symbol *, long argc, atom *argv) {
    if (argc < 2 || !argv) return;
    std::string shown;
    if (atom_gettype(argv) == ATOM_SYM) {
        shown = atom_getsym(argv)->name;
    } else {
        char *text = nullptr;
        long size = 0;
        atom_gettext(1, argv, &size, &text, 0);
        shown = text ? text : "";
        if (text) sysmem_freeptr(text);
    }
    const double width = atom_getfloat(argv + 1);
    t_jfont *font = box_font(x);
    shown = cut_to_width(font, shown, width);
    if (font) jfont_destroy(font);
    if (argc > 2 && atom_gettype(argv + 2) == ATOM_SYM) shown += atom_getsym(argv + 2)->name;
    show_text(x, shown.c_str());
}

void comment_jsave(t_comment *x, t_dictionary *d) { kept_entries_append(x->kept, d); }

t_qor_err comment_notify(t_comment *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

// The colour a comment shows is its text's: a colour picked for a selected
// comment (the colour panel, the colour of the selection) is its
// "textcolor", not the box colour it never paints.
t_qor_err get_colorattrname(t_comment *, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc_array(1, ac, av, &alloc) != 0) return -1;
    atom_setsym(*av, S("textcolor"));
    *ac = 1;
    return 0;
}

}  // namespace

const char *comment_shown_text(object *comment) {
    auto *b = reinterpret_cast<t_jbox *>(comment);
    object *tf = b ? jbox_get_textfield(b) : nullptr;
    char *text = nullptr;
    long size = 0;
    if (tf) object_method(tf, S("gettextptr"), &text, &size);
    return text ? text : "";
}

}  // namespace qor::editor

using namespace qor::editor;

extern "C" void comment_initclass(void) {
    if (g_comment_class) return;
    qorclass *c = class_new("comment", as_method(comment_new), as_method(comment_free), sizeof(t_comment), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kCommentFlags);
    class_addmethod(c, as_method(comment_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(comment_set), "set", ARG_ATOMS, 0);
    class_addmethod(c, as_method(comment_setwithtruncation), "setwithtruncation", ARG_ATOMS, 0);
    class_addmethod(c, as_method(comment_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(comment_stdargs), "stdargs", ARG_DIRECT, 0);
    class_addmethod(c, as_method(comment_notify), "notify", ARG_DIRECT, 0);
    interface_box_colour_attr(c, "bgcolor", offsetof(t_comment, bgcolor), "Background Color");
    class_addattr(c, attribute_new("colorattrname", S("symbol"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER | ATTR_GET_OPAQUE_USER,
                                   as_method(get_colorattrname), nullptr));
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 100. 20.");
    class_register(S("box"), c);
    g_comment_class = c;
}
