// The desktop's clipboard: text through the toolkit (another program's read
// by the desktop layer, which takes it whole), the change count from
// the desktop layer's connection (every new owner of the clipboard, this
// program included, counts once). The image read is the drawing layer's.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

#include "platform/desktop.h"
#include "platform/desktop_components.h"
#include "platform/toolkit_text.h"
#include "platform/x11_desktop.h"
#include "qor/qor_memory.h"

// The toolkit's window that owns the clipboard while this program's text is
// on it (an X window id: the server's Window is an unsigned long).
namespace juce {
extern unsigned long juce_messageWindowHandle;
}

namespace {
object *g_clipboard_patcher = nullptr;

// What the clipboard read gave: its text, or a length past the limit.
struct clip_text {
    std::string text;
    bool too_large = false;
};

// This program's own text the toolkit hands back whole. Another program's is
// read through the desktop layer, pieces of an incremental transfer
// included: the toolkit reads it in one property read of at most 400,000
// bytes and would hand a larger patcher back cut short. Owners that offer no
// UTF-8 text (or none at all, when the older selection may hold some) are
// left to the toolkit.
clip_text clipboard_text() {
    clip_text got;
    if (!qor::platform::ensure_toolkit()) return got;
    const unsigned long owner = qor::platform::x11::clipboard_owner();
    if (owner != 0 && owner != juce::juce_messageWindowHandle) {
        using qor::platform::x11::transfer;
        const transfer t = qor::platform::x11::clipboard_read("UTF8_STRING",
                                                              static_cast<std::size_t>(kSystemClipTextLimit), got.text, 5000);
        if (t == transfer::too_large) {
            got.text.clear();
            got.too_large = true;
            return got;
        }
        if (t == transfer::ok) {
            // Some owners count the terminating zero as part of the text.
            while (!got.text.empty() && got.text.back() == '\0') got.text.pop_back();
            if (!juce::CharPointer_UTF8::isValidString(got.text.data(), static_cast<int>(got.text.size())))
                got.text = juce::String::fromUTF8(got.text.data(), static_cast<int>(got.text.size())).toStdString();
            return got;
        }
    }
    got.text = juce::SystemClipboard::getTextFromClipboard().toStdString();
    return got;
}
}  // namespace

bool qor::platform::clipboard_is_this_programs() {
    if (!qor::platform::ensure_toolkit()) return false;
    const unsigned long owner = qor::platform::x11::clipboard_owner();
    return owner != 0 && owner == juce::juce_messageWindowHandle;
}

extern "C" {

void systemclip_beginpatchercontext(object *patcher) { g_clipboard_patcher = patcher; }
void systemclip_endpatchercontext(object *) { g_clipboard_patcher = nullptr; }
object *systemclip_currentpatcher(void) { return g_clipboard_patcher; }

long systemclip_clear(void) { return -1; }

long systemclip_gettext(long *length, char **handle) {
    const clip_text got = clipboard_text();
    const std::string &text = got.text;
    if (length) *length = got.too_large ? kSystemClipTextLimit + 1 : static_cast<long>(text.size());
    // Nothing is copied of text over the limit: it is refused whole.
    if (!handle || got.too_large || static_cast<long>(text.size()) > kSystemClipTextLimit) return -1;
    if (sysmem_resizehandle(handle, static_cast<long>(text.size() + 1)) != 0) return -1;
    std::memcpy(*handle, text.data(), text.size());
    (*handle)[text.size()] = 0;
    return 0;
}

long systemclip_puttext_open(const char *text, int length) {
    return systemclip_puttext(text, static_cast<long>(length));
}

long systemclip_puttext(const char *text, long length) {
    if (!qor::platform::ensure_toolkit()) return 0;
    const juce::String s = text && length > 0 ? qor::platform::toolkit_string(text, static_cast<std::size_t>(length)) : juce::String();
    juce::SystemClipboard::copyTextToClipboard(s);
    // The toolkit leaves the new ownership in its connection's buffer; a
    // round trip sends it to the server now, so other programs see it.
    juce::SystemClipboard::getTextFromClipboard();
    return 0;
}

long systemclip_changenumber(void) { return static_cast<long>(qor::platform::x11::clipboard_changes()); }
long systemclip_privatechangenumber(void) { return systemclip_changenumber(); }

}  // extern "C"
