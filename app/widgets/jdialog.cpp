// The dialog service of the programming interface: the two-button alert that
// does not wait and cancelling it, the box editor, the multiple-file dialog
// and the name-and-password dialog. The text prompts are in
// text_prompts.cpp, the panels in panels.cpp.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/widgets/dialogs_internal.h"
#include "app/widgets/file_types.h"
#include "app/widgets/modal_editor.h"
#include "app/widgets/widget_services.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_jdialog.h"

namespace {

constexpr std::size_t kNameChars = 512;

// Hands the alert's ending to the caller's completion, once.
struct DialogCallback final : juce::ModalComponentManager::Callback {
    DialogCallback(void *context, jdialog_completion completion) : context_(context), completion_(completion) {}
    void modalStateFinished(int result) override {
        if (completion_) completion_(context_, static_cast<long>(result));
    }
    void *context_;
    jdialog_completion completion_;
};

// A dialog window whose close button ends its modal loop with 0.
class NativeDialogWindow final : public juce::DialogWindow {
public:
    NativeDialogWindow(const juce::String &title, juce::Colour background, bool escape_closes)
        : juce::DialogWindow(title, background, escape_closes, true) {}
    void closeButtonPressed() override {
        setVisible(false);
        exitModalState(0);
    }

    static int showModalDialog(const juce::String &title, juce::Component *content, juce::Component *centre_around,
                               juce::Colour background, bool escape_closes, bool resizable, bool corner_resizer) {
        NativeDialogWindow w(title, background, escape_closes);
        w.setUsingNativeTitleBar(true);
        w.setContentNonOwned(content, true);
        w.setResizable(resizable, corner_resizer);
        w.centreAroundComponent(centre_around, w.getWidth(), w.getHeight());
        w.setVisible(true);
        cancel_juce_mouse_events();
        return w.runModalLoop();
    }
};

// The name-and-password content: 430 by 220, the fields at fixed places.
class NameAndPasswordContentComponent final : public juce::Component,
                                              public juce::Button::Listener,
                                              public juce::TextEditor::Listener {
public:
    NameAndPasswordContentComponent(const juce::String &message, const juce::String &name,
                                    const juce::String &password, const juce::String &remember_text,
                                    bool remember)
        : message_label({}, message),
          name_label({}, "Name:"),
          password_label({}, "Password:"),
          name_editor("name"),
          password_editor("password", static_cast<juce::juce_wchar>(0x2022)),
          remember_button(remember_text),
          cancel_button("Cancel"),
          connect_button("Connect") {
        const juce::Colour text = juce::Colours::black;
        for (juce::Label *l : {&message_label, &name_label, &password_label}) {
            l->setColour(juce::Label::textColourId, text);
            addAndMakeVisible(l);
        }
        message_label.setJustificationType(juce::Justification::centred);
        name_label.setJustificationType(juce::Justification::centredRight);
        password_label.setJustificationType(juce::Justification::centredRight);
        name_editor.setText(name, false);
        password_editor.setText(password, false);
        for (juce::TextEditor *e : {&name_editor, &password_editor}) {
            e->addListener(this);
            addAndMakeVisible(e);
        }
        remember_button.setToggleState(remember, juce::dontSendNotification);
        remember_button.setColour(juce::ToggleButton::textColourId, text);
        remember_button.setColour(juce::ToggleButton::tickColourId, text);
        remember_button.setColour(juce::ToggleButton::tickDisabledColourId, juce::Colours::grey);
        remember_button.addListener(this);
        if (remember_text.isNotEmpty()) addAndMakeVisible(remember_button);
        for (juce::TextButton *b : {&cancel_button, &connect_button}) {
            b->addListener(this);
            addAndMakeVisible(b);
        }
        setSize(430, 220);
    }
    ~NameAndPasswordContentComponent() override {
        // The password leaves nothing behind: the field and our copy.
        password_editor.clear();
        if (password_out) qor::app::scrub_string(*password_out);
    }

    void resized() override {
        message_label.setBounds(50, 24, getWidth() - 100, 46);
        place_label(name_label, 75);
        place_label(password_label, 105);
        name_editor.setBounds(180, 75, 230, 25);
        password_editor.setBounds(180, 105, 230, 25);
        remember_button.setBounds(108, 140, 300, 18);
        cancel_button.setBounds(237, 180, 79, 23);
        connect_button.setBounds(330, 180, 79, 23);
    }

    void buttonClicked(juce::Button *b) override {
        if (b == &remember_button) {
            if (remember_out) *remember_out = remember_button.getToggleState() ? 1 : 0;
            return;
        }
        finish(b == &connect_button ? 1 : 0);
    }
    void textEditorTextChanged(juce::TextEditor &e) override {
        std::string *out = e.getName() == "password" ? password_out : name_out;
        if (!out) return;
        juce::String text = e.getText();
        qor::app::scrub_string(*out);
        out->assign(text.toRawUTF8());
        if (&e == &password_editor) {
            auto *raw = const_cast<char *>(text.toRawUTF8());
            qor::app::scrub_bytes(raw, std::strlen(raw));
        }
    }
    void textEditorReturnKeyPressed(juce::TextEditor &) override { finish(1); }
    void textEditorEscapeKeyPressed(juce::TextEditor &) override { finish(0); }
    void textEditorFocusLost(juce::TextEditor &) override {}

    juce::Label message_label, name_label, password_label;
    juce::TextEditor name_editor, password_editor;
    juce::ToggleButton remember_button;
    juce::TextButton cancel_button, connect_button;
    std::string *name_out = nullptr;
    std::string *password_out = nullptr;
    char *remember_out = nullptr;

private:
    void place_label(juce::Label &l, int y) {
        const int width = l.getFont().getStringWidth(l.getText());
        l.setBounds(170 - width, y, width + 5, 25);
    }
    void finish(int result) {
        for (juce::Component *p = getParentComponent(); p; p = p->getParentComponent())
            if (auto *w = dynamic_cast<juce::DialogWindow *>(p)) {
                w->exitModalState(result);
                return;
            }
    }
};

}  // namespace

extern "C" {

long jdialog_show2button_async(void *context, const char *title, const char *message, const char *button1,
                               const char *button2, jdialog_completion completion, void **shown) {
    if (shown) *shown = nullptr;
    if (!qor::app::toolkit_can_show()) {
        std::fprintf(stderr, "alert: %s\n  %s\n  buttons: [%s] [%s]\n", title ? title : "", message ? message : "",
                     button1 ? button1 : "", button2 ? button2 : "");
        std::fflush(stderr);
        if (completion) completion(context, 0);
        return 0;
    }
    auto &look = juce::LookAndFeel::getDefaultLookAndFeel();
    look.setColour(juce::AlertWindow::backgroundColourId, qor::app::theme_colour("inspector_background"));
    look.setColour(juce::AlertWindow::textColourId, qor::app::theme_colour("qorwindow_posttext"));
    cancel_juce_mouse_events();
    using qor::platform::toolkit_string;
    juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, toolkit_string(title),
                                       toolkit_string(message), toolkit_string(button1), toolkit_string(button2),
                                       nullptr, new DialogCallback(context, completion));
    if (shown) *shown = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    return 0;
}

void jdialog_cancel_async(void) {
    if (!juce::MessageManager::getInstanceWithoutCreating()) return;
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
}

long jdialog_boxeditorwindow(object *box, object *view, const char *heading, const char *text, long flags,
                             char **out) {
    if (qor::app::dialogs_suppressed() || !box) return -1;
    if (!view) {
        object *patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
        view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    }
    if (!view) return -1;
    auto *table = static_cast<qor::app::BoxComponentTable *>(object_method(view, gensym("patchercomponent")));
    juce::Component *anchor = table ? table->getBoxComponent(box) : nullptr;
    if (!anchor || !qor::app::toolkit_can_show()) return -1;
    auto window = std::make_unique<qor::app::ModalEditorWindow>(anchor, qor::platform::toolkit_string(text),
                                                                qor::platform::toolkit_string(heading),
                                                                (flags & 1) != 0);
    cancel_juce_mouse_events();
    if (window->runModalLoop() == 0) return -1;
    if (out) {
        juce::String edited;
        window->getEditorText(edited);
        const char *utf = edited.toRawUTF8();
        const std::size_t n = std::strlen(utf);
        *out = static_cast<char *>(sysmem_newptrclear(static_cast<long>(n + 1)));
        if (*out) std::memcpy(*out, utf, n);
    }
    return 0;
}

short jdialog_open_dialog_multi(t_linklist **chosen, t_path initial, const t_fourcc *types, short count) {
    if (chosen) *chosen = nullptr;
    if (!chosen) return 1;
    const long mode = qor::app::multiple_mode(types, count);
    t_filetypelist *list = nullptr;
    if (types && count > 0) list = filetypelist_from_types(types, count);
    const short result = qor::app::run_multiple_panel(chosen, initial, list, mode);
    if (list) sysmem_freeptr(list);
    if (result != 0) *chosen = nullptr;
    return result != 0 ? 1 : 0;
}

long jdialog_getnameandpasswordandremember(char *name, char *password, char *remember) {
    std::string name_result, password_result;
    char remember_result = remember ? *remember : 0;
    if (!qor::app::toolkit_can_show()) return 0;
    auto content = std::make_unique<NameAndPasswordContentComponent>(
        "enter name and password", qor::platform::toolkit_string(name), qor::platform::toolkit_string(password),
        remember ? "Remember Me" : "", remember_result != 0);
    content->name_out = &name_result;
    content->password_out = &password_result;
    content->remember_out = &remember_result;
    // The results start as the initial texts: confirming without typing
    // gives them back.
    name_result = name ? name : "";
    password_result = password ? password : "";
    const int result = NativeDialogWindow::showModalDialog({}, content.get(), nullptr, juce::Colours::white, false,
                                                           false, false);
    if (result != 0) {
        if (name) qor::app::copy_cut_text(name, kNameChars, name_result);
        if (password) qor::app::copy_cut_text(password, kNameChars, password_result);
        if (remember) *remember = remember_result;
    }
    content.reset();
    qor::app::scrub_string(password_result);
    qor::app::scrub_string(name_result);
    return result != 0 ? 1 : 0;
}

long jdialog_getnameandpassword(char *name, char *password) {
    return jdialog_getnameandpasswordandremember(name, password, nullptr);
}

}  // extern "C"
