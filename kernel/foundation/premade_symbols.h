// Kernel-internal pre-made symbols: the records that the symbol table interns
// before any other, and the symbol variables that the library reads without
// interning.
//
// Start-up order: mess_init calls symbols_init (the kernel variables point at
// the pre-made records before they are interned), interns the records, then
// builds the common symbols table; qor_core_init calls
// jpatcher_kernel_syms_init as its last step.
#pragma once

#include <cstddef>

#include "qor/qor_commonsyms.h"  // common_symbols_gettable, built after the records
#include "qor/qor_types.h"

namespace qor::kernel {

// The 537 pre-made records {text, null binding}, in interning order; the last
// one is the empty text. Static data, never freed.
symbol *premade_symbols();
std::size_t premade_symbol_count();

// Points the kernel variables below at their pre-made records.
void symbols_init();

// Interns the patcher layer's symbols into their variables; may run again.
void jpatcher_syms_init();

// jpatcher_syms_init, then the kernel's additions (translated texts among
// them) and ps_All: the translated "All", a space and U+25BE.
void jpatcher_kernel_syms_init();

// The kernel's variables (set by symbols_init). ps_ is the empty text.
extern symbol *ps_int, *ps_bang, *ps_float, *ps_list, *ps_set, *ps_in1, *ps_in2, *ps_ft1, *ps_ft2,
              *ps_assist, *ps_anything, *ps_dblclick, *ps_click, *ps_enable, *ps_update, *ps_,
              *ps_symbol, *ps_monitor;

// The patcher layer's variables (set by jpatcher_syms_init; its "set" is ps_set
// above). "position" is ps_jp_position, "#PD" ps_pound_PD.
extern symbol *ps_alpha, *ps_apply, *ps_applydeep, *ps_applydeepif, *ps_applyif, *ps_appversion,
              *ps_architecture, *ps_autofixwidth, *ps_autoscroll, *ps_background, *ps_bclear,
              *ps_bcopy, *ps_bcut, *ps_bfixwidth, *ps_bgcolor, *ps_bghidden, *ps_bglocked,
              *ps_blue, *ps_bordercornersize, *ps_boundingbox, *ps_box, *ps_box1, *ps_box2,
              *ps_boxnotify, *ps_bpaste, *ps_bpastepic, *ps_bredo, *ps_bringtofront, *ps_bundo,
              *ps_canhilite, *ps_cansave, *ps_clearannotation, *ps_collective, *ps_color,
              *ps_completeconnection, *ps_connect, *ps_controller, *ps_count, *ps_defaultname,
              *ps_dirty, *ps_disconnect, *ps_drawfirstin, *ps_drawinlast, *ps_dropfiles,
              *ps_dynamiccolor, *ps_editing_bgcolor, *ps_editonclick, *ps_emptytext, *ps_endpoint,
              *ps_fghidden, *ps_filename, *ps_filepath, *ps_firstline, *ps_firstobject,
              *ps_firstview, *ps_focusgained, *ps_focuslost, *ps_font, *ps_fontchanged,
              *ps_fontface, *ps_fontname, *ps_fontsize, *ps_free, *ps_freecontainedview,
              *ps_getlogical, *ps_getnamed, *ps_grabfocus, *ps_green, *ps_gridsize, *ps_growboth,
              *ps_growy, *ps_help, *ps_hidden, *ps_hiddenconnect, *ps_hide, *ps_hidecaption,
              *ps_hint, *ps_id, *ps_ignoreclick, *ps_imbed, *ps_inletnum, *ps_inletoutlet,
              *ps_insertsegment, *ps_invis, *ps_jgraphics, *ps_jp_position, *ps_jpatcher,
              *ps_jpatchline, *ps_juiobject, *ps_justification, *ps_key, *ps_keyfilter,
              *ps_lastobject, *ps_linechanged, *ps_linenotify, *ps_locked, *ps_locked_bgcolor,
              *ps_major, *ps_qorclass, *ps_message, *ps_midpoints, *ps_minor, *ps_modernui,
              *ps_mousedoubleclick, *ps_mousedown, *ps_mousedrag, *ps_mousedragdelta,
              *ps_mouseenter, *ps_mouseleave, *ps_mousemove, *ps_mouseup, *ps_mousewheel,
              *ps_move, *ps_moved, *ps_name, *ps_newdefault, *ps_newobject, *ps_nextline,
              *ps_nextobject, *ps_nextview, *ps_noactivate, *ps_noedit, *ps_nogrow,
              *ps_nummidpoints, *ps_object, *ps_offset, *ps_opaque, *ps_outletnum, *ps_outline,
              *ps_owner, *ps_parentclass, *ps_parentpatcher, *ps_patcher, *ps_patchernotify,
              *ps_patcherview, *ps_patching_position, *ps_patching_rect, *ps_patching_size,
              *ps_pending, *ps_pendingoutletcalls, *ps_pound_PD, *ps_presentation,
              *ps_presentation_position, *ps_presentation_rect, *ps_presentation_size,
              *ps_prevobject, *ps_readonly, *ps_rebuildcontainedview, *ps_rect, *ps_red,
              *ps_redraw, *ps_redrawcontents, *ps_remove, *ps_removesegment, *ps_resized,
              *ps_respondtoclick, *ps_revision, *ps_rgba, *ps_savefilepath, *ps_scrolloffset,
              *ps_scrollorigin, *ps_selectallonedit, *ps_sendtoback, *ps_setmidpoint, *ps_show,
              *ps_showannotation, *ps_showcaption, *ps_size, *ps_snaptogrid, *ps_startpoint,
              *ps_straightend, *ps_straightstart, *ps_straightthresh, *ps_subpatcher,
              *ps_textchanged, *ps_textcolor, *ps_textfield, *ps_textmargins, *ps_title,
              *ps_toolbarvisible, *ps_toppatcher, *ps_topview, *ps_transparent, *ps_underline,
              *ps_understands, *ps_unimbed, *ps_unlockedinteraction, *ps_useellipsis,
              *ps_useimagebuffer, *ps_user, *ps_varname, *ps_varname_set, *ps_varname_unset,
              *ps_viewvisibility, *ps_viewvisibilitychanged, *ps_vis, *ps_visible,
              *ps_wantsreturn, *ps_wantstab, *ps_wind, *ps_wordwrap, *ps_x64, *ps_x86,
              *ps_zoomfactor, *ps_zorder;

// Set by jpatcher_kernel_syms_init. "###box###" is ps_hashbox.
extern symbol *ps_key_backslash, *ps_key_backspace, *ps_key_clear, *ps_key_delete,
              *ps_key_downarrow, *ps_key_end, *ps_key_enter, *ps_key_esc, *ps_key_grave,
              *ps_key_helpkey, *ps_key_home, *ps_key_insert, *ps_key_leftarrow,
              *ps_key_optionspace, *ps_key_pagedown, *ps_key_pageup, *ps_key_return,
              *ps_key_rightarrow, *ps_key_spacebar, *ps_key_tab, *ps_key_tilde, *ps_key_uparrow,
              *ps_key_vertbar, *ps_classnamespace, *ps_color_modified, *ps_defaultattr,
              *ps_devicewidth, *ps_drag_end, *ps_drag_start, *ps_hashbox, *ps_lineconnected,
              *ps_linedisconnected, *ps_tarvowner, *ps_qorwindow_updated, *ps_qtx_device,
              *ps_patchlinecolor, *ps_patchingmargin, *ps_redo, *ps_scalefactor,
              *ps_selectioncolor, *ps_snapshotlistchanged, *ps_stripecolor,
              *ps_subpatcher_template, *ps_tallnewobj, *ps_textjustification;
// Interned through the translation hook (ps_Parameter untranslated).
extern symbol *ps_Basic, *ps_Color, *ps_Common, *ps_Layout, *ps_Parameter, *ps_Recent;
extern symbol *ps_atom_float, *ps_atom_long, *ps_attr_added, *ps_attr_deleted,
              *ps_begintransaction, *ps_dynamicattr, *ps_endtransaction,
              *ps_getcommontabfiltermethod, *ps_getcommontabname,
              *ps_inspector_getcommontabfiltermethod, *ps_inspector_getcommontabname,
              *ps_inspectorstate, *ps_nofreeze, *ps_parameter_mappable, *ps_text_large_onesymbol,
              *ps_unselected, *ps_viewnameforindex, *ps_jpatcheranimator_begin,
              *ps_jpatcheranimator_end;
// The translated "All", a space and U+25BE (the bytes E2 96 BE).
extern symbol *ps_All;

}  // namespace qor::kernel
