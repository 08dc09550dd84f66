// The alert and the file panels the dialogs end in: the toolkit's own alert
// window and a file chooser dialog over a file browser (never the desktop's
// chooser, which starts other programs). Without a display nothing waits: an
// alert writes its texts to standard error and takes its default answer, a
// panel answers "cancelled". A test may answer both in the user's place.
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "app/widgets/dialogs_internal.h"
#include "app/widgets/widget_services.h"
#include "kernel/foundation/utilities.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"

namespace {

std::atomic<bool> g_suppressed{false};
std::mutex g_answerers_lock;
alert_answerer g_alert_answer = nullptr;
void *g_alert_arg = nullptr;
panel_answerer g_panel_answer = nullptr;
void *g_panel_arg = nullptr;

bool given(const char *title) { return title && *title; }


short toolkit_alert(const t_alert_request &r) {
    juce::AlertWindow w(juce::String::fromUTF8(r.message), juce::String::fromUTF8(r.explanation),
                        juce::MessageBoxIconType::NoIcon);
    const int codes[3] = {1, 3, 2};
    for (int i = 0; i < 3; ++i) {
        if (!given(r.buttons[i])) continue;
        w.addButton(juce::String::fromUTF8(r.buttons[i]), codes[i]);
    }
    for (int i = 0; i < 3; ++i) {
        if (!given(r.buttons[i]) || r.enabled[i]) continue;
        for (juce::Component *child : w.getChildren())
            if (auto *b = dynamic_cast<juce::TextButton *>(child))
                if (b->getButtonText() == juce::String::fromUTF8(r.buttons[i])) b->setEnabled(false);
    }
    return static_cast<short>(w.runModalLoop());
}

void write_alert(const t_alert_request &r) {
    std::fprintf(stderr, "alert: %s\n", r.message);
    if (given(r.explanation)) std::fprintf(stderr, "  %s\n", r.explanation);
    std::fprintf(stderr, "  buttons:");
    for (int i = 0; i < 3; ++i)
        if (given(r.buttons[i])) std::fprintf(stderr, " [%s%s]", r.buttons[i], r.enabled[i] ? "" : " (disabled)");
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

juce::File folder_file(t_path path) {
    char name[QOR_PATH_CHARS] = {};
    if (!path || path_toabsolutesystempath(path, "", name) != 0) return {};
    return juce::File(juce::String::fromUTF8(name));
}

// The chosen file as a folder and a name, and its type among the list's.
bool take_file(const juce::File &file, t_panel_request &r) {
    char name[QOR_FILENAME_CHARS] = {};
    t_path path = 0;
    const std::string full = file.getFullPathName().toStdString();
    if (r.kind == PANEL_FOLDER) {
        if (path_frompathname(full.c_str(), &path, name) != 0) return false;
        *r.path = path;
        return true;
    }
    if (r.kind == PANEL_SAVE) {
        if (path_frompotentialpathname(full.c_str(), &path, name) != 0) return false;
    } else if (path_frompathname(full.c_str(), &path, name) != 0) {
        return false;
    }
    std::snprintf(r.name, QOR_FILENAME_CHARS, "%s", name);
    *r.path = path;
    if (r.type && r.kind == PANEL_OPEN) {
        t_fileinfo info{};
        if (path_fileinfo(name, path, &info) == 0 && info.type) {
            r.type->kind = FILETYPE_KIND_CODE;
            r.type->value.type = info.type;
        }
    }
    return true;
}

std::string suffix_text(symbol *suffix) {
    std::string text = suffix && suffix->name ? suffix->name : "";
    if (!text.empty() && text[0] == '.') text.erase(0, 1);
    return text;
}

// "*.a;*.b" for the list's types; empty when any file will do.
juce::String wildcards(const t_filetypelist *list) {
    juce::StringArray patterns;
    for (int64_t i = 0; list && i < list->count; ++i) {
        const t_filetype &t = list->types[i];
        symbol *suffix = nullptr;
        if (t.kind == FILETYPE_KIND_SUFFIX)
            suffix = t.value.suffix;
        else if (t.kind == FILETYPE_KIND_CODE)
            fileformat_typetofirstsuffix(t.value.type, &suffix);
        const std::string text = suffix_text(suffix);
        if (text.empty()) return {};  // a type without a suffix: show everything
        patterns.addIfNotAlreadyThere("*." + juce::String::fromUTF8(text.c_str()));
    }
    return patterns.joinIntoString(";");
}

// A saved name without an extension takes the chosen type's.
void add_extension(t_panel_request &r) {
    if (!r.autoextension || !r.type || r.type->kind != FILETYPE_KIND_CODE || std::strchr(r.name, '.')) return;
    symbol *suffix = nullptr;
    fileformat_typetofirstsuffix(r.type->value.type, &suffix);
    const std::string text = suffix_text(suffix);
    if (text.empty()) return;
    const std::string named = std::string(r.name) + "." + text;
    std::snprintf(r.name, QOR_FILENAME_CHARS, "%s", named.c_str());
}

short toolkit_panel(t_panel_request &r) {
    int flags = 0;
    if (r.kind == PANEL_FOLDER)
        flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
    else if (r.kind == PANEL_SAVE)
        flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    else
        flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::File start = folder_file(r.initial);
    if (r.kind == PANEL_SAVE && r.name && *r.name)
        start = (start == juce::File() ? juce::File::getCurrentWorkingDirectory() : start)
                    .getChildFile(juce::String::fromUTF8(r.name));
    const juce::String patterns = r.kind == PANEL_FOLDER ? juce::String() : wildcards(r.list);
    std::unique_ptr<juce::WildcardFileFilter> filter;
    if (patterns.isNotEmpty()) filter = std::make_unique<juce::WildcardFileFilter>(patterns, "*", "");
    juce::FileBrowserComponent browser(flags, start, filter.get(), nullptr);
    const char *title = given(r.prompt) ? r.prompt
                        : r.kind == PANEL_FOLDER ? "Choose Folder"
                        : r.kind == PANEL_SAVE  ? "Save As"
                                                : "Open";
    juce::FileChooserDialogBox box(juce::String::fromUTF8(title),
                                   juce::String::fromUTF8(given(r.message) ? r.message : ""), browser,
                                   r.kind == PANEL_SAVE, juce::Colours::lightgrey);
    if (!box.show()) return 1;
    const juce::File chosen = browser.getSelectedFile(0);
    if (!take_file(chosen, r)) return 1;
    if (r.kind == PANEL_SAVE) add_extension(r);
    return 0;
}

short run_panel(t_panel_request &r) {
    if (qor::app::dialogs_suppressed()) return -1;
    panel_answerer answer = nullptr;
    void *arg = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_answerers_lock);
        answer = g_panel_answer;
        arg = g_panel_arg;
    }
    if (answer) return answer(&r, arg);
    if (!qor::app::toolkit_can_show()) return 1;
    return toolkit_panel(r);
}

}  // namespace

namespace qor::app {

bool dialogs_suppressed() { return g_suppressed.load(); }
void dialogs_suppress(bool on) { g_suppressed.store(on); }

short show_alert(const t_alert_request &r, short headless_answer) {
    if (!r.message) return 0;
    alert_answerer answer = nullptr;
    void *arg = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_answerers_lock);
        answer = g_alert_answer;
        arg = g_alert_arg;
    }
    if (answer) return answer(&r, arg);
    if (!qor::app::toolkit_can_show()) {
        write_alert(r);
        return headless_answer;
    }
    return toolkit_alert(r);
}

}  // namespace qor::app

extern "C" {

void wind_advise_setanswerer(alert_answerer answer, void *arg) {
    std::lock_guard<std::mutex> hold(g_answerers_lock);
    g_alert_answer = answer;
    g_alert_arg = arg;
}

void jdialog_setanswerer(panel_answerer answer, void *arg) {
    std::lock_guard<std::mutex> hold(g_answerers_lock);
    g_panel_answer = answer;
    g_panel_arg = arg;
}

short wind_advise_impl(void *syswind, const char *message, const char *explanation, const char *button1,
                       const char *button2, const char *button3, char enabled1, char enabled2, char enabled3) {
    const t_alert_request r{syswind, message, explanation ? explanation : "", {button1, button2, button3},
                            {enabled1, enabled2, enabled3}};
    return qor::app::show_alert(r, given(button2) ? 3 : 1);
}

short jdialog_getfile_filetypelist(char *name, t_path *path, t_filetype *type, t_filetypelist *list, t_path initial,
                                   const char *message, const char *prompt) {
    t_panel_request r{PANEL_OPEN, name, path, type, list, initial, prompt, message, 0};
    return run_panel(r);
}

short jdialog_savefile_filetypelist(char *name, t_path *path, t_filetype *type, t_filetypelist *list,
                                    t_path initial, const char *suggested, const char *prompt, const char *message,
                                    short autoextension) {
    if (suggested && name && suggested != name) std::snprintf(name, QOR_FILENAME_CHARS, "%s", suggested);
    t_panel_request r{PANEL_SAVE, name, path, type, list, initial, prompt, message, autoextension};
    return run_panel(r);
}

short jdialog_choosefolder(t_path *path, t_path initial) {
    t_panel_request r{PANEL_FOLDER, nullptr, path, nullptr, nullptr, initial, nullptr, nullptr, 0};
    return run_panel(r);
}

}  // extern "C"
