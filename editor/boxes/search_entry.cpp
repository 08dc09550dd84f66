// "searchentry": a one-line search field. Each edit notifies its clients
// "searchtext" with the text as a symbol; Return notifies "openquery" and
// "searchentry_enter". "set" (and "setimmediate") put a text in without
// notifying; "select" selects the whole text and takes the keyboard focus. "emptytext" is shown while the field is
// empty; "searchtype" names what is searched (kept for its clients).
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <vector>

#include "editor/boxes/interface_boxes.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {
namespace {

symbol *S(const char *s) { return gensym(s); }

class SearchField;

struct t_searchentry {
    t_jbox box;
    symbol *text;
    symbol *emptytext;
    symbol *searchtype;
    double fontsize;
    std::vector<juce::Component::SafePointer<SearchField>> *fields;
};

qorclass *g_class = nullptr;

class SearchField : public juce::TextEditor, private juce::Timer {
public:
    explicit SearchField(t_searchentry *x) : x_(x) {
        setMultiLine(false);
        setFont(juce::Font(static_cast<float>(x->fontsize > 0 ? x->fontsize : 12)));
        setTextToShowWhenEmpty(juce::String::fromUTF8(x->emptytext ? x->emptytext->name : ""), juce::Colours::grey);
        setText(juce::String::fromUTF8(x->text ? x->text->name : ""), juce::dontSendNotification);
        onTextChange = [this] {
            if (!x_) return;
            x_->text = gensym(getText().toRawUTF8());
            object_notify(x_, S("searchtext"), x_->text);
        };
        onReturnKey = [this] {
            if (!x_) return;
            object_notify(x_, S("openquery"), nullptr);
            if (x_) object_notify(x_, S("searchentry_enter"), nullptr);
        };
    }
    void forget() { x_ = nullptr; }

    // Selects the whole text and takes the keyboard focus. A field in a
    // window that is only coming up (a popup whose window the system has not
    // mapped yet) cannot take it now, and the window, once it gets the focus,
    // hands it to its default component: the field asks again for a moment.
    void selectAndFocus() {
        selectAll();
        focusTries_ = 0;
        if (!takeFocus()) startTimer(25);
    }

private:
    bool takeFocus() {
        if (isShowing()) grabKeyboardFocus();
        return hasKeyboardFocus(false);
    }
    void timerCallback() override {
        if (takeFocus() || ++focusTries_ >= 60) stopTimer();
    }

    t_searchentry *x_;
    int focusTries_ = 0;
};

void *searchentry_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_class) return nullptr;
    auto *x = static_cast<t_searchentry *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->text = S("");
    x->emptytext = S("");
    x->searchtype = S("");
    x->fontsize = 12;
    x->fields = new std::vector<juce::Component::SafePointer<SearchField>>;
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        delete x->fields;
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void searchentry_free(t_searchentry *x) {
    for (auto &f : *x->fields)
        if (f) f->forget();
    jbox_free(&x->box);
    delete x->fields;
}

void searchentry_newpatcherview(t_searchentry *x, object *view) {
    if (!view) return;
    auto *field = new SearchField(x);
    field->setVisible(true);
    object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(field));
    x->fields->push_back(field);
}

void searchentry_viewnothing(t_searchentry *, object *) {}

void searchentry_set(t_searchentry *x, symbol *s) {
    x->text = s ? s : S("");
    for (auto &f : *x->fields)
        if (f) f->setText(juce::String::fromUTF8(x->text->name), juce::dontSendNotification);
}

void searchentry_select(t_searchentry *x) {
    for (auto &f : *x->fields)
        if (f) f->selectAndFocus();
}

t_qor_err searchentry_notify(t_searchentry *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

}  // namespace
}  // namespace qor::editor

using namespace qor::editor;

extern "C" void searchentry_initclass(void) {
    if (g_class) return;
    qorclass *c = class_new("searchentry", as_method(searchentry_new), as_method(searchentry_free),
                            sizeof(t_searchentry), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(searchentry_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(searchentry_viewnothing), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(searchentry_viewnothing), "patcherview_vis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(searchentry_viewnothing), "patcherview_invis", ARG_DIRECT, 0);
    class_addmethod(c, as_method(searchentry_set), "set", ARG_SYM, 0);
    class_addmethod(c, as_method(searchentry_set), "setimmediate", ARG_SYM, 0);
    class_addmethod(c, as_method(searchentry_select), "select", 0);
    class_addmethod(c, as_method(searchentry_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("emptytext", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_searchentry, emptytext)));
    class_addattr(c, attr_offset_new("searchtype", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_searchentry, searchtype)));
    class_addattr(c, attr_offset_new("fontsize", gensym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_searchentry, fontsize)));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 150. 22.");
    class_register(gensym("box"), c);
    g_class = c;
}
