// The colour well's view component: paints the well's colour as a disc or
// through a small picture whose black and white parts are recoloured, shows
// the caption on hover, drags the well and opens the colour popup on a
// click.
#include "editor/colours/colour_well.h"
#include "editor/colours/colour_fill.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "app/widgets/widget_services.h"
#include "editor/boxes/drag_out.h"
#include "qor/qor.h"

namespace qor::editor::colours {

namespace {

juce::FillType filltype_of(const t_fillspec &f, juce::Rectangle<float> r) { return fill_of(f, r); }

// Replaces, through the tree, every fill and stroke of a key colour. The
// new fill is made for each shape from its own bounds, in its own
// coordinates (a gradient placed in the component's would miss the shapes
// of a picture drawn scaled or moved).
struct remap_entry {
    juce::Colour key;
    std::function<juce::FillType(juce::Rectangle<float>)> fill;
};

void remap(juce::Component &c, const std::vector<remap_entry> &table) {
    if (auto *shape = dynamic_cast<juce::DrawableShape *>(&c)) {
        const juce::Rectangle<float> bounds = shape->getDrawableBounds();
        for (const remap_entry &e : table) {
            const juce::FillType &fill = shape->getFill();
            if (fill.isColour() && fill.colour == e.key) shape->setFill(e.fill(bounds));
            const juce::FillType &stroke = shape->getStrokeFill();
            if (stroke.isColour() && stroke.colour == e.key) shape->setStrokeFill(e.fill(bounds));
        }
    }
    for (juce::Component *child : c.getChildren()) remap(*child, table);
}

}  // namespace

ColorWellComponent::ColorWellComponent(t_colorwell *well) : well_(well) {
    fill_ = well->fill;
    background_ = toolkit(well->bgcolor);
    getPreview();
}

ColorWellComponent::~ColorWellComponent() = default;

void ColorWellComponent::getPreview() {
    symbol *p = well_->preview;
    if (!p || !*p->name) return;
    char name[512];
    std::snprintf(name, sizeof name, "cp_%s.svg", p->name);
    void *drawable = nullptr;
    if (services().preview_picture)
        drawable = services().preview_picture(gensym(name));
    else
        jsvg_load_drawable(gensym(name), &drawable);
    if (drawable) preview_ = static_cast<juce::Drawable *>(drawable);
}

void ColorWellComponent::setActive(bool flag, bool repaintIfChanged) {
    if (active_ == flag) return;
    active_ = flag;
    if (repaintIfChanged) repaint();
}

bool ColorWellComponent::pressDarkens() const {
    return pressed_ && isMouseButtonDown() && getWidth() * 0.67 >= press_.x;
}

juce::Colour ColorWellComponent::colourShown(bool *fillCase, double *alpha) const {
    t_jrgba c;
    *fillCase = false;
    if (well_->dynamiccolor_on) {
        c = dynamiccolor_rgba_from_colorname(well_->dynamiccolor);
    } else {
        *fillCase = well_->isfillattr != 0;
        if (well_->enable) {
            c = well_->fill.color;
        } else {
            t_jrgba off{};
            if (jcolor_getcolor(S("toolbar_disabled_inactive"), &c, &off) != 0) c = {0.5, 0.5, 0.5, 1};
        }
    }
    *alpha = c.alpha;
    return toolkit(c);
}

void ColorWellComponent::paint(juce::Graphics &g) {
    bool fillCase = false;
    double alpha = 1;
    const juce::Colour c = colourShown(&fillCase, &alpha);
    juce::Colour k = c;
    if (pressDarkens()) k = k.darker(0.5f);
    const float d = static_cast<float>(getHeight() - 6);
    const juce::Rectangle<float> area(3.0f, 3.0f, d, d);
    if (preview_) {
        if (active_) {
            g.setColour(background_.darker(0.4f));
            g.fillRect(0, 0, getHeight(), getHeight());
        }
        std::vector<remap_entry> table;
        if (alpha != 1) {
            // A translucent colour shows as a hard split: over black above,
            // over white below.
            const juce::Colour overBlack = juce::Colours::black.overlaidWith(c);
            const juce::Colour overWhite = juce::Colours::white.overlaidWith(c);
            // The gradient spans the whole shape with the change between 49
            // and 51 per cent: a gradient between two points so close would
            // get a one-entry colour table and show one colour only.
            table.push_back({juce::Colours::black, [overBlack, overWhite](juce::Rectangle<float> b) {
                                 juce::ColourGradient split(overBlack, b.getCentreX(), b.getY(), overWhite,
                                                            b.getCentreX(), b.getBottom(), false);
                                 split.addColour(0.49, overBlack);
                                 split.addColour(0.51, overWhite);
                                 return juce::FillType(split);
                             }});
        } else if (fillCase) {
            const t_fillspec f = fill_;
            table.push_back({juce::Colours::black, [f](juce::Rectangle<float> b) { return filltype_of(f, b); }});
        } else {
            table.push_back({juce::Colours::black, [k](juce::Rectangle<float>) { return juce::FillType(k); }});
        }
        const juce::Colour contrast = background_.contrasting(0.6f);
        table.push_back({juce::Colours::white, [contrast](juce::Rectangle<float>) { return juce::FillType(contrast); }});
        std::unique_ptr<juce::Drawable> copy = preview_->createCopy();
        remap(*copy, table);
        copy->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
        return;
    }
    if (fillCase)
        g.setFillType(filltype_of(fill_, {0, 0, d, d}));
    else
        g.setColour(k);
    g.fillEllipse(area);
}

void ColorWellComponent::mouseEnter(const juce::MouseEvent &) {
    object_method(well_, S("showcaption"));
    repaint();
}

void ColorWellComponent::mouseExit(const juce::MouseEvent &) {
    object_method(well_, S("hidecaption"));
    repaint();
}

void ColorWellComponent::mouseDown(const juce::MouseEvent &e) {
    press_ = e.getPosition();
    pressed_ = true;
    dragged_ = false;
    object_method(well_, S("hidecaption"));
    repaint();
}

juce::String ColorWellComponent::getDragSourceDescription() {
    return well_->draggable ? drag_text_of(&well_->box.b_ob) : juce::String();
}

void ColorWellComponent::mouseDrag(const juce::MouseEvent &e) {
    if (e.getPosition() == press_ && !dragged_) return;
    dragged_ = true;
    if (start_drag_out(*this, [this] { return getDragSourceDescription(); }, getHeight(), getHeight(), {0, 0}) &&
        isMouseOver())
        repaint();
}

void ColorWellComponent::mouseUp(const juce::MouseEvent &) {
    pressed_ = false;
    repaint();
    if (dragged_ || well_->disabled) return;
    showColorPopup();
}

void ColorWellComponent::showColorPopup() {
    object_method(well_, S("hidecaption"));
    if (systimer_gettime() - well_->popupclosetime > 500) object_method(well_, S("showpopup"));
}

}  // namespace qor::editor::colours
