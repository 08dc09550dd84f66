// The patcher layer's pre-made symbol variables, set at kernel start-up by
// jpatcher_kernel_syms_init and again by the patcher interface's set-up.
#include <cstddef>
#include <cstring>
#include <iterator>

#include "kernel/foundation/premade_symbols.h"
#include "qor/qor_symbols.h"

namespace qor::kernel {

symbol *ps_alpha, *ps_apply, *ps_applydeep, *ps_applydeepif, *ps_applyif, *ps_appversion,
       *ps_architecture, *ps_autofixwidth, *ps_autoscroll, *ps_background, *ps_bclear, *ps_bcopy,
       *ps_bcut, *ps_bfixwidth, *ps_bgcolor, *ps_bghidden, *ps_bglocked, *ps_blue,
       *ps_bordercornersize, *ps_boundingbox, *ps_box, *ps_box1, *ps_box2, *ps_boxnotify,
       *ps_bpaste, *ps_bpastepic, *ps_bredo, *ps_bringtofront, *ps_bundo, *ps_canhilite,
       *ps_cansave, *ps_clearannotation, *ps_collective, *ps_color, *ps_completeconnection,
       *ps_connect, *ps_controller, *ps_count, *ps_defaultname, *ps_dirty, *ps_disconnect,
       *ps_drawfirstin, *ps_drawinlast, *ps_dropfiles, *ps_dynamiccolor, *ps_editing_bgcolor,
       *ps_editonclick, *ps_emptytext, *ps_endpoint, *ps_fghidden, *ps_filename, *ps_filepath,
       *ps_firstline, *ps_firstobject, *ps_firstview, *ps_focusgained, *ps_focuslost, *ps_font,
       *ps_fontchanged, *ps_fontface, *ps_fontname, *ps_fontsize, *ps_free, *ps_freecontainedview,
       *ps_getlogical, *ps_getnamed, *ps_grabfocus, *ps_green, *ps_gridsize, *ps_growboth,
       *ps_growy, *ps_help, *ps_hidden, *ps_hiddenconnect, *ps_hide, *ps_hidecaption, *ps_hint,
       *ps_id, *ps_ignoreclick, *ps_imbed, *ps_inletnum, *ps_inletoutlet, *ps_insertsegment,
       *ps_invis, *ps_jgraphics, *ps_jp_position, *ps_jpatcher, *ps_jpatchline, *ps_juiobject,
       *ps_justification, *ps_key, *ps_keyfilter, *ps_lastobject, *ps_linechanged, *ps_linenotify,
       *ps_locked, *ps_locked_bgcolor, *ps_major, *ps_qorclass, *ps_message, *ps_midpoints,
       *ps_minor, *ps_modernui, *ps_mousedoubleclick, *ps_mousedown, *ps_mousedrag,
       *ps_mousedragdelta, *ps_mouseenter, *ps_mouseleave, *ps_mousemove, *ps_mouseup,
       *ps_mousewheel, *ps_move, *ps_moved, *ps_name, *ps_newdefault, *ps_newobject, *ps_nextline,
       *ps_nextobject, *ps_nextview, *ps_noactivate, *ps_noedit, *ps_nogrow, *ps_nummidpoints,
       *ps_object, *ps_offset, *ps_opaque, *ps_outletnum, *ps_outline, *ps_owner, *ps_parentclass,
       *ps_parentpatcher, *ps_patcher, *ps_patchernotify, *ps_patcherview, *ps_patching_position,
       *ps_patching_rect, *ps_patching_size, *ps_pending, *ps_pendingoutletcalls, *ps_pound_PD,
       *ps_presentation, *ps_presentation_position, *ps_presentation_rect, *ps_presentation_size,
       *ps_prevobject, *ps_readonly, *ps_rebuildcontainedview, *ps_rect, *ps_red, *ps_redraw,
       *ps_redrawcontents, *ps_remove, *ps_removesegment, *ps_resized, *ps_respondtoclick,
       *ps_revision, *ps_rgba, *ps_savefilepath, *ps_scrolloffset, *ps_scrollorigin,
       *ps_selectallonedit, *ps_sendtoback, *ps_setmidpoint, *ps_show, *ps_showannotation,
       *ps_showcaption, *ps_size, *ps_snaptogrid, *ps_startpoint, *ps_straightend,
       *ps_straightstart, *ps_straightthresh, *ps_subpatcher, *ps_textchanged, *ps_textcolor,
       *ps_textfield, *ps_textmargins, *ps_title, *ps_toolbarvisible, *ps_toppatcher, *ps_topview,
       *ps_transparent, *ps_underline, *ps_understands, *ps_unimbed, *ps_unlockedinteraction,
       *ps_useellipsis, *ps_useimagebuffer, *ps_user, *ps_varname, *ps_varname_set,
       *ps_varname_unset, *ps_viewvisibility, *ps_viewvisibilitychanged, *ps_vis, *ps_visible,
       *ps_wantsreturn, *ps_wantstab, *ps_wind, *ps_wordwrap, *ps_x64, *ps_x86, *ps_zoomfactor,
       *ps_zorder;

symbol *ps_key_backslash, *ps_key_backspace, *ps_key_clear, *ps_key_delete, *ps_key_downarrow,
       *ps_key_end, *ps_key_enter, *ps_key_esc, *ps_key_grave, *ps_key_helpkey, *ps_key_home,
       *ps_key_insert, *ps_key_leftarrow, *ps_key_optionspace, *ps_key_pagedown, *ps_key_pageup,
       *ps_key_return, *ps_key_rightarrow, *ps_key_spacebar, *ps_key_tab, *ps_key_tilde,
       *ps_key_uparrow, *ps_key_vertbar, *ps_classnamespace, *ps_color_modified, *ps_defaultattr,
       *ps_devicewidth, *ps_drag_end, *ps_drag_start, *ps_hashbox, *ps_lineconnected,
       *ps_linedisconnected, *ps_tarvowner, *ps_qorwindow_updated, *ps_qtx_device,
       *ps_patchlinecolor, *ps_patchingmargin, *ps_redo, *ps_scalefactor, *ps_selectioncolor,
       *ps_snapshotlistchanged, *ps_stripecolor, *ps_subpatcher_template, *ps_tallnewobj,
       *ps_textjustification;
symbol *ps_Basic, *ps_Color, *ps_Common, *ps_Layout, *ps_Parameter, *ps_Recent;
symbol *ps_atom_float, *ps_atom_long, *ps_attr_added, *ps_attr_deleted, *ps_begintransaction,
       *ps_dynamicattr, *ps_endtransaction, *ps_getcommontabfiltermethod, *ps_getcommontabname,
       *ps_inspector_getcommontabfiltermethod, *ps_inspector_getcommontabname, *ps_inspectorstate,
       *ps_nofreeze, *ps_parameter_mappable, *ps_text_large_onesymbol, *ps_unselected,
       *ps_viewnameforindex, *ps_jpatcheranimator_begin, *ps_jpatcheranimator_end;
symbol *ps_All;

namespace {

struct symbol_variable {
    symbol **var;
    const char *text;
};

// In interning order.
constexpr symbol_variable kPatcherSymbols[] = {
    {&ps_set, "set"},
    {&ps_alpha, "alpha"},
    {&ps_apply, "apply"},
    {&ps_applydeep, "applydeep"},
    {&ps_applydeepif, "applydeepif"},
    {&ps_applyif, "applyif"},
    {&ps_appversion, "appversion"},
    {&ps_architecture, "architecture"},
    {&ps_autofixwidth, "autofixwidth"},
    {&ps_autoscroll, "autoscroll"},
    {&ps_background, "background"},
    {&ps_bclear, "bclear"},
    {&ps_bcopy, "bcopy"},
    {&ps_bcut, "bcut"},
    {&ps_bfixwidth, "bfixwidth"},
    {&ps_bgcolor, "bgcolor"},
    {&ps_bghidden, "bghidden"},
    {&ps_bglocked, "bglocked"},
    {&ps_blue, "blue"},
    {&ps_bordercornersize, "bordercornersize"},
    {&ps_boundingbox, "boundingbox"},
    {&ps_box, "box"},
    {&ps_box1, "box1"},
    {&ps_box2, "box2"},
    {&ps_boxnotify, "boxnotify"},
    {&ps_bpaste, "bpaste"},
    {&ps_bpastepic, "bpastepic"},
    {&ps_bredo, "bredo"},
    {&ps_bringtofront, "bringtofront"},
    {&ps_bundo, "bundo"},
    {&ps_canhilite, "canhilite"},
    {&ps_cansave, "cansave"},
    {&ps_clearannotation, "clearannotation"},
    {&ps_collective, "collective"},
    {&ps_color, "color"},
    {&ps_completeconnection, "completeconnection"},
    {&ps_connect, "connect"},
    {&ps_controller, "controller"},
    {&ps_count, "count"},
    {&ps_defaultname, "defaultname"},
    {&ps_dirty, "dirty"},
    {&ps_disconnect, "disconnect"},
    {&ps_drawfirstin, "drawfirstin"},
    {&ps_drawinlast, "drawinlast"},
    {&ps_dropfiles, "dropfiles"},
    {&ps_dynamiccolor, "dynamiccolor"},
    {&ps_editing_bgcolor, "editing_bgcolor"},
    {&ps_editonclick, "editonclick"},
    {&ps_emptytext, "emptytext"},
    {&ps_endpoint, "endpoint"},
    {&ps_fghidden, "fghidden"},
    {&ps_filename, "filename"},
    {&ps_filepath, "filepath"},
    {&ps_firstline, "firstline"},
    {&ps_firstobject, "firstobject"},
    {&ps_firstview, "firstview"},
    {&ps_focusgained, "focusgained"},
    {&ps_focuslost, "focuslost"},
    {&ps_font, "font"},
    {&ps_fontchanged, "fontchanged"},
    {&ps_fontface, "fontface"},
    {&ps_fontname, "fontname"},
    {&ps_fontsize, "fontsize"},
    {&ps_free, "free"},
    {&ps_freecontainedview, "freecontainedview"},
    {&ps_getlogical, "getlogical"},
    {&ps_getnamed, "getnamed"},
    {&ps_grabfocus, "grabfocus"},
    {&ps_green, "green"},
    {&ps_gridsize, "gridsize"},
    {&ps_growboth, "growboth"},
    {&ps_growy, "growy"},
    {&ps_help, "help"},
    {&ps_hidden, "hidden"},
    {&ps_hiddenconnect, "hiddenconnect"},
    {&ps_hide, "hide"},
    {&ps_hidecaption, "hidecaption"},
    {&ps_hint, "hint"},
    {&ps_id, "id"},
    {&ps_ignoreclick, "ignoreclick"},
    {&ps_imbed, "imbed"},
    {&ps_inletnum, "inletnum"},
    {&ps_inletoutlet, "inletoutlet"},
    {&ps_insertsegment, "insertsegment"},
    {&ps_invis, "invis"},
    {&ps_jgraphics, "jgraphics"},
    {&ps_jp_position, "position"},
    {&ps_jpatcher, "jpatcher"},
    {&ps_jpatchline, "jpatchline"},
    {&ps_juiobject, "juiobject"},
    {&ps_justification, "justification"},
    {&ps_key, "key"},
    {&ps_keyfilter, "keyfilter"},
    {&ps_lastobject, "lastobject"},
    {&ps_linechanged, "linechanged"},
    {&ps_linenotify, "linenotify"},
    {&ps_locked, "locked"},
    {&ps_locked_bgcolor, "locked_bgcolor"},
    {&ps_major, "major"},
    {&ps_qorclass, "qorclass"},
    {&ps_message, "message"},
    {&ps_midpoints, "midpoints"},
    {&ps_minor, "minor"},
    {&ps_modernui, "modernui"},
    {&ps_mousedoubleclick, "mousedoubleclick"},
    {&ps_mousedown, "mousedown"},
    {&ps_mousedrag, "mousedrag"},
    {&ps_mousedragdelta, "mousedragdelta"},
    {&ps_mouseenter, "mouseenter"},
    {&ps_mouseleave, "mouseleave"},
    {&ps_mousemove, "mousemove"},
    {&ps_mouseup, "mouseup"},
    {&ps_mousewheel, "mousewheel"},
    {&ps_move, "move"},
    {&ps_moved, "moved"},
    {&ps_name, "name"},
    {&ps_newdefault, "newdefault"},
    {&ps_newobject, "newobject"},
    {&ps_nextline, "nextline"},
    {&ps_nextobject, "nextobject"},
    {&ps_nextview, "nextview"},
    {&ps_noactivate, "noactivate"},
    {&ps_noedit, "noedit"},
    {&ps_nogrow, "nogrow"},
    {&ps_nummidpoints, "nummidpoints"},
    {&ps_object, "object"},
    {&ps_offset, "offset"},
    {&ps_opaque, "opaque"},
    {&ps_outletnum, "outletnum"},
    {&ps_outline, "outline"},
    {&ps_owner, "owner"},
    {&ps_parentclass, "parentclass"},
    {&ps_parentpatcher, "parentpatcher"},
    {&ps_patcher, "patcher"},
    {&ps_patchernotify, "patchernotify"},
    {&ps_patcherview, "patcherview"},
    {&ps_patching_position, "patching_position"},
    {&ps_patching_rect, "patching_rect"},
    {&ps_patching_size, "patching_size"},
    {&ps_pending, "pending"},
    {&ps_pendingoutletcalls, "pendingoutletcalls"},
    {&ps_pound_PD, "#PD"},
    {&ps_presentation, "presentation"},
    {&ps_presentation_position, "presentation_position"},
    {&ps_presentation_rect, "presentation_rect"},
    {&ps_presentation_size, "presentation_size"},
    {&ps_prevobject, "prevobject"},
    {&ps_readonly, "readonly"},
    {&ps_rebuildcontainedview, "rebuildcontainedview"},
    {&ps_rect, "rect"},
    {&ps_red, "red"},
    {&ps_redraw, "redraw"},
    {&ps_redrawcontents, "redrawcontents"},
    {&ps_remove, "remove"},
    {&ps_removesegment, "removesegment"},
    {&ps_resized, "resized"},
    {&ps_respondtoclick, "respondtoclick"},
    {&ps_revision, "revision"},
    {&ps_rgba, "rgba"},
    {&ps_savefilepath, "savefilepath"},
    {&ps_scrolloffset, "scrolloffset"},
    {&ps_scrollorigin, "scrollorigin"},
    {&ps_selectallonedit, "selectallonedit"},
    {&ps_sendtoback, "sendtoback"},
    {&ps_setmidpoint, "setmidpoint"},
    {&ps_show, "show"},
    {&ps_showannotation, "showannotation"},
    {&ps_showcaption, "showcaption"},
    {&ps_size, "size"},
    {&ps_snaptogrid, "snaptogrid"},
    {&ps_startpoint, "startpoint"},
    {&ps_straightend, "straightend"},
    {&ps_straightstart, "straightstart"},
    {&ps_straightthresh, "straightthresh"},
    {&ps_subpatcher, "subpatcher"},
    {&ps_textchanged, "textchanged"},
    {&ps_textcolor, "textcolor"},
    {&ps_textfield, "textfield"},
    {&ps_textmargins, "textmargins"},
    {&ps_title, "title"},
    {&ps_toolbarvisible, "toolbarvisible"},
    {&ps_toppatcher, "toppatcher"},
    {&ps_topview, "topview"},
    {&ps_transparent, "transparent"},
    {&ps_underline, "underline"},
    {&ps_understands, "understands"},
    {&ps_unimbed, "unimbed"},
    {&ps_unlockedinteraction, "unlockedinteraction"},
    {&ps_useellipsis, "useellipsis"},
    {&ps_useimagebuffer, "useimagebuffer"},
    {&ps_user, "user"},
    {&ps_varname, "varname"},
    {&ps_varname_set, "varname_set"},
    {&ps_varname_unset, "varname_unset"},
    {&ps_viewvisibility, "viewvisibility"},
    {&ps_viewvisibilitychanged, "viewvisibilitychanged"},
    {&ps_vis, "vis"},
    {&ps_visible, "visible"},
    {&ps_wantsreturn, "wantsreturn"},
    {&ps_wantstab, "wantstab"},
    {&ps_wind, "wind"},
    {&ps_wordwrap, "wordwrap"},
    {&ps_x64, "x64"},
    {&ps_x86, "x86"},
    {&ps_zoomfactor, "zoomfactor"},
    {&ps_zorder, "zorder"},
};
static_assert(std::size(kPatcherSymbols) == 206);

constexpr symbol_variable kKernelAdditions[] = {
    {&ps_key_backslash, "key_backslash"},
    {&ps_key_backspace, "key_backspace"},
    {&ps_key_clear, "key_clear"},
    {&ps_key_delete, "key_delete"},
    {&ps_key_downarrow, "key_downarrow"},
    {&ps_key_end, "key_end"},
    {&ps_key_enter, "key_enter"},
    {&ps_key_esc, "key_esc"},
    {&ps_key_grave, "key_grave"},
    {&ps_key_helpkey, "key_helpkey"},
    {&ps_key_home, "key_home"},
    {&ps_key_insert, "key_insert"},
    {&ps_key_leftarrow, "key_leftarrow"},
    {&ps_key_optionspace, "key_optionspace"},
    {&ps_key_pagedown, "key_pagedown"},
    {&ps_key_pageup, "key_pageup"},
    {&ps_key_return, "key_return"},
    {&ps_key_rightarrow, "key_rightarrow"},
    {&ps_key_spacebar, "key_spacebar"},
    {&ps_key_tab, "key_tab"},
    {&ps_key_tilde, "key_tilde"},
    {&ps_key_uparrow, "key_uparrow"},
    {&ps_key_vertbar, "key_vertbar"},
    {&ps_classnamespace, "classnamespace"},
    {&ps_color_modified, "color_modified"},
    {&ps_defaultattr, "defaultattr"},
    {&ps_devicewidth, "devicewidth"},
    {&ps_drag_end, "drag_end"},
    {&ps_drag_start, "drag_start"},
    {&ps_hashbox, "###box###"},
    {&ps_lineconnected, "lineconnected"},
    {&ps_linedisconnected, "linedisconnected"},
    {&ps_tarvowner, "tarvowner"},
    {&ps_qorwindow_updated, "qorwindow_updated"},
    {&ps_qtx_device, "qtx_device"},
    {&ps_patchlinecolor, "patchlinecolor"},
    {&ps_patchingmargin, "patchingmargin"},
    {&ps_redo, "redo"},
    {&ps_scalefactor, "scalefactor"},
    {&ps_selectioncolor, "selectioncolor"},
    {&ps_snapshotlistchanged, "snapshotlistchanged"},
    {&ps_stripecolor, "stripecolor"},
    {&ps_subpatcher_template, "subpatcher_template"},
    {&ps_tallnewobj, "tallnewobj"},
    {&ps_textjustification, "textjustification"},
};
static_assert(std::size(kKernelAdditions) == 45);

constexpr symbol_variable kKernelLater[] = {
    {&ps_atom_float, "atom_float"},
    {&ps_atom_long, "atom_long"},
    {&ps_attr_added, "attr_added"},
    {&ps_attr_deleted, "attr_deleted"},
    {&ps_begintransaction, "begintransaction"},
    {&ps_dynamicattr, "dynamicattr"},
    {&ps_endtransaction, "endtransaction"},
    {&ps_getcommontabfiltermethod, "getcommontabfiltermethod"},
    {&ps_getcommontabname, "getcommontabname"},
    {&ps_inspector_getcommontabfiltermethod, "inspector_getcommontabfiltermethod"},
    {&ps_inspector_getcommontabname, "inspector_getcommontabname"},
    {&ps_inspectorstate, "inspectorstate"},
    {&ps_nofreeze, "nofreeze"},
    {&ps_parameter_mappable, "parameter_mappable"},
    {&ps_text_large_onesymbol, "text_large_onesymbol"},
    {&ps_unselected, "unselected"},
    {&ps_viewnameforindex, "viewnameforindex"},
    {&ps_jpatcheranimator_begin, "jpatcheranimator_begin"},
    {&ps_jpatcheranimator_end, "jpatcheranimator_end"},
};
static_assert(std::size(kKernelLater) == 19);

template <std::size_t N>
void intern_all(const symbol_variable (&list)[N]) {
    for (const symbol_variable &v : list) *v.var = gensym(v.text);
}

// The translated "All", a space and U+25BE composed in 32 bytes: a translation
// longer than 27 bytes is cut at a character boundary so the arrow still fits.
symbol *all_with_arrow() {
    static constexpr char kArrow[] = " \xE2\x96\xBE";  // space, U+25BE
    char buffer[32];
    symbol *all = gensym_tr("All");
    const char *text = all ? all->name : "All";
    std::size_t room = sizeof buffer - sizeof kArrow;  // 27
    std::size_t len = std::strlen(text);
    if (len > room) {
        len = room;
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) --len;
    }
    std::memcpy(buffer, text, len);
    std::memcpy(buffer + len, kArrow, sizeof kArrow);
    return gensym(buffer);
}

}  // namespace

void jpatcher_syms_init() { intern_all(kPatcherSymbols); }

void jpatcher_kernel_syms_init() {
    jpatcher_syms_init();
    intern_all(kKernelAdditions);
    ps_Basic = gensym_tr("Basic");
    ps_Color = gensym_tr("Color");
    ps_Common = gensym_tr("Common");
    ps_Layout = gensym_tr("Layout");
    ps_Parameter = gensym("Parameter");
    ps_Recent = gensym_tr("Recent");
    intern_all(kKernelLater);
    ps_All = all_with_arrow();
}

}  // namespace qor::kernel
