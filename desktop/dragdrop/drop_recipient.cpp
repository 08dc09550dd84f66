/*
 * Turns JUCE's drag callbacks for components, files and text into messages to one receiver object.
 * A component drag is found from its description string, a file drag from a key hashed out of its
 * paths, and text is first put into description form so that it can take the component route. The
 * receiver's answer to "acceptsdrag" may fill the drag's action list, and that list then steers
 * the rest: with no actions, entering starts a hover timer that repeats the move message, and
 * dropping sends "dragfail" instead of "dragdrop". Every callback must pass through fetch,
 * directly or through resolve, before it messages the receiver.
 */
#include "desktop/dragdrop/drop_recipient.h"

#include <cstring>
#include <string>
#include <vector>

#include "desktop/dragdrop/drag_records.h"
#include "kernel/messaging/symbol_by_text.h"
#include "platform/toolkit_text.h"
#include "qor/qor_clue.h"

namespace qor::desktop {
namespace {

constexpr int kHoverPeriodMs = 500;
constexpr std::size_t kPathSize = 2048;

// The path in the program's canonical text form (NFC, slashes), at most
// 2,048 bytes; the path as given when it cannot be conformed.
std::string canonical_path(const juce::String &file) {
    std::string text = file.toStdString();
    char *nfc = nullptr;
    long nfcsize = 0;
    if (qorstring_conform(text.data(), static_cast<long>(text.size()), &nfc, &nfcsize) && nfc) {
        text = nfc;
        sysmem_freeptr(nfc);
    }
    // A path needs room for its closing zero, so 2,047 bytes is the longest that passes. A longer
    // one gives an empty string, which fileDrag takes as a file to skip.
    if (text.size() >= kPathSize) return {};
    std::vector<char> out(kPathSize, 0);
    if (path_nameconform(text.c_str(), out.data(), 3, 3) == 0 && out[0]) return out.data();
    return text;
}

// The file's kind name from its folder and name, or from the search path.
// A folder splits into its own id and an empty name, which names no item
// in it: its kind is the folder kind.
symbol *kind_of(const std::string &full) {
    std::vector<char> name(kPathSize, 0);
    t_path path = 0;
    // Both a zero result and a non-zero folder id are needed; otherwise the whole string is looked
    // up as a name on the search path.
    const bool split = path_frompathname(full.c_str(), &path, name.data()) == 0 && path;
    if (split && !name[0]) return S("folder");
    if (!split) {
        // The buffer starts zeroed and the copy stops one byte short of its end, so the name stays
        // terminated even when it is cut.
        std::strncpy(name.data(), full.c_str(), kPathSize - 1);
        t_fourcc type = 0;
        path = 0;
        locatefile_extended(name.data(), &path, &type, nullptr, 0);
    }
    symbol *kind = nullptr;
    filekind_getname(name.data(), path, &kind);
    return kind ? kind : S("");
}

}  // namespace

DragRecipient::~DragRecipient() {
    hoverSource_ = nullptr;
    stopTimer();
}

// The receiver is looked up once and kept, while the reference is read afresh on each call.
// Clearing receiver_, as filesDropped does, makes the next call look it up again. False means that
// there is nobody to message.
bool DragRecipient::fetch() {
    if (!receiver_) receiver_ = getDragReceiver();
    if (!receiver_) return false;
    reference_ = getDragReference();
    return true;
}

t_jdrag *DragRecipient::getDrag(const juce::String &description) {
    if (!fetch()) return nullptr;
    return jdrag_fromstring(description.toRawUTF8());
}

t_jdrag *DragRecipient::resolve(const SourceDetails &details) {
    if (!details.description.isString()) return nullptr;
    return getDrag(details.description.toString());
}

// Reads the method's pointer-sized result as a yes or no. receiver_ must be set already, so
// callers go through fetch or resolve first.
long DragRecipient::ask(const char *selector, t_jdrag *drag) {
    return reinterpret_cast<t_ptr_int>(object_method(receiver_, S(selector), drag, reference_)) != 0 ? 1 : 0;
}

bool DragRecipient::isInterestedInDragSource(const SourceDetails &details) {
    t_jdrag *drag = resolve(details);
    if (!drag || !zgetfn(receiver_, S("acceptsdrag"))) return false;
    // Actions left from an earlier query go first, so the list holds just what this receiver
    // offers. "couldacceptdrag" is sent only after "acceptsdrag" has answered zero.
    jdrag_clearactions(drag);
    return ask("acceptsdrag", drag) || ask("couldacceptdrag", drag);
}

void DragRecipient::itemDragEnter(const SourceDetails &details) {
    t_jdrag *drag = resolve(details);
    if (!drag) return;
    juce::Component *source = details.sourceComponent.get();
    object_method(receiver_, S("dragenter"), drag, reference_, source, static_cast<long>(details.localPosition.x),
                  static_cast<long>(details.localPosition.y));
    // With an action already on offer there is nothing to wait for. Otherwise the timer repeats
    // the move message every 500 ms, even under a still mouse, giving the receiver further chances
    // to ask for a refresh.
    if (jdrag_actioncount(drag) > 0) return;
    hoverDrag_ = drag;
    hoverSource_ = source;
    startTimer(kHoverPeriodMs);
}

void DragRecipient::sendMove(t_jdrag *drag, juce::Component *source, int x, int y) {
    long refresh = 0;
    object_method(receiver_, S("dragmove"), drag, reference_, source, static_cast<long>(x), static_cast<long>(y),
                  &refresh);
    // The receiver sets refresh through the pointer when its offer has changed. The list is
    // emptied before asking again: two old actions followed by two new ones would otherwise leave
    // four.
    if (refresh) {
        jdrag_clearactions(drag);
        ask("acceptsdrag", drag);
    }
}

void DragRecipient::itemDragMove(const SourceDetails &details) {
    if (t_jdrag *drag = resolve(details))
        sendMove(drag, details.sourceComponent.get(), details.localPosition.x, details.localPosition.y);
}

void DragRecipient::timerCallback() {
    if (!hoverDrag_ || !fetch()) return;
    juce::Point<int> at = juce::Desktop::getMousePosition();
    // A null source component means screen coordinates, so this gives the same component-relative
    // point that the move callbacks carry.
    if (recipient_) at = recipient_->getLocalPoint(nullptr, at);
    sendMove(hoverDrag_, hoverSource_.get(), at.x, at.y);
}

void DragRecipient::itemDragExit(const SourceDetails &details) {
    // Stopped before the drag is resolved, so the hover ends even when the description no longer
    // yields a drag.
    stopTimer();
    t_jdrag *drag = resolve(details);
    if (!drag) return;
    object_method(receiver_, S("dragexit"), drag, reference_, details.sourceComponent.get());
    jclue_clear(0, 0);
}

juce::Point<int> DragRecipient::toScreen(int x, int y) const {
    return recipient_ ? recipient_->localPointToGlobal(juce::Point<int>(x, y)) : juce::Point<int>(x, y);
}

void DragRecipient::itemDropped(const SourceDetails &details) {
    stopTimer();
    t_jdrag *drag = resolve(details);
    if (!drag) return;
    // The screen point is stored before "dragdrop" is sent, because jdrag_process_drop opens its
    // menu at the drag's globalx and globaly.
    if (jdrag_actioncount(drag) > 0) {
        if (recipient_) {
            const juce::Point<int> g = toScreen(details.localPosition.x, details.localPosition.y);
            jdrag_setglobalcoords(drag, g.x, g.y);
        }
        object_method(receiver_, S("dragdrop"), drag, reference_, details.sourceComponent.get(),
                      static_cast<long>(details.localPosition.x), static_cast<long>(details.localPosition.y));
    } else {
        object_method(receiver_, S("dragfail"), drag, reference_);
    }
}

// --- Files --------------------------------------------------------------------------------------

symbol *DragRecipient::fileDragKey(const juce::StringArray &files) {
    // The paths are joined in the order given and hashed, so the same list gives the same key on
    // every callback, and enter, move and drop can reach one drag.
    std::string joined;
    for (const juce::String &f : files) joined += f.toStdString();
    char *digest = nullptr;
    symbol *key = S("");
    if (md5_hash(joined.data(), static_cast<long>(joined.size()), &digest) == 0 && digest) {
        key = gensym(digest);
        sysmem_freeptr(digest);
    }
    return key;
}

t_jdrag *DragRecipient::fileDrag(const juce::StringArray &files) {
    char isnew = 0;
    symbol *key = fileDragKey(files);
    t_jdrag *drag = jdrag_newhash(key, &isnew);
    // Items are added only when the key was new; repeated callbacks for the same files would
    // otherwise add them again.
    if (isnew) {
        for (const juce::String &file : files) {
            const std::string full = canonical_path(file);
            if (full.empty()) continue;
            atom args[3];
            atom_setsym(args, key);
            atom_setsym(args + 1, gensym(full.c_str()));
            atom_setsym(args + 2, kind_of(full));
            if (auto *item = static_cast<object *>(object_new_typed(S("nobox"), S("filedrag"), 3, args)))
                jdrag_addowned(drag, item);
        }
    }
    return drag;
}

bool DragRecipient::isInterestedInFileDrag(const juce::StringArray &files) {
    if (!fetch()) return false;
    t_jdrag *drag = fileDrag(files);
    if (!zgetfn(receiver_, S("acceptsdrag"))) return false;
    // The actions another component added to this keyed drag are kept aside
    // and come back when this one refuses.
    t_linklist *kept = drag->actions;
    // The receiver fills a fresh list, so its offer can be judged apart from the kept one. On
    // acceptance the new list stays and the old is freed; on refusal it is the other way round.
    // Exactly one of the two must survive as the drag's list.
    drag->actions = linklist_new();
    if (ask("acceptsdrag", drag) || ask("couldacceptdrag", drag)) {
        if (kept) object_free(kept);
        return true;
    }
    object_free(drag->actions);
    drag->actions = kept;
    return false;
}

void DragRecipient::fileDragEnter(const juce::StringArray &files, int x, int y) {
    if (!fetch()) return;
    t_jdrag *drag = fileDrag(files);
    object_method(receiver_, S("dragenter"), drag, reference_, nullptr, static_cast<long>(x), static_cast<long>(y));
    if (jdrag_actioncount(drag) > 0) return;
    hoverSource_ = nullptr;
    hoverDrag_ = drag;
    startTimer(kHoverPeriodMs);
}

void DragRecipient::fileDragMove(const juce::StringArray &files, int x, int y) {
    if (!fetch()) return;
    sendMove(fileDrag(files), nullptr, x, y);
}

void DragRecipient::fileDragExit(const juce::StringArray &files) {
    stopTimer();
    if (!fetch()) return;
    object_method(receiver_, S("dragexit"), fileDrag(files), reference_, nullptr);
    jclue_clear(0, 0);
}

// A dropped file's name becomes its bare name when the search path finds
// that name in the same folder.
void DragRecipient::shortenNames(t_jdrag *drag) {
    // For example, a file x.wav in folder 5 is renamed to plain "x.wav" if the search also finds
    // it in folder 5. If the search finds another x.wav in folder 7, the full path stays, since
    // the bare name would lead to the wrong file.
    const long n = jdrag_itemcount(drag);
    for (long i = 0; i < n; ++i) {
        object *item = jdrag_getobject(drag, i);
        if (!item || !zgetfn(item, S("getname"))) continue;
        symbol *name = nullptr;
        object_method(item, S("getname"), &name);
        if (!name) continue;
        std::vector<char> file(kPathSize, 0);
        t_path folder = 0;
        if (path_frompathname(name->name, &folder, file.data()) != 0 || !file[0]) continue;
        t_path found = 0;
        t_fourcc type = 0;
        std::vector<char> look(file);
        if (locatefile_extended_flags(look.data(), &found, &type, nullptr, 0, 9) == 0 && look[0] && found == folder)
            object_method(item, S("setname"), gensym(look.data()));
    }
}

void DragRecipient::filesDropped(const juce::StringArray &files, int x, int y) {
    stopTimer();
    if (!fetch()) return;
    t_jdrag *drag = fileDrag(files);
    if (jdrag_actioncount(drag) == 0) {
        object_method(receiver_, S("dragfail"), drag, reference_);
        return;
    }
    const juce::Point<int> g = toScreen(x, y);
    jdrag_setglobalcoords(drag, g.x, g.y);
    shortenNames(drag);
    // Handling "dragdrop" may free the receiver, so a weak pointer taken beforehand tells whether
    // it still exists. If so, the drop ends with the usual exit message and clue clearing; if not,
    // the stale pointer is dropped without being messaged.
    object *watch = weakptr_new(receiver_);
    object_method(receiver_, S("dragdrop"), drag, reference_, nullptr, static_cast<long>(x), static_cast<long>(y));
    const bool alive = watch && weakptr_get(watch) != nullptr;
    if (watch) object_free(watch);
    if (alive)
        fileDragExit(files);
    else
        receiver_ = nullptr;
}

// --- Text ---------------------------------------------------------------------------------------

DragRecipient::SourceDetails DragRecipient::textDetails(const juce::String &text, int x, int y) {
    // The description must be a string, because resolve rejects other kinds and hands the string
    // to jdrag_fromstring. There is no source component, so the receiver gets null for it.
    const juce::String form(qor::platform::toolkit_string(jdrag_text_tostring(text.toRawUTF8())));
    return SourceDetails(juce::var(form), nullptr, juce::Point<int>(x, y));
}

bool DragRecipient::isInterestedInTextDrag(const juce::String &text) {
    return isInterestedInDragSource(textDetails(text, 0, 0));
}
void DragRecipient::textDragEnter(const juce::String &text, int x, int y) { itemDragEnter(textDetails(text, x, y)); }
void DragRecipient::textDragMove(const juce::String &text, int x, int y) { itemDragMove(textDetails(text, x, y)); }
// The position is a placeholder, as itemDragExit doesn't read it.
void DragRecipient::textDragExit(const juce::String &text) { itemDragExit(textDetails(text, 0, 0)); }
void DragRecipient::textDropped(const juce::String &text, int x, int y) { itemDropped(textDetails(text, x, y)); }

}  // namespace qor::desktop
