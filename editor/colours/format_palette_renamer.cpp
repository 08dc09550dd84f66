// The style renamer: a small popup below the format palette with a label and
// a text entry holding the style's name. Return, or a click elsewhere that
// dismisses the popup, ends it; a changed name renames the targets' style.
// Its patcher and view are freed once the popup's own notification is over.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/colours/colour_tools.h"
#include "editor/colours/format_palette_object.h"
#include "editor/colours/tool_patcher.h"
#include "kernel/model/object_model.h"
#include "qor/qor_colors.h"

using qor::kernel::as_method;

namespace qor::editor::colours {

namespace {

// Null until formatpalette_renamer_initclass has built the whole class; fpr_renamer_new makes
// nothing while it is.
qorclass *fpr_g_renamer_class = nullptr;

// The patcher (and with it the view) goes after the notification that
// closed the popup has returned, and the renamer with it.
void fpr_free_later(t_renamer *x) {
    defer_low(&x->ob, as_method(+[](t_renamer *r, symbol *, short, atom *) { object_free(&r->ob); }), nullptr, 0,
              nullptr);
}

// Tells its senders apart by pointer: the entry reports typing and Return, the view reports being
// hidden, and any of the linked objects may report that it is being freed.
t_qor_err fpr_renamer_notify(t_renamer *x, symbol *, symbol *msg, void *sender, void *data) {
    auto *from = static_cast<object *>(sender);
    // A sender that is being freed only has its pointer dropped here, so fpr_renamer_free will not
    // detach or free it again. The view goes with its patcher, hence both pointers in that case.
    if (msg == S("free")) {
        if (from == x->renamerpatcher) x->renamerpatcher = nullptr, x->renamerview = nullptr;
        if (from == x->renamerview) x->renamerview = nullptr;
        if (from == x->ownerpalette) x->ownerpalette = nullptr;
        if (from == x->nameentry) x->nameentry = nullptr;
        return 0;
    }
    if (from && from == x->nameentry) {
        // Only remembered here; the rename waits until the popup closes. With nothing typed,
        // typedname stays null and closing changes nothing. Return merely hides the view, so it
        // ends in the same closing branch below as a click elsewhere.
        if (msg == S("searchtext")) x->typedname = static_cast<symbol *>(data);
        else if (msg == S("searchentry_enter") && x->renamerview) patcherview_set_visible(x->renamerview, 0);
        return 0;
    }
    // The renamer lives on until the deferred free runs, so closing keeps a second change of
    // visibility from renaming twice or queueing a second free.
    if (msg == S("attr_modified") && from && from == x->renamerview && !x->closing) {
        symbol *name = data ? static_cast<symbol *>(object_method(data, S("getname"))) : nullptr;
        // Showing the popup changes "visible" too; only a value that is now 0 counts as closing.
        if (name != S("visible") || object_attr_getlong(x->renamerview, S("visible"))) return 0;
        x->closing = 1;
        if (x->ownerpalette) {
            auto *palette = reinterpret_cast<t_formatpalette *>(x->ownerpalette);
            // Cleared before the palette hears of the new name: formatpalette_openrenamer frees
            // whatever openrenamer holds, and this renamer already has a free queued. The
            // comparison leaves a newer renamer's pointer alone.
            if (palette->openrenamer == &x->ob) palette->openrenamer = nullptr;
            // Symbols are unique per text, so comparing pointers compares names. With the old name
            // "Title", typing "Title" again or emptying the entry sends nothing, while "Heading"
            // is sent on.
            if (x->typedname && *x->typedname->name && x->typedname != x->oldname)
                object_method(x->ownerpalette, S("stylerenamed"), x->typedname);
        }
        // The palette may be gone by the time the queued free runs, so fpr_renamer_free must not
        // find it here.
        x->ownerpalette = nullptr;
        fpr_free_later(x);
    }
    return 0;
}

void *fpr_renamer_new(object *palette) {
    if (!fpr_g_renamer_class) return nullptr;
    auto *x = static_cast<t_renamer *>(object_alloc(fpr_g_renamer_class));
    if (!x) return nullptr;
    // Clears all fields behind the object header, which object_alloc has already filled.
    // fpr_renamer_free and the notifications rely on null meaning "not made".
    std::memset(reinterpret_cast<char *>(x) + sizeof(object), 0, sizeof(t_renamer) - sizeof(object));
    x->ownerpalette = palette;
    object_register(S("nobox"), symbol_unique(), x);
    return x;
}

// Runs from the queued free after a normal close, or directly when formatpalette_openrenamer
// replaces a popup that is still open. In the second case no rename is sent.
void fpr_renamer_free(t_renamer *x) {
    if (x->ownerpalette) {
        auto *palette = reinterpret_cast<t_formatpalette *>(x->ownerpalette);
        if (palette->openrenamer == &x->ob) palette->openrenamer = nullptr;
    }
    if (x->nameentry) object_detach_byptr(x, x->nameentry);
    if (x->renamerview) object_detach_byptr(x, x->renamerview);
    if (object *p = x->renamerpatcher) {
        // The pointers are cleared and the patcher detached before it is freed, so its own "free"
        // notification finds nothing left to do here.
        x->renamerpatcher = nullptr;
        x->renamerview = nullptr;
        object_detach_byptr(x, p);
        object_free(p);
    }
    object_unregister(x);
}

// Places the popup 4 units under the palette. A palette view 60 high whose origin is at screen
// (500, 300) gives x 500, y 300 + 60 + 4 = 364, width 260 and height 60 - 4 = 56; the height never
// falls below 26.
void fpr_make_patcher(t_renamer *x, t_formatpalette *palette) {
    t_rect r{0, 0, 260, 30};
    if (palette->paletteview) {
        // Only the height of this rectangle is used; x and y are replaced by the screen position
        // of the canvas origin.
        patcherview_get_rect(palette->paletteview, &r);
        long sx = 0, sy = 0;
        patcherview_canvas_to_screen(palette->paletteview, 0, 0, &sx, &sy);
        r.x = static_cast<double>(sx);
        r.y = static_cast<double>(sy) + r.height;
    }
    t_dictionary *d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @presentation 0 @toolbarvisible 0 @noedit 1", r.x,
                                         r.y + 4, 260.0, std::max(26.0, r.height - 4));
    if (!d) return;
    x->renamerpatcher = tool_patcher_new(d);
    object_free(d);
    if (!x->renamerpatcher) return;
    object_attach_byptr_register(x, x->renamerpatcher, S("nobox"));
    jcolor_linkcolor(x->renamerpatcher, S("formatpalette_renamer_background"), S("locked_bgcolor"));
}

void fpr_make_view(t_renamer *x, t_formatpalette *palette) {
    if (!x->renamerpatcher) return;
    t_dictionary *d = dictionary_sprintf(
        "@followownerview 1 @autodismiss 1 @bordercolor 0.85 0.85 0.85 1.0 @borderthickness 0 @bordercornersize 0 "
        "@candragbackground 0 @toolbaroffset 0 @animationtime 350 @animationgrowpos 0 @positioninsidetoolbar 0 ");
    // The owner view is an object, so it cannot be written into the attribute text above and is
    // added separately.
    if (d && palette->followedview) dictionary_appendobject_flags(d, S("ownerview"), palette->followedview, 1);
    atom args[3];
    atom_setobj(args, x->renamerpatcher);
    atom_setsym(args + 1, S("jpopupholder"));
    atom_setobj(args + 2, reinterpret_cast<object *>(d));
    // Without a dictionary the argument count drops to two, so the view is made with its default
    // settings rather than handed a null object.
    x->renamerview = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), d ? 3 : 2, args));
    if (d) object_free(d);
    if (!x->renamerview) return;
    object_attr_setobj(x->renamerview, S("owner"), &x->ob);
    object_attach_byptr_register(x, x->renamerview, S("nobox"));
}

// The label spans 5 to 90 and the entry 100 to 250, which fits the popup's width of 260. The
// label's text is quoted because it contains spaces.
void fpr_make_boxes(t_renamer *x, bool rename, symbol *current) {
    x->titlelabel = tool_box(
        x->renamerpatcher,
        "@qorclass comment @patching_rect %.2f %.2f %.2f %.2f @fontname %s @fontsize 12. @fontface 1 @text %s", 5.0,
        3.0, 85.0, 20.0, systemfontname(), tool_quoted(str_tr(rename ? "Rename Style" : "Name New Style")).c_str());
    if (x->titlelabel) jcolor_linkcolor(x->titlelabel, S("qorwindow_posttext"), S("textcolor"));
    x->nameentry = tool_box(x->renamerpatcher,
                            "@qorclass searchentry @patching_rect %.2f %.2f %.2f %.2f @deboss 0 @indent 3 "
                            "@has_history_popup 0 @fontname %s @fontsize 12 @showmagnifier 0",
                            100.0, 3.0, 150.0, 20.0, systemfontname());
    x->oldname = current;
    if (x->nameentry) {
        atom a;
        atom_setsym(&a, current);
        object_method_typed(x->nameentry, S("setimmediate"), 1, &a, nullptr);
        // Attached only after the initial text is set, so a notification caused by setting it is
        // not taken for typing.
        object_attach_byptr_register(x, x->nameentry, S("box"));
    }
}

}  // namespace

void formatpalette_renamer_initclass() {
    if (fpr_g_renamer_class) return;
    qorclass *c = class_new("renamer", as_method(fpr_renamer_new), as_method(fpr_renamer_free), sizeof(t_renamer), nullptr,
                            ARG_OBJ, 0);
    if (!c) return;
    class_addmethod(c, as_method(fpr_renamer_notify), "notify", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    fpr_g_renamer_class = c;
}

// Opens nothing unless a target has a "style" attribute. The patcher must come first, since both
// the view and the boxes are made from it.
void formatpalette_openrenamer(t_formatpalette *x, bool rename) {
    object *first = x->targets ? objectlist_firstwithattr(x->targets, S("style"), 1) : nullptr;
    if (!first) return;
    formatpalette_renamer_initclass();
    symbol *current = object_attr_getsym(first, S("style"));
    if (!current) current = S("");
    // Frees an earlier popup at once, dropping any name typed in it. One that is already closing
    // has cleared this pointer, so it is not freed twice.
    if (x->openrenamer) object_free(x->openrenamer);
    x->openrenamer = nullptr;
    atom a;
    atom_setobj(&a, &x->ob);
    auto *r = static_cast<t_renamer *>(object_new_typed(S("nobox"), S("renamer"), 1, &a));
    if (!r) return;
    fpr_make_patcher(r, x);
    fpr_make_view(r, x);
    fpr_make_boxes(r, rename, current);
    // Shown only when the boxes are in place; the entry is selected afterwards so that typing goes
    // straight into it.
    if (r->renamerview) object_attr_setlong(r->renamerview, S("visible"), 1);
    if (r->nameentry) object_method(r->nameentry, S("select"));
    x->openrenamer = &r->ob;
}

}  // namespace qor::editor::colours
