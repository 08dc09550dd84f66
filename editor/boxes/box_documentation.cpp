// What every box answers about its documentation ("help", "reference",
// "openquery" and its description), the help and reference entry points by
// class name, and the quick-reference box made above a box's inlet.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/foundation/text_fit.h"
#include "kernel/model/object_model.h"
#include "patcher/documents/localize.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_documentation.h"

namespace qor::editor::box_docs {

symbol *docsym(const char *s) { return gensym(s); }

constexpr std::size_t kNameRoom = 512;
constexpr std::size_t kLongNameRoom = 1024;
constexpr long kFormatRoom = 20;
constexpr std::size_t kMessageRoom = 127;

// room counts a terminating zero, as for a C buffer, so a room of 512 keeps at most 511 bytes. The
// length comes from the UTF-8 helper instead of a plain byte cut.
std::string cut(std::string text, std::size_t room) {
    text.resize(kernel::utf8_cut_length(text.data(), text.size(), room - 1));
    return text;
}

// A text answer of an object's method given a buffer of room bytes.
std::string buffer_answer(object *o, const char *message, std::size_t room) {
    // Zero-filled so that an object which writes nothing yields an empty string. The last byte is
    // zeroed again after the call so that the text ends inside the buffer even if all of it was
    // written.
    std::vector<char> buffer(room, 0);
    object_method(o, docsym(message), buffer.data());
    buffer[room - 1] = 0;
    return buffer.data();
}

// A missing text field, a field without "getptr" and a null answer all give an empty string, so
// callers test for that alone.
std::string box_text(t_jbox *b) {
    object *tf = jbox_get_textfield(b);
    if (!tf || !zgetfn(tf, docsym("getptr"))) return "";
    const char *text = static_cast<const char *>(object_method(tf, docsym("getptr")));
    return text ? text : "";
}

bool class_has(object *o, const char *message) {
    return o && object_class(o) && class_mess(object_class(o), docsym(message)) != nullptr;
}

// Starts from the box's class name and lets one source replace it: the box's "firstname", else the
// object's "helpname", else the first word of the box's text. The first branch whose condition
// holds ends the search, so a source that answers nothing leaves the class name in place.
symbol *description_of(t_jbox *b) {
    std::string name = jbox_getclassname(b) ? jbox_getclassname(b)->name : "";
    char file[kLongNameRoom] = {};
    nametab_filename(file, docsym(name.c_str()));
    object *o = jbox_get_object(&b->b_ob);
    if (nametab_objectcount(file) < 2 && class_has(&b->b_ob, "firstname")) {
        if (auto *s = static_cast<symbol *>(object_method(&b->b_ob, docsym("firstname")))) name = s->name;
    } else if (o && o != &b->b_ob && class_has(o, "helpname")) {
        const std::string answer = buffer_answer(o, "helpname", kNameRoom);
        if (!answer.empty()) name = answer;
    } else if (const std::string text = box_text(b); !text.empty()) {
        // The text "foo 1 2" gives "foo". Without a space, find returns npos and substr keeps the
        // whole text.
        name = text.substr(0, text.find(' '));
    }
    // A box holding a patcher (a subpatcher, a bpatcher) is named by it.
    if (name == "jpatcher" || (o && object_classname(o) == docsym("jpatcher"))) {
        object *p = o;
        const bool bpatcher = jbox_getclassname(b) == docsym("bpatcher");
        std::string text = bpatcher ? "bpatcher - " : "patcher - ";
        // A file name that is not empty wins over the patcher's own name. When there is no object
        // both are null and the prefix alone is the description.
        symbol *file_name = p ? jpatcher_get_filename(p) : nullptr;
        symbol *patcher_name = p ? jpatcher_get_name(p) : nullptr;
        if (file_name && file_name->name[0]) text += file_name->name;
        else if (patcher_name) text += patcher_name->name;
        return docsym(text.c_str());
    }
    if (name == "jbogus") {
        const std::string answer = o ? buffer_answer(o, "helpname", kNameRoom) : "";
        return docsym(answer.empty() ? "jbogus" : answer.c_str());
    }
    return docsym(name.c_str());
}

// Finds the help name the way the patcher's namespace asks for. Both outputs are cleared first, so
// an early return leaves them empty. In "box" and "velk" the box's answer for this instance comes
// first, then the object's "helpname" or the description; elsewhere it is the first word of the
// text, or the class name when there is no text field.
void helpname_for_namespace(t_jbox *b, symbol *space, std::string &name, std::string &display) {
    name.clear();
    display.clear();
    if (space == docsym("box") || space == docsym("velk")) {
        object *o = jbox_get_object(&b->b_ob);
        if (!o) return;
        bool found = false;
        if (o != &b->b_ob && class_has(&b->b_ob, "instancehelpname")) {
            std::vector<char> buffer(kNameRoom, 0);
            object_method(&b->b_ob, docsym("instancehelpname"), o, docsym(".qorhelp"), buffer.data());
            buffer[kNameRoom - 1] = 0;
            name = buffer.data();
            // An empty answer counts as no answer, which lets the class-wide lookup below still
            // run.
            found = !name.empty();
        }
        if (!found && object_classname(o)) {
            if (object_classname(o) == docsym("jpatcher") || class_has(o, "helpname"))
                name = buffer_answer(o, "helpname", kNameRoom);
            else
                name = cut(description_of(b)->name, kNameRoom);
        }
        if (class_has(o, "helpdisplayname")) display = buffer_answer(o, "helpdisplayname", kNameRoom);
        return;
    }
    if (b->b_textfield) {
        const std::string text = cut(box_text(b), kNameRoom);
        name = text.substr(0, text.find(' '));
    } else if (object *o = jbox_get_object(&b->b_ob)) {
        name = object_classname(o) ? object_classname(o)->name : "";
    }
}

// The class decides which help is asked for; name appears only in the error for an object whose
// class is missing, unnamed or "jbogus".
void object_openhelp(object *o, const char *name) {
    std::string help = name ? cut(name, kLongNameRoom) : "";
    symbol *cls = object_classname(o);
    // Both branches run on to the matching end call. A return added between the two would leave
    // the event context open.
    eventcontext_begin(12, 0, 0, o);
    if (cls && cls->name[0] && cls != docsym("jbogus"))
        classname_openhelp_ex(nullptr, cls->name);
    else
        object_error(o, "no help file for %s", help.c_str());
    eventcontext_end_checked();
}

// No patcher, or one with an empty "classnamespace", counts as the "box" namespace, so callers can
// compare the result without a null check.
symbol *patcher_namespace(object *p) {
    symbol *space = p ? object_attr_getsym(p, docsym("classnamespace")) : nullptr;
    return space && space->name[0] ? space : docsym("box");
}

void jbox_help(t_jbox *b) {
    std::string name, display;
    helpname_for_namespace(b, patcher_namespace(b->b_patcher), name, display);
    object *o = jbox_get_object(&b->b_ob);
    // A box without an object stands in for it, and an empty name is passed as null.
    object_openhelp(o ? o : &b->b_ob, name.empty() ? nullptr : name.c_str());
}

void jbox_reference(t_jbox *b) {
    object *o = jbox_get_object(&b->b_ob);
    if (!o) o = &b->b_ob;
    symbol *cls = object_classname(o);
    if (cls && cls->name[0] && cls != docsym("jbogus")) {
        classname_openrefpage_ex(docsym("box"), cls->name);
        return;
    }
    // The error names the box by its description, which for an unresolved object can be the name
    // typed into it and not just its class.
    object_error(o, "no reference for %s", description_of(b)->name);
}

void jbox_openquery(t_jbox *) {}

t_qor_err description_get(t_jbox *b, object *, long *ac, atom **av) {
    char alloc = 0;
    // A failed allocation returns before *av is written.
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setsym(*av, description_of(b));
    return 0;
}

// --- Quick reference -------------------------------------------------------------------------------

double round_half_away(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The "$1 $2 ..." placeholders for a method's declared arguments.
std::string placeholders(long count) {
    // A count of 3 gives "$1 $2 $3"; a count of 0 gives an empty string.
    std::string text;
    for (long i = 1; i <= count; ++i) text += (i > 1 ? " $" : "$") + std::to_string(i);
    return text;
}

}  // namespace qor::editor::box_docs

using namespace qor::editor::box_docs;

extern "C" {

void jbox_register_drops(qorclass *c);

long classname_openhelp_ex(symbol *space, const char *classname) {
    const std::string cls = classname ? classname : "";
    if (space == docsym("velk")) {
        // Patch-compiler help is named by its own prefix; there is nothing to open yet.
        return -1;
    }
    char helpname[kLongNameRoom] = {};
    nametab_helpname(helpname, docsym(cls.c_str()));
    std::string name = helpname;
    if (name.empty()) {
        // Reached when the name table has no help name for the class. Only a class that is already
        // loaded is looked up; its own name is used if there is one, otherwise the name as asked
        // for.
        qorclass *c = class_getifloaded(docsym("box"), docsym(cls.c_str()), nullptr);
        name = cut(c && c->name ? c->name->name : cls, kLongNameRoom);
    }
    nametab_helptab(docsym(cls.c_str()));
    object_error(nullptr, "no help file found for %s", name.c_str());
    return -1;
}

long classname_openhelp(const char *classname) { return classname_openhelp_ex(nullptr, classname); }

long classname_openrefpage_ex(symbol *space, const char *classname) {
    const std::string cls = classname ? classname : "";
    std::string page;
    if (space != docsym("box")) {
        using isvelk_fn = long (*)(symbol *);
        // Bound functions are looked up by name at the time of the call and tested before use, so
        // an absent one only skips its step.
        auto isvelk = qor::kernel::bound_function<isvelk_fn>("object_classname_isvelk");
        if (isvelk && isvelk(docsym(cls.c_str()))) return 0;
        // Pages outside the "box" namespace carry a prefix: class foo in "dsp.tresk" asks for
        // "tresk_dsp_foo", and a namespace not named here gets "tresk_common_".
        page = space == docsym("dsp.tresk") ? "tresk_dsp_" : space == docsym("brz.tresk") ? "tresk_brz_" : "tresk_common_";
    }
    using objname_fn = symbol *(*)(symbol *);
    auto objname = qor::kernel::bound_function<objname_fn>("object_refpage_objname2objname");
    symbol *ref = objname ? objname(docsym(cls.c_str())) : nullptr;
    // Prefix and name are cut together, so the whole page name stays within 511 bytes.
    page = cut(page + (ref ? ref->name : cls), kNameRoom);
    using open_fn = void (*)(const char *);
    if (auto open = qor::kernel::bound_function<open_fn>("refpage_open")) open(page.c_str());
    return -1;
}

long classname_openrefpage(const char *classname) { return classname_openrefpage_ex(docsym("box"), classname); }

void classname_openquery(const char *text) {
    // Encoded before it becomes part of the address: the text cannot add
    // parts of its own to it.
    // Only letters, digits and "-._~" stay as they are.
    std::string encoded;
    static const char hex[] = "0123456789ABCDEF";
    // The size is tested before each character and an escape adds three bytes, so encoded may end
    // slightly over the limit, at 1026 bytes at most. The cut on the whole address below takes
    // care of that.
    for (const char *c = text ? text : ""; *c && encoded.size() < kLongNameRoom; ++c) {
        const auto u = static_cast<unsigned char>(*c);
        // The test against 0x80 keeps a locale from letting high bytes through as letters. Each
        // byte of a UTF-8 character is therefore escaped: C3 A9 becomes "%C3%A9".
        if (std::isalnum(u) && u < 0x80) encoded += *c;
        else if (std::strchr("-._~", *c)) encoded += *c;
        else {
            encoded += '%';
            // The high four bits come first: a space, 0x20, becomes "%20".
            encoded += hex[u >> 4];
            encoded += hex[u & 15];
        }
    }
    // Cut whole: never inside an escape.
    std::string address = std::string("#search/") + encoded;
    if (address.size() > kLongNameRoom - 1) {
        address.resize(kLongNameRoom - 1);
        // An escape is three characters, so a '%' in either of the last two places has lost a
        // digit. At 1023 bytes the search starts at 1021; a '%' at 1020 still has both its digits
        // and is kept.
        if (const std::size_t pct = address.find('%', address.size() >= 2 ? address.size() - 2 : 0);
            pct != std::string::npos)
            address.resize(pct);
    }
    atom a;
    atom_setsym(&a, docsym(address.c_str()));
    if (class_findbyname(docsym("nobox"), docsym("unibrowser"), nullptr)) {
        // If the browser cannot be created, control falls through to the application below.
        if (auto *browser = static_cast<object *>(object_new_typed(docsym("nobox"), docsym("unibrowser"), 1, &a))) {
            object_free(browser);
            return;
        }
    }
    // Until the documentation browser is a class, the application opens it.
    auto *app = static_cast<object *>(docsym("qor")->binding);
    // A symbol's binding can hold something other than an object, as the function pointer bound in
    // jbox_register_editor shows, so it is checked before a message is sent to it.
    if (app && qor::kernel::could_be_object(app)) object_method_typed(app, docsym("showunibrowser"), 1, &a, nullptr);
}

// Makes a helper box above the given inlet and connects it there: a button or number box for bang,
// int and float, an attrui when name is an attribute, otherwise a message box with placeholders.
// Position and template are worked out first, so the transaction spans only the creation, the
// connection and the opening for typing.
void jbox_quickref_makeobject(t_jbox *b, object *view, long inlet, symbol *name) {
    if (!b || !name) return;
    object *p = b->b_patcher;
    if (!p) return;
    if (patcher_namespace(p) != docsym("box")) {
        object *assoc = static_cast<object *>(object_method(p, docsym("getassoc")));
        // In another namespace the patcher's associated object may take over the whole job. If it
        // does not answer "quickref_attribute", the general path below is used.
        if (assoc && zgetfn(assoc, docsym("quickref_attribute"))) {
            atom av[3];
            atom_setobj(av, view);
            atom_setsym(av + 1, name);
            atom_setobj(av + 2, &b->b_ob);
            typedmess(assoc, docsym("quickref_attribute"), 3, av);
            return;
        }
    }
    t_rect r{};
    jbox_get_rect_for_view(b, view, &r);
    double x = r.x;
    if (inlet > 0) {
        t_rect io{};
        jbox_ioplacement(b, nullptr, inlet, &io, nullptr, 0);
        const double inset = object_attr_getfloat(p, docsym("inletinset"));
        // Lines the new box up with the inlet but never left of the box. With the box at 100, an
        // inlet at 40 and an inset of 6, x is 134; an inlet at 2 would give 96 and is held at 100.
        x = std::max(r.x, r.x + io.x - (inset > 0 ? inset : 6));
    }
    double y = r.y - 30;
    if (view && zgetfn(view, docsym("quantizetozoom"))) object_method(view, docsym("quantizetozoom"), &x, &y);
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(p, &gx, &gy);
    if (view && object_attr_getlong(view, docsym("gridsnap")) && gy > 0) {
        // Snaps to the nearest grid line: half a cell is added away from zero, then fmod takes off
        // the remainder. With a grid of 15, 47 becomes 54.5 and then 45, and -47 becomes -45.
        // Because fmod keeps the sign of its operand, half must follow the sign of y.
        const double half = y < 0 ? -gy / 2 : gy / 2;
        const double shifted = y + half;
        y = shifted - std::fmod(shifted, gy);
    }
    if (object_attr_getlong(p, docsym("integercoordinates"))) y = round_half_away(y);

    char position[96];
    std::snprintf(position, sizeof position, "@patching_position %.6f %.6f", x, y);
    std::string tmpl;
    std::string edit;  // the text opened for typing, when there is one
    std::string text;  // the message box's text
    const std::string m = name->name;
    if (m == "bang" || m == "int" || m == "float") {
        // Appended, not summed: the compiler reads the chained sum as a copy
        // past the string's end.
        tmpl = "@qorclass ";
        tmpl += m == "bang" ? "button" : m == "int" ? "number" : "flonum";
    } else {
        object *o = jbox_get_object(&b->b_ob);
        if (o && class_has(o, "attr_target")) {
            // The object may name another one as the holder of its attributes; a null answer keeps
            // the object itself.
            if (auto *t = static_cast<object *>(object_method(o, docsym("attr_target")))) o = t;
        }
        object *attr_owner = nullptr;
        const char *prefix = "";
        // The object's attribute wins over one of the same name on the box. An attribute of the
        // box gets the "sendbox " prefix, so that the typed message is meant for the box and not
        // for the object in it.
        if (o && object_attr_get(o, name)) attr_owner = o;
        else if (object_attr_get(&b->b_ob, name)) {
            attr_owner = &b->b_ob;
            prefix = "sendbox ";
        }
        if (attr_owner) {
            object *attr = object_attr_get(attr_owner, name);
            std::string format = "$1";
            if (attr && zgetfn(attr, docsym("getformat"))) {
                // The attribute answers into the room given (atoms of its
                // own when it needs more).
                atom room[kFormatRoom];
                atom *atoms = room;
                long count = kFormatRoom;
                object_method(attr, docsym("getformat"), attr_owner, &count, &atoms);
                if (atoms && count > 0) {
                    long size = 0;
                    char *t = nullptr;
                    // t starts as null with size 0, so the text comes back in memory of its own,
                    // freed once copied. On failure the format stays "$1".
                    if (atom_gettext(count, atoms, &size, &t, 0) == 0 && t) {
                        format = t;
                        sysmem_freeptr(t);
                    }
                }
                // Only memory the attribute allocated is freed; the local array must never reach
                // sysmem_freeptr.
                if (atoms && atoms != room) sysmem_freeptr(atoms);
            }
            symbol *msgname = attr ? object_attr_getsym(attr, docsym("msgattrname")) : nullptr;
            // The attribute can give a different name for use in messages, which then replaces the
            // requested one in both the typed text and "@attr".
            const std::string shown = msgname && msgname->name[0] ? msgname->name : m;
            tmpl = "@qorclass attrui";
            text.clear();
            edit = std::string(prefix) + shown + " " + format;
            tmpl += " @attr " + shown;
        } else {
            // A message the class does not list is taken to have one argument.
            long count = 1;
            if (o) {
                if (t_messlist *entry = class_mess(object_class(o), name)) {
                    // Each nonzero byte of argtypes is one argument. strnlen stops at the end of
                    // the array, since a full array has no terminating zero.
                    count = static_cast<long>(strnlen(entry->argtypes, sizeof entry->argtypes));
                    if (count > 5) count = 5;
                }
            }
            // "anything" stands for any message and is not itself sent, so only placeholders are
            // shown for it. With two arguments "set" gives "set $1 $2"; with none it gives "set",
            // and edit stays empty, so the box is not opened for typing.
            const std::string head = m == "anything" ? "" : m;
            if (count == 0) {
                text = head;
            } else {
                edit = head.empty() ? placeholders(count) : head + " " + placeholders(count);
                text = edit;
            }
            // cut takes one off for a terminating zero, so adding one here allows the full 127
            // bytes.
            text = cut(text, kMessageRoom + 1);
            edit = cut(edit, kMessageRoom + 1);
            tmpl = "@qorclass message";
        }
    }
    t_dictionary *box = dictionary_sprintf("%s %s", tmpl.c_str(), position);
    if (!box) return;
    // The text is added under its own key, so its spaces and any "@" are not read as part of the
    // box's template.
    if (tmpl.rfind("@qorclass message", 0) == 0) dictionary_appendstring(box, docsym("text"), text.c_str());
    object *controller = jpatcher_get_controller(p);
    jpatchercontroller_begintransaction_localized(controller, docsym("insertobject"));
    // The view is set only around the creation and put back to null afterwards.
    jpatchercontroller_setpatcherview(controller, view);
    object *made = jpatchercontroller_createobject(controller, box, edit.empty() ? 48 : 32);
    jpatchercontroller_setpatcherview(controller, nullptr);
    if (made) {
        jpatchercontroller_connectobjects(controller, made, 0, &b->b_ob, inlet, docsym("connect"));
        if (!edit.empty() && view) {
            object_method(view, docsym("begineditbox"), made);
            const long length = static_cast<long>(edit.size());
            object_method(view, docsym("seteditboxcaretposition"), length);
            // Highlights from the first placeholder to the end, ready to be typed over. In "set $1
            // $2" the match is at 3, so the region runs from 4 to 9; the added one skips the
            // space.
            if (const std::size_t at = edit.find(" $"); at != std::string::npos)
                object_method(view, docsym("seteditboxhighlightedregion"), static_cast<long>(at + 1), length);
        }
    }
    // Reached whether or not a box was made, so each begun transaction is ended and the dictionary
    // is freed.
    jpatchercontroller_endtransaction(controller);
    object_free(box);
}

void jbox_register_editor(qorclass *c) {
    gensym("helpdisplayname");
    gensym("velk");
    class_addmethod(c, qor::kernel::as_method(jbox_help), "help", 0);
    class_addmethod(c, qor::kernel::as_method(jbox_reference), "reference", 0);
    class_addmethod(c, qor::kernel::as_method(jbox_openquery), "openquery", 0);
    // No setter is given; the description is worked out anew at each read.
    class_addattr(c, attribute_new("description", docsym("symbol"), 0, qor::kernel::as_method(description_get), nullptr));
    class_attr_addattr_parse(c, "description", "jboxattr", docsym("long"), 0, "1");
    class_attr_addattr_parse(c, "description", "invisible", docsym("long"), 0, "1");
    // The drag methods are added from here, so the one "jbox" hook below registers both sets.
    jbox_register_drops(c);
    // The help entry is reached by name (pcontrol's "help").
    docsym("classname_openhelp")->binding = reinterpret_cast<void *>(&classname_openhelp);
}

}  // extern "C"

namespace {
const bool g_box_docs_hook_filed = [] {
    register_class_registration_hook("jbox", jbox_register_editor);
    return true;
}();
}  // namespace
