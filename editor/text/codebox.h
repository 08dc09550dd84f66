// The code box: a patcher box ("codebox", "codebox~", and "dict.codebox",
// which wraps a "dict") that keeps source code, shows it in a code editor in
// each view of its patcher, saves it with the patcher while "embed" is on and
// hands it to the object it wraps, whose errors it shows as annotations.
//
// CodeBoxComponent is what one patcher view shows of a code box: a frame in
// the box's background colour with the caption at the top right and the
// compile icon at the bottom left around a JedTextEditor. Presses on the
// frame go to the box's own component, so the box can be selected and
// dragged by its edge; presses inside the editor edit text.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <utility>
#include <vector>

#include "editor/text/code_editor.h"
#include "editor/text/jed_window.h"
#include "qor/qor.h"

namespace qor::editor {

class CodeBoxComponent;

struct t_codebox {
    t_jbox box;
    symbol *syntax;
    char loading;
    int32_t margin;
    t_atom_long insidebar;
    // One component per patcher view, in the order the views came; the
    // views hold the components.
    std::vector<std::pair<object *, CodeBoxComponent *>> *views;
    char *code;
    t_linklist *errors;
    char dirty;
    char drawermode;
    char wheelguard;
    double textcolor[4];
    double bgcolor[4];
    char fontpanel_isfixedwidth;
    char drawicon;
    double dummycolor[4];
    char editlocked;
    char linenumbers;
    char embed;
    object *wrapped;
    char updating;
    int32_t linenumberwidth;
    void *update;       // fetches the wrapped object's text
    void *colorupdate;  // applies the colours after a theme change
};

class CodeBoxComponent : public juce::Component, public JedCodeEditorComponent::JedListener {
public:
    CodeBoxComponent(t_codebox *box, bool drawicon);
    ~CodeBoxComponent() override;

    // Reads "compile.svg" along the search path once for all components; a
    // failure leaves it unread and a later component tries again.
    static void loadCompileIcon();
    static bool compileIconLoaded();
    static void releaseCompileIcon();

    void paint(juce::Graphics &g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void evaluate(JedCodeEditorComponent &) override;

    JedTextEditor &textEditor() { return *textEditor_; }
    JedCodeEditorComponent &codeEditor() { return textEditor_->codeEditor(); }
    t_codebox *codebox() const { return box_; }

    void setMargin(int m) { margin_ = m; }
    int margin() const { return margin_; }
    void setInsidebar(bool on) { insidebar_ = on; }
    bool insidebar() const { return insidebar_; }
    bool iconHover() const { return iconHover_; }
    bool iconPressed() const { return iconPressed_; }
    bool drawsIcon() const { return drawicon_; }
    // The compile icon's hot area in the component's coordinates.
    bool inIcon(juce::Point<float> p) const;

private:
    juce::Component *boxComponent() const;

    t_codebox *box_;
    std::unique_ptr<JedTextEditor> textEditor_;
    int margin_ = 0;
    bool drawing_ = true;
    float fontHeight_ = 0;
    bool iconHover_ = false;
    bool iconPressed_ = false;
    bool insidebar_ = false;
    bool forwarding_ = false;
    bool drawicon_ = true;
};

qorclass *codebox_class(symbol *name);

}  // namespace qor::editor

// Registers "codebox", "codebox~" and "dict.codebox" in "box" (once).
extern "C" void codebox_initclass(void);
