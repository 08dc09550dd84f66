// The window patcher, tab selector and table colours of the parameter windows.
#include "editor/parameters/window/table_window.h"

#include "editor/dataview/dataview_box.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_colors.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_jpatcher.h"

namespace qor::parameters {

// Builds the pieces of a parameter window: a locked patcher made from an attribute dictionary, a
// tab box placed inside it, and the box class and data view that show its table. The code keeps no
// state of its own; results go back to the caller, and the makers of the patcher, tabs and data
// view return null on failure. The patcher has to exist before its tabs, and a box's class before
// any data view made for that box.
object *table_window_patcher(const double rect[4], const t_jrgba &bg, const char *toolbarid, const std::string &title) {
    // This text is parsed into attributes, so toolbarid has to be a single word; one with a space
    // or "@" would be split.
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid %s", rect[0],
        rect[1], rect[2], rect[3], bg.red, bg.green, bg.blue, bg.alpha, toolbarid);
    if (!d) return nullptr;
    // The title is one value: a name holding "@" words sets no attributes.
    dictionary_appendsym(d, gensym("title"), gensym(title.c_str()));
    atom a;
    atom_setobj(&a, d);
    auto *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    // Freed ahead of the null check, so that the failure path releases the dictionary too.
    object_free(d);
    if (!patcher) {
        object_error(nullptr, "could not make the window \"%s\"", title.c_str());
        return nullptr;
    }
    object_attr_setlong(patcher, gensym("locked"), 1);
    object_attr_setlong(patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(patcher, gensym("enablevscroll"), 0);
    // Two separate messages go out, "window nomenu" and then "window exec"; a patcher without a
    // window method gets neither.
    if (zgetfn(patcher, gensym("window")))
        for (const char *word : {"nomenu", "exec"}) {
            atom w;
            atom_setsym(&w, gensym(word));
            typedmess(patcher, gensym("window"), 1, &w);
        }
    return patcher;
}

void table_window_release_view(object *window, object *view) {
    if (!view) return;
    object_detach_byptr(window, view);
    // The owner is cleared only while it is still this window; a view already handed to another
    // owner keeps it.
    if (object_attr_getobj(view, gensym("owner")) == window) object_attr_setobj(view, gensym("owner"), nullptr);
}

object *table_window_tabs(object *patcher, double width, const char *tabs, const char *annotation_name,
                          const char *annotation) {
    if (!patcher || !class_findbyname(gensym("box"), gensym("tab"), nullptr)) return nullptr;
    symbol *font = interface_preferences_getsystemfontname();
    // Quoting keeps a font name with spaces as one value. The tabs text goes in as given, so the
    // caller quotes labels that contain spaces.
    object *box = newobject_sprintf(
        patcher,
        "@qorclass tab @patching_rect 0. 0. %.6f 30. @fontsize 11.6 @fontname %s @fontface 1 @tabs %s @mode 1 "
        "@valign 1 @segmented 1 @colorselectedtext 1",
        width, mayquote(font && font->name[0] ? font->name : "Arial"), tabs);
    object *tab = box ? jbox_get_object(box) : nullptr;
    if (!tab) return nullptr;
    // Set directly as symbols rather than through the parsed text above, so spaces and "@" in the
    // annotation stay literal.
    object_attr_setsym(tab, gensym("annotation_name"), gensym(annotation_name));
    object_attr_setsym(tab, gensym("annotation"), gensym(annotation));
    jcolor_linkcolor(tab, gensym("toolbar_enabled_off"), gensym("tabcolor"));
    jcolor_linkcolor(tab, gensym("inspector_tab"), gensym("htabcolor"));
    return tab;
}

t_jdataview *table_dataview_new(object *client, const t_jrgba *selectcolor, double rowheight) {
    t_jdataview *dv = jdataview_new();
    if (!dv) return nullptr;
    jdataview_setclient(dv, client);
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 1);
    jdataview_setselectcolor(dv, selectcolor);
    // The cast drops the fraction: a row height of 18.9 gives 18.
    jdataview_setheight(dv, static_cast<long>(rowheight));
    jdataview_setcolumnheadercluemsg(dv, gensym("columnclue"));
    qor::editor::dataview::dataview_box_linkcolours(dv);
    return dv;
}

qorclass *table_box_class(const char *name, method make, method free_fn, long size, const table_box_offsets &at,
                          std::initializer_list<std::pair<method, const char *>> direct) {
    using qor::editor::dataview::dataview_box_addcolour;
    using qor::editor::dataview::dataview_box_addrowheight;
    qorclass *t = qor::editor::dataview::dataview_box_class(name, make, free_fn, size, direct);
    // The offsets count bytes from the start of the box record, and have to lie within size.
    class_addattr(t, attr_offset_new("dv", gensym("object"), ATTR_SET_OPAQUE_USER, nullptr, nullptr, at.dv));
    // The default texts for brgba, frgba and rowheight repeat the values table_box_alloc sets;
    // change both together. The select colour has no default text here, so its starting value
    // comes from table_box_alloc alone.
    dataview_box_addcolour(t, "brgba", at.brgba, "1. 1. 1. 1.");
    dataview_box_addcolour(t, "frgba", at.frgba, "0.95 0.95 0.95 1.");
    dataview_box_addcolour(t, "selectcolor", at.selectcolor, nullptr);
    dataview_box_addrowheight(t, at.rowheight, "18");
    return t;
}

}  // namespace qor::parameters
