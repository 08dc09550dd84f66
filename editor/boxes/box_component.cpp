#include "editor/boxes/box_component.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/canvas/patcher_component.h"
#include "kernel/messaging/symbol_by_text.h"

namespace qor::editor {

BoxComponent::BoxComponent(ZoomController &controller, object *view, t_jbox *box)
    : SelectableComponent(controller), view_(view), box_(box) {
    // Clicks reach the box (and its object, when the canvas lets them) where
    // the box's hit test finds a part of it.
    setInterceptsMouseClicks(true, true);
    setPaintingIsUnclipped(false);
}

juce::Rectangle<double> BoxComponent::getTargetBoundsCanvasRelative() const {
    t_rect r{};
    if (view_ && patcherview_get_presentation(view_) && jbox_get_presentation(box_))
        jbox_get_presentation_rect(box_, &r);
    else
        jbox_get_patching_rect(box_, &r);
    return {r.x, r.y, std::max(r.width, 1.0), std::max(r.height, 1.0)};
}

std::string BoxComponent::boxText(t_jbox *box) {
    object *tf = jbox_get_textfield(box);
    if (tf && zgetfn(tf, S("gettextptr"))) {
        char *text = nullptr;
        long size = 0;
        object_method(tf, S("gettextptr"), &text, &size);
        if (text && *text) return text;
    }
    // An object box keeps its text as atoms.
    if (box->b_binbuf && box->b_binbuf->a_argc > 0) {
        char *text = nullptr;
        long size = 0;
        if (atom_gettext(static_cast<long>(box->b_binbuf->a_argc), box->b_binbuf->a_argv, &size, &text, 0) == 0 && text) {
            std::string t(text);
            sysmem_freeptr(text);
            return t;
        }
    }
    return {};
}

void BoxComponent::paint(juce::Graphics &g) {
    markPainted();
    paintPlain(g);
}

void BoxComponent::notify_presentation() {
    // The box leaves or joins a presentation view, at its other rectangle.
    setVisible(!jbox_hiddenforview(box_, view_));
    updateComponentBounds();
}

void BoxComponent::repaintCanvasInset(double inset) {
    const int margin = static_cast<int>(std::ceil(std::max(0.0, inset) * controller_.getZoomFactor()));
    if (auto *parent = getParentComponent())
        parent->repaint(getBounds().expanded(margin));
    else
        repaint();
}

void BoxComponent::paintPlain(juce::Graphics &g) {
    const float zoom = static_cast<float>(controller_.getZoomFactor());
    const juce::Rectangle<float> area = getLocalBounds().toFloat();
    g.setColour(juce::Colour::fromFloatRGBA(0.97f, 0.97f, 0.97f, 1.0f));
    g.fillRect(area);
    g.setColour(juce::Colour::fromFloatRGBA(0.33f, 0.33f, 0.33f, 1.0f));
    g.drawRect(area, 1.0f);
    if (isSelected()) {
        // A selected box is outlined in the selection colour.
        const juce::Colour c = PatcherComponent::s_box_selectioncolor;
        g.setColour(c.isTransparent() ? juce::Colour::fromFloatRGBA(0.2f, 0.45f, 0.9f, 1.0f) : c.withAlpha(1.0f));
        g.drawRect(area, 2.0f * std::max(1.0f, zoom));
    }
    const double size = jbox_get_fontsize(box_);
    g.setFont(juce::Font(static_cast<float>((size > 0 ? size : 12.0) * zoom)));
    g.setColour(juce::Colours::black);
    g.drawText(juce::String::fromUTF8(boxText(box_).c_str()), area.reduced(4.0f * zoom, 0.0f),
               juce::Justification::centredLeft, true);
    // Inlets along the top, outlets along the bottom, where the box places them.
    g.setColour(juce::Colour::fromFloatRGBA(0.2f, 0.2f, 0.2f, 1.0f));
    for (long which : {0L, 1L}) {
        const long n = which ? jbox_numoutlets(box_) : jbox_numinlets(box_);
        for (long i = 0; i < n; ++i) {
            t_rect io{};
            if (jbox_ioplacement(box_, nullptr, i, &io, nullptr, which) != 0) continue;
            const float h = 2.0f * zoom;
            const float y = which ? area.getBottom() - h : 0.0f;
            g.fillRect(static_cast<float>(io.x) * zoom, y, static_cast<float>(io.width) * zoom, h);
        }
    }
}

}  // namespace qor::editor
