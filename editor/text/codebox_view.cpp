// What one patcher view shows of a code box: see codebox.h.
#include <cmath>
#include <memory>

#include "app/widgets/widget_services.h"
#include "editor/text/codebox.h"
#include "kernel/foundation/translation.h"
#include "platform/toolkit_text.h"

namespace qor::editor {

namespace {

// The compile icon, shared by all components, read once.
std::unique_ptr<juce::Drawable> &compile_icon() {
    // The reference lets loading fill the slot and release empty it; a null pointer means no icon
    // is available, and painting then skips it.
    static std::unique_ptr<juce::Drawable> icon;
    return icon;
}

constexpr float kIconLeft = 10.f;
constexpr float kIconRight = 23.f;
constexpr float kIconHeight = 13.6f;
constexpr float kIconSize = 10.2f;
constexpr int kTop = 16;

// Clamping comes before the narrowing to a byte, which would otherwise wrap: 1.01 would round to
// 258 and end up as 2. In range, 0.5 gives 127.5 and rounds to 128.
juce::Colour rgba_colour(const double c[4]) {
    auto byte = [](double v) { return static_cast<juce::uint8>(std::lround(std::clamp(v, 0., 1.) * 255.)); };
    return juce::Colour(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]));
}

// A failed lookup gives a fully transparent colour, so an icon recoloured with it loses its black
// parts instead of stopping the paint.
juce::Colour theme_or_clear(const char *name) {
    t_jrgba c{0, 0, 0, 0}, off{};
    if (jcolor_getcolor(gensym(name), &c, &off) != 0) return juce::Colour(0x00000000);
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

}  // namespace

void CodeBoxComponent::loadCompileIcon() {
    if (compile_icon()) return;
    char name[] = "compile.svg";
    t_path path = 0;
    t_fourcc type = 0;
    // Along the search path, else in the program's "interfaces" folder with
    // its other icons.
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) {
        t_path interfaces = 0;
        if (path_sysnameinpath("interfaces", &interfaces) != 0 || !interfaces ||
            path_findfile(name, interfaces, &path, &type, nullptr, 0, 0, 1) != 0)
            return;
    }
    char full[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
    if (path_topathname(path, name, full) != 0) return;
    if (path_nameconform(full, native, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_NATIVE) != 0) return;
    const juce::File file(qor::platform::toolkit_string(native));
    std::unique_ptr<juce::XmlElement> xml = juce::XmlDocument::parse(file);
    // The parser returns null for a file that is unreadable or not well formed, so the pointer is
    // tested before the tag.
    if (!xml || !xml->hasTagName("svg")) return;
    compile_icon() = juce::Drawable::createFromSVG(*xml);
}

bool CodeBoxComponent::compileIconLoaded() { return compile_icon() != nullptr; }

void CodeBoxComponent::releaseCompileIcon() { compile_icon().reset(); }

// The box must not be null, since its object is handed to the editor right here. The component
// usually has no size yet, and resized() then lays out an empty editor until real bounds arrive.
CodeBoxComponent::CodeBoxComponent(t_codebox *box, bool drawicon)
    : box_(box), textEditor_(std::make_unique<JedTextEditor>(&box->box.b_ob)), drawicon_(drawicon) {
    fontHeight_ = codeEditor().getFont().getHeight();
    addAndMakeVisible(textEditor_->annotations());
    loadCompileIcon();
    resized();
    codeEditor().addJedListener(this);
}

CodeBoxComponent::~CodeBoxComponent() {
    // The listener goes first because codeEditor() reaches through textEditor_, which the next
    // line destroys.
    codeEditor().removeJedListener(this);
    textEditor_.reset();
}

// The margin and sidebar setters only store their values, so a change shows in the layout once
// this runs again. At 300 by 200 with a margin of 5 the editor gets x 5, y 16, width 290 and
// height 168; in the sidebar it gets the full height.
void CodeBoxComponent::resized() {
    const int w = getWidth(), h = getHeight(), m = margin_;
    if (insidebar_)
        textEditor_->annotations().setBounds(m, 0, std::max(0, w - 2 * m), std::max(0, h));
    else
        textEditor_->annotations().setBounds(m, kTop, std::max(0, w - 2 * m), std::max(0, h - 2 * kTop));
}

bool CodeBoxComponent::inIcon(juce::Point<float> p) const {
    const float h = static_cast<float>(getHeight());
    // The icon hangs from the bottom edge, so the area moves with the height: at height 100 it
    // spans y from 86.4 up to but not including 100.
    return p.x >= kIconLeft && p.x < kIconRight && p.y >= h - kIconHeight && p.y < h;
}

void CodeBoxComponent::paint(juce::Graphics &g) {
    if (insidebar_ || !drawing_) return;
    const int w = getWidth(), h = getHeight(), m = margin_;
    juce::Font font(juce::Font::getDefaultMonospacedFontName(), 12.5f, juce::Font::bold);
    const char *caption = box_ ? static_cast<const char *>(object_method(&box_->box.b_ob, gensym("getcaption")))
                               : nullptr;
    const juce::String text = juce::String::fromUTF8(str_tr(caption ? caption : ""));
    g.setColour(rgba_colour(box_->bgcolor));
    g.fillRect(0, 0, w, h - 17);
    g.fillRect(0, kTop, m + 1, h - 2 * kTop);
    g.fillRect(w - m - 1, kTop, m + 1, h - 2 * kTop);
    // This starts where the first rectangle ends; the height reaches past the component and is
    // clipped. The editor is a child, so it paints over the fill.
    g.fillRect(0, h - 17, w, h);
    g.setFont(font);
    g.setColour(rgba_colour(box_->textcolor));
    const int tw = static_cast<int>(std::lround(font.getStringWidthFloat(text)));
    // The text box is as tall as the component but shifted up so that its centre falls at kTop /
    // 2. At height 200 it starts at -92 and ends at 108, centring the caption on y 8.
    g.drawText(text, static_cast<int>(std::lround(w - tw - 5.0)), static_cast<int>(std::lround((kTop - h) / 2.0)), tw,
               h, juce::Justification::centredLeft, true);
    if (drawicon_ && compile_icon()) {
        // replaceColour changes the drawable itself, so a copy is coloured. Recolouring the shared
        // icon would use up its black, and later paints could not switch between the hover
        // colours.
        std::unique_ptr<juce::Drawable> copy = compile_icon()->createCopy();
        copy->replaceColour(juce::Colour(0xff000000),
                            theme_or_clear(iconHover_ ? "toolbar_enabled_on" : "toolbar_enabled_off"));
        const juce::Rectangle<float> r(kIconLeft, static_cast<float>(h) - kIconHeight, kIconSize, kIconSize);
        copy->drawWithin(g, r, juce::RectanglePlacement::centred, 1.0f);
    }
}

// Null while the component has no parent, so callers test the result.
juce::Component *CodeBoxComponent::boxComponent() const { return getParentComponent(); }

void CodeBoxComponent::mouseMove(const juce::MouseEvent &e) {
    if (insidebar_) return;
    const bool over = inIcon(e.position);
    if (over != iconHover_) {
        iconHover_ = over;
        repaint();
    }
}

void CodeBoxComponent::mouseExit(const juce::MouseEvent &) {
    if (insidebar_ || !iconHover_) return;
    iconHover_ = false;
    repaint();
}

void CodeBoxComponent::mouseDown(const juce::MouseEvent &e) {
    if (insidebar_) return;
    // A press on the icon never sets forwarding_, so the drag that follows does not move the box.
    if (drawicon_ && inIcon(e.position)) {
        iconPressed_ = true;
        repaint();
        return;
    }
    juce::Component *box = boxComponent();
    // The canvas around the box takes the keys.
    for (juce::Component *p = box ? box->getParentComponent() : nullptr; p; p = p->getParentComponent())
        if (p->getWantsKeyboardFocus()) {
            p->grabKeyboardFocus();
            break;
        }
    // The event is converted because the box expects positions in its own coordinates.
    if (box && !forwarding_) box->mouseDown(e.getEventRelativeTo(box));
    forwarding_ = true;
}

void CodeBoxComponent::mouseDrag(const juce::MouseEvent &e) {
    if (insidebar_ || !forwarding_) return;
    if (juce::Component *box = boxComponent()) {
        // Lowered during the call so that a drag passed back to this component returns at once
        // instead of recursing.
        forwarding_ = false;
        box->mouseDrag(e.getEventRelativeTo(box));
        forwarding_ = true;
    }
}

void CodeBoxComponent::mouseUp(const juce::MouseEvent &e) {
    if (insidebar_) return;
    if (forwarding_) {
        // Cleared before the call, so the gesture is already over here if the box's handler leads
        // back to this component.
        forwarding_ = false;
        if (juce::Component *box = boxComponent()) box->mouseUp(e.getEventRelativeTo(box));
    } else if (drawicon_ && inIcon(e.position)) {
        // Compiling needs both press and release on the icon. A press that slides off does
        // nothing, and a frame drag released over the icon takes the branch above.
        if (iconPressed_) object_method(&box_->box.b_ob, gensym("compile"));
    } else {
        // JUCE sends no mouseMove while a button is down, so the highlight is dropped here when
        // the release lands elsewhere.
        iconHover_ = false;
    }
    iconPressed_ = false;
    repaint();
}

// The editor's evaluate request sends the box the same message as a click on the icon.
void CodeBoxComponent::evaluate(JedCodeEditorComponent &) { object_method(&box_->box.b_ob, gensym("compile")); }

}  // namespace qor::editor
