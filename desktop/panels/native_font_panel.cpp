// The desktop's own font panel. The toolkit offers none, so these functions
// drive the program's font panel with the desktop panel's rules: changes
// count only once the panel was given a font; a proportional font chosen
// while fixed width is required is refused, and the font-panel object
// refreshes the panel at low priority. The program's panel has no colour
// control, so no colour is ever reported ("fontpanelfontcolor" stays).
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/pending_services.h"
#include "app/qor_receiver.h"
#include "desktop/panels/font_panel.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"

using qor::kernel::as_method;

namespace {

struct selected_font {
    bool has = false;
    juce::String name;
    double size = 0;
};
selected_font s_cu_selectedfont;
bool s_cu_fixedwidthonly = false;
bool s_cu_fontpanel_inited = false;

bool font_exists(const juce::String &name) {
    if (name.isEmpty()) return false;
    symbol *family = nullptr, *style = nullptr;
    jfont_normalizefontname(gensym(name.toRawUTF8()), &family, &style);
    if (!family) return false;
    const juce::String family_name = qor::platform::toolkit_string(family->name);
    return juce::Font::findAllTypefaceNames().contains(family_name, true) && name.startsWithIgnoreCase(family_name);
}

void refresh_from_targets(void *, symbol *, short, atom *) { fontpanel_refresh(); }

// A change the user made in the panel.
bool handle_change(const juce::String &name, double size) {
    if (!s_cu_selectedfont.has) return true;  // nothing counts before a selection
    bool refused = false;
    if (s_cu_fixedwidthonly && !jfont_isfixedwidth(name.toRawUTF8()))
        refused = true;
    else
        s_cu_selectedfont = {true, name, size > 0 ? size : s_cu_selectedfont.size};
    if (object *qor = qor::app::bound_receiver()) {
        object_attr_setsym(qor, S("fontpanelfontname"), gensym(s_cu_selectedfont.name.toRawUTF8()));
        object_attr_setfloat(qor, S("fontpanelfontsize"), s_cu_selectedfont.size);
    }
    if (refused) defer_low(nullptr, as_method(refresh_from_targets), nullptr, 0, nullptr);
    return true;
}

void init_panel() {
    qor::desktop::set_desktop_road(true);
    if (s_cu_fontpanel_inited) return;
    s_cu_fontpanel_inited = true;
    qor::desktop::set_font_change_handler(handle_change);
}

}  // namespace

extern "C" {

void cocoa_utils_fontpanel_show(long flag) {
    init_panel();
    qor::desktop::font_panel_show(flag);
}

long cocoa_utils_fontpanel_isvisible(void) { return s_cu_fontpanel_inited ? jucefontpanel_isvisible() : 0; }

void cocoa_utils_fontpanel_setselection(symbol *fontname, const t_jrgba *color, long fixedwidthonly, long mixed,
                                        double size) {
    init_panel();
    juce::String name = fontname ? qor::platform::toolkit_string(fontname->name) : juce::String();
    if (!font_exists(name)) {
        symbol *fallback = interface_preferences_getdefaultfontname();
        const juce::String given = fallback ? qor::platform::toolkit_string(fallback->name) : juce::String();
        name = font_exists(given) ? given : juce::String("Lucida Grande");
    }
    s_cu_selectedfont = {true, name, size};
    s_cu_fixedwidthonly = fixedwidthonly != 0;
    (void)color;  // the panel has no colour control
    qor::desktop::font_panel_setselection(gensym(name.toRawUTF8()), fixedwidthonly, mixed, size);
}

}  // extern "C"
