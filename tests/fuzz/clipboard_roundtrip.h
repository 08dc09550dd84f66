// What must hold for any bytes another program puts on the clipboard: the
// "clipboard" class answers its kinds (the same twice while nothing
// changes), an object count of 0, 1 or 2 (0 for text that is no patcher),
// a dictionary or an error, atoms, a copy text within the bytes; pasting
// them into a small patcher either leaves no undo step and the patcher as
// it was, or one whose undo gives the patcher back and whose redo makes the
// same boxes again.
#pragma once

#include <cstdint>
#include <string>

#include "clipboard_standin.h"
#include "edit_undo_roundtrip.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::fuzz {

inline long clip_call(object *clip, const char *selector, void *a = nullptr, void *b = nullptr) {
    return static_cast<long>(reinterpret_cast<intptr_t>(object_method(clip, gensym(selector), a, b)));
}

inline std::string clipboard_roundtrip(const std::uint8_t *data, std::size_t size) {
    qor::test::install_patcher_standins();
    qor::test::clipboard_standin_scope scope;
    const std::string text(reinterpret_cast<const char *>(data), size);
    qor::test::clipboard_standin_put(text);
    object *clip = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("clipboard"), 0, nullptr));
    if (!clip) return "no clipboard object";
    std::string failure;
    const long kinds = clip_call(clip, "datatypes");
    // Text of any kind, and at most one kind of patcher text.
    const long patcher_kinds = kinds & (qor::editing::CLIP_LEGACY | qor::editing::CLIP_JSON | qor::editing::CLIP_ATTRIBUTES);
    if ((kinds & qor::editing::CLIP_TEXT) != (text.empty() ? 0 : qor::editing::CLIP_TEXT) ||
        (patcher_kinds & (patcher_kinds - 1)) != 0 || (kinds & qor::editing::CLIP_IMAGE))
        failure = "kinds that no text has";
    if (failure.empty() && clip_call(clip, "datatypes") != kinds) failure = "kinds changed without a change";
    const long count = clip_call(clip, "objectcount");
    if (failure.empty() && (count < 0 || count > 2)) failure = "object count out of range";
    if (failure.empty() && count != 0 && !(kinds & (qor::editing::CLIP_JSON | qor::editing::CLIP_LEGACY)))
        failure = "objects counted in text that is no patcher";
    t_dictionary *d = nullptr;
    const long err = clip_call(clip, "todictionary", &d);
    if (failure.empty() && (err == 0) != (d != nullptr)) failure = "todictionary answered 0 without a dictionary";
    if (d) object_free(d);
    for (short wrap : {0, 1}) {
        t_binbuf *b = binbuf_new();
        short flag = wrap;
        clip_call(clip, "tobinbuf", b, &flag);
        if (failure.empty() && flag != (text.find("qor v2;") != std::string::npos ? 1 : 0))
            failure = "tobinbuf's header flag is wrong";
        object_free(b);
    }
    char **h = sysmem_newhandle(0);
    clip_call(clip, "getcopytext", h);
    if (failure.empty() && sysmem_handlesize(h) > static_cast<long>(size) + 1) failure = "copy text beyond the bytes";
    sysmem_freehandle(h);
    object_free(clip);
    if (!failure.empty()) return failure;

    // Pasted into a small patcher, and undone.
    object *p = qor::test::make_patcher();
    if (!p) return "no patcher";
    qor::test::make_newobj(p, "pt.pass 1", 10, 10);
    qor::test::make_newobj(p, "pt.pass 2", 10, 60);
    object *c = jpatcher_get_controller(p);
    const std::string before = edit_document(p);
    const bool could = jpatchercontroller_canundo(c) != 0;
    jpatchercontroller_paste(c);
    if (jpatchercontroller_insidetransaction(c)) failure = "the paste left a transaction open";
    const bool stepped = jpatchercontroller_canundo(c) != 0 && !could;
    if (failure.empty() && stepped) {
        const long made = jpatcher_get_count(p);
        jpatchercontroller_undo(c);
        if (edit_document(p) != before) failure = "undoing the paste" + edit_difference(before, edit_document(p));
        jpatchercontroller_redo(c);
        if (failure.empty() && jpatcher_get_count(p) != made) failure = "redoing the paste made other boxes";
    } else if (failure.empty() && !stepped && edit_document(p) != before) {
        failure = "a paste that left no undo step changed the patcher";
    }
    object_free(p);
    // A pasted "p" opened its subpatcher's view, closed with the patcher.
    qor::test::close_orphan_views();
    return failure;
}

}  // namespace qor::fuzz
