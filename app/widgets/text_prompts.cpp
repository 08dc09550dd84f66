// The one-line text prompt (or password prompt, or plain Yes/No/Cancel
// question) with its optional check box, as a toolkit alert window; and the
// exported prompts that end in it. The text of a confirmed prompt is kept
// here and freed at the next confirmed prompt: a caller reads it at once.
// A password is never written anywhere, and the field and the copies made of
// it are cleared when the prompt closes.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "app/widgets/dialogs_internal.h"
#include "app/widgets/widget_services.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_jdialog.h"

namespace {

enum : long {
    TEXT_PASSWORD = 0x02,
    TEXT_NOFIELD = 0x04,
    TEXT_NOCANCEL = 0x08,
    TEXT_YESNO = 0x10,
    TEXT_CHECKBOX = 0x20,
    TEXT_YESNO_ONLY = 0x40,
};

// The block last handed out; freed at the next confirmed prompt with a field.
char *g_last_text = nullptr;

std::mutex g_answer_lock;
qor::app::text_answerer g_answer = nullptr;
void *g_answer_arg = nullptr;

juce::String utf8(const char *text) { return qor::platform::toolkit_string(text); }

// The toolkit's text of a field, and a scrub of its one buffer once read.
void scrub(juce::String &s) {
    // A fresh string from getText() holds the only reference to its buffer.
    if (s.isEmpty()) return;
    auto *raw = const_cast<char *>(s.toRawUTF8());
    qor::app::scrub_bytes(raw, std::strlen(raw));
    s = juce::String();
}

long toolkit_prompt(qor::app::text_request &r) {
    using qor::app::ANSWER_ALTERNATE;
    using qor::app::ANSWER_DEFAULT;
    using qor::app::ANSWER_OTHER;
    juce::ToggleButton checkbox(utf8(r.checkbox && *r.checkbox ? r.checkbox : "Do not show this message again"));
    juce::AlertWindow w(utf8(r.message), r.field ? juce::String() : utf8(r.text), juce::MessageBoxIconType::NoIcon);
    w.addButton(utf8(r.buttons[0]), ANSWER_DEFAULT, juce::KeyPress(juce::KeyPress::returnKey));
    if (r.buttons[1]) w.addButton(utf8(r.buttons[1]), ANSWER_ALTERNATE, juce::KeyPress(juce::KeyPress::escapeKey));
    if (r.buttons[2])
        w.addButton(utf8(r.buttons[2]), ANSWER_OTHER,
                    r.buttons[1] ? juce::KeyPress() : juce::KeyPress(juce::KeyPress::escapeKey));
    juce::TextEditor *field = nullptr;
    if (r.field) {
        w.addTextEditor("text", utf8(r.text), "", r.password);
        field = w.getTextEditor("text");
        field->setSize(200, 24);
    }
    if (r.flags & TEXT_CHECKBOX) {
        // The alert writes a custom component's name above it, and a toggle
        // button is named by its text: the box would read twice.
        checkbox.setName({});
        checkbox.setToggleState(r.checked, juce::dontSendNotification);
        checkbox.setSize(300, 22);
        w.addCustomComponent(&checkbox);
    }
    if (field) {
        // The field starts with the keyboard and its whole text selected.
        juce::Component::SafePointer<juce::TextEditor> safe(field);
        juce::MessageManager::callAsync([safe] {
            if (!safe) return;
            safe->grabKeyboardFocus();
            safe->selectAll();
        });
    }
    qor::app::centre_on_window(w, r.syswind);
    cancel_juce_mouse_events();
    const long code = w.runModalLoop();
    r.checked = checkbox.getToggleState();
    if (field) {
        if (code == ANSWER_DEFAULT) {
            juce::String text = field->getText();
            r.entered.assign(text.toRawUTF8());
            scrub(text);
        }
        field->clear();
    }
    return code;
}

// Without a display: the texts (never a field's) to standard error, and the
// cancelling answer.
long write_prompt(const qor::app::text_request &r) {
    std::fprintf(stderr, "prompt: %s\n", r.message ? r.message : "");
    if (!r.field && r.text && *r.text) std::fprintf(stderr, "  %s\n", r.text);
    std::fprintf(stderr, "  buttons:");
    for (const char *b : r.buttons)
        if (b) std::fprintf(stderr, " [%s]", b);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    return 0;
}

}  // namespace

namespace qor::app {

void scrub_bytes(void *data, std::size_t size) {
    if (!data || size == 0) return;
    volatile auto *p = static_cast<volatile unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void scrub_string(std::string &s) {
    scrub_bytes(s.data(), s.size());
    s.clear();
}

void text_dialog_setanswerer(text_answerer answer, void *arg) {
    std::lock_guard<std::mutex> hold(g_answer_lock);
    g_answer = answer;
    g_answer_arg = arg;
}

}  // namespace qor::app

extern "C" {

long cocoa_utils_textdialog(const char *message, const char *text, const char *checkbox, long flags, char **out,
                            char *checked) {
    qor::app::text_request r;
    r.message = message ? message : "";
    r.text = text ? text : "";
    r.checkbox = checkbox;
    r.flags = flags;
    r.field = (flags & TEXT_NOFIELD) == 0;
    r.password = r.field && (flags & TEXT_PASSWORD) != 0;
    const bool yes_no = (flags & (TEXT_YESNO | TEXT_YESNO_ONLY)) != 0;
    r.buttons[0] = str_tr(yes_no ? "Yes" : "OK");
    r.buttons[1] = (flags & (TEXT_NOCANCEL | TEXT_YESNO_ONLY)) ? nullptr : str_tr("Cancel");
    r.buttons[2] = yes_no ? str_tr("No") : nullptr;
    r.checked = (flags & TEXT_CHECKBOX) && checked && *checked;
    if (checked) *checked = 0;
    if (out) *out = nullptr;

    qor::app::text_answerer answer = nullptr;
    void *arg = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_answer_lock);
        answer = g_answer;
        arg = g_answer_arg;
    }
    long code = 0;
    if (answer)
        code = answer(r, arg);
    else if (qor::app::toolkit_can_show())
        code = toolkit_prompt(r);
    else
        code = write_prompt(r);

    if ((flags & TEXT_CHECKBOX) && checked) *checked = r.checked ? 1 : 0;
    long result = 0;
    if (code == qor::app::ANSWER_DEFAULT) {
        if (r.field) {
            if (g_last_text) {
                qor::app::scrub_bytes(g_last_text, std::strlen(g_last_text));
                sysmem_freeptr(g_last_text);
            }
            g_last_text = nullptr;
            const std::size_t n = r.entered.size();
            g_last_text = static_cast<char *>(sysmem_newptrclear(static_cast<long>(n + 1)));
            if (g_last_text) std::memcpy(g_last_text, r.entered.data(), n);
            if (out) *out = g_last_text;
        }
        result = 1;
    } else if (code == qor::app::ANSWER_OTHER && yes_no) {
        result = 2;
    }
    qor::app::scrub_string(r.entered);
    return result;
}

// Suppressed, a prompt writes nothing: the caller's pointers keep what they
// held.
long jdialog_showtext(const char *prompt, const char *text, long flags, char **out) {
    if (qor::app::dialogs_suppressed()) return 0;
    if (out) *out = nullptr;
    return cocoa_utils_textdialog(prompt, text, nullptr, flags & ~TEXT_CHECKBOX, out, nullptr);
}

long jdialog_showtext_withtoggle(const char *prompt, const char *text, const char *checkbox, long flags, char **out,
                                 char *checked) {
    if (qor::app::dialogs_suppressed()) return 0;
    if (out) *out = nullptr;
    if (checkbox && *checkbox) flags |= TEXT_CHECKBOX;
    return cocoa_utils_textdialog(prompt, text, checkbox, flags, out, checked);
}

}  // extern "C"
