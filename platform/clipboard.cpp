// The desktop's clipboard: text through the toolkit, the change count from
// the desktop layer's connection (every new owner of the clipboard, this
// program included, counts once). The image read is the drawing layer's.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

#include "platform/desktop.h"
#include "platform/desktop_components.h"
#include "platform/toolkit_text.h"
#include "platform/x11_desktop.h"
#include "qor/qor_memory.h"

namespace {
object *g_clipboard_patcher = nullptr;

// The toolkit reads another program's text in one property read of at most
// 400,000 bytes (it asks for no incremental transfer); this program's own
// text it hands back whole.
std::string clipboard_text() {
    if (!qor::platform::ensure_toolkit()) return {};
    return juce::SystemClipboard::getTextFromClipboard().toStdString();
}
}  // namespace

extern "C" {

void systemclip_beginpatchercontext(object *patcher) { g_clipboard_patcher = patcher; }
void systemclip_endpatchercontext(object *) { g_clipboard_patcher = nullptr; }
object *systemclip_currentpatcher(void) { return g_clipboard_patcher; }

long systemclip_clear(void) { return -1; }

long systemclip_gettext(long *length, char **handle) {
    const std::string text = clipboard_text();
    if (length) *length = static_cast<long>(text.size());
    // Nothing is copied of text over the limit: it is refused whole.
    if (!handle || static_cast<long>(text.size()) > kSystemClipTextLimit) return -1;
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
