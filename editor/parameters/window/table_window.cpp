// The window patcher, tab selector and table colours of the parameter windows.
#include "editor/parameters/window/table_window.h"

#include "qor/qor_boxcreation.h"
#include "qor/qor_colors.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_jpatcher.h"

namespace qor::parameters {

object *table_window_patcher(const double rect[4], const t_jrgba &bg, const char *toolbarid, const std::string &title) {
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid %s", rect[0],
        rect[1], rect[2], rect[3], bg.red, bg.green, bg.blue, bg.alpha, toolbarid);
    if (!d) return nullptr;
    // The title is one value: a name holding "@" words sets no attributes.
    dictionary_appendsym(d, gensym("title"), gensym(title.c_str()));
    atom a;
    atom_setobj(&a, d);
    auto *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    if (!patcher) {
        object_error(nullptr, "could not make the window \"%s\"", title.c_str());
        return nullptr;
    }
    object_attr_setlong(patcher, gensym("locked"), 1);
    object_attr_setlong(patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(patcher, gensym("enablevscroll"), 0);
    if (zgetfn(patcher, gensym("window")))
        for (const char *word : {"nomenu", "exec"}) {
            atom w;
            atom_setsym(&w, gensym(word));
            typedmess(patcher, gensym("window"), 1, &w);
        }
    return patcher;
}

object *table_window_tabs(object *patcher, double width, const char *tabs, const char *annotation_name,
                          const char *annotation) {
    if (!patcher || !class_findbyname(gensym("box"), gensym("tab"), nullptr)) return nullptr;
    symbol *font = interface_preferences_getsystemfontname();
    object *box = newobject_sprintf(
        patcher,
        "@qorclass tab @patching_rect 0. 0. %.6f 30. @fontsize 11.6 @fontname %s @fontface 1 @tabs %s @mode 1 "
        "@valign 1 @segmented 1 @colorselectedtext 1",
        width, font && font->name[0] ? font->name : "Arial", tabs);
    object *tab = box ? jbox_get_object(box) : nullptr;
    if (!tab) return nullptr;
    object_attr_setsym(tab, gensym("annotation_name"), gensym(annotation_name));
    object_attr_setsym(tab, gensym("annotation"), gensym(annotation));
    jcolor_linkcolor(tab, gensym("toolbar_enabled_off"), gensym("tabcolor"));
    jcolor_linkcolor(tab, gensym("inspector_tab"), gensym("htabcolor"));
    return tab;
}

void table_link_colours(t_jdataview *dv) {
    static const char *const kLinks[][2] = {{"inspector_selectedrow", "selectcolor"},
                                            {"inspector_background", "rowcolor1"},
                                            {"refbar_stripe2", "rowcolor2"},
                                            {"qorwindow_posttext", "headertextcolor"},
                                            {"inspector_header_background", "headerbgcolor"},
                                            {"inspector_headerline", "headerlinecolor"}};
    for (const auto &link : kLinks) jcolor_linkcolor(reinterpret_cast<object *>(dv), gensym(link[0]), gensym(link[1]));
}

}  // namespace qor::parameters
