// The alert and the file panels the dialogs end in: the toolkit's own alert
// window, and a file dialog of ours over the toolkit's file browser (never
// the desktop's chooser, which starts other programs). Without a display
// nothing waits: an alert writes its texts to standard error and takes its
// cancelling answer, a panel answers "cancelled". A test may answer both in
// the user's place.
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/widgets/dialogs_internal.h"
#include "app/widgets/file_types.h"
#include "app/widgets/widget_services.h"
#include "kernel/foundation/utilities.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_jdialog.h"

namespace {

using qor::app::ANSWER_ALTERNATE;
using qor::app::ANSWER_DEFAULT;
using qor::app::ANSWER_OTHER;
using qor::kernel::fourcc;

// Read by run_panel and the save entry point. Alerts and the multiple-file panel do not consult
// it.
std::atomic<bool> g_suppressed{false};
// Guards the two answerers and their arguments. Each pair is set and copied in one hold, so a
// function is never called with another's argument. The call itself happens after the lock is
// released, so an answerer may set a new one without deadlock.
std::mutex g_answerers_lock;
alert_answerer g_alert_answer = nullptr;
void *g_alert_arg = nullptr;
panel_answerer g_panel_answer = nullptr;
void *g_panel_arg = nullptr;

// A null title and an empty one both count as absent.
bool given(const char *title) { return title && *title; }

// The multiple-file panel's kind, beside the kinds of t_panel_request, and
// what it takes beyond that request.
constexpr long PANEL_MULTIPLE = 3;
// mode is a set of PANEL_ flags saying what may be chosen. chosen receives the new list, and is
// written just when the user confirms.
struct multiple_request {
    long mode = 0;
    t_linklist **chosen = nullptr;
};
juce::String utf8(const char *text) { return qor::platform::toolkit_string(text); }

// --- The alert -------------------------------------------------------------------

// How an alert ended, as its caller hears it: 1 the first button, 3 the
// second, 2 any other ending when a third title is given, else 3.
short alert_answer(long code, const char *third) {
    if (code == ANSWER_DEFAULT) return 1;
    if (code == ANSWER_ALTERNATE) return 3;
    return given(third) ? 2 : 3;
}

// The answer codes of the first, second and third button.
constexpr long kButtonCodes[3] = {ANSWER_DEFAULT, ANSWER_ALTERNATE, ANSWER_OTHER};

// The button Escape presses: "Cancel" when there is one, else the second,
// else the first.
int cancelling_button(const t_alert_request &r) {
    // Matches the English word as well as its translation. {"Yes", "No", null} has neither, so the
    // second button, index 1, is taken; a lone "OK" gives 0.
    for (int i = 0; i < 3; ++i)
        if (given(r.buttons[i]) && (std::strcmp(r.buttons[i], "Cancel") == 0 ||
                                    std::strcmp(r.buttons[i], str_tr("Cancel")) == 0))
            return i;
    return given(r.buttons[1]) ? 1 : 0;
}

// Each button carries its answer code as the result of the modal loop, and alert_answer turns that
// code into the caller's 1, 2 or 3. Blocks until the alert is ended.
short toolkit_alert(const t_alert_request &r) {
    juce::AlertWindow w(utf8(r.message), utf8(r.explanation), juce::MessageBoxIconType::NoIcon);
    const int escape = cancelling_button(r);
    // Without any title the alert still has a button to end it: an "OK"
    // that answers as the first button, with Return and Escape.
    if (!given(r.buttons[0]) && !given(r.buttons[1]) && !given(r.buttons[2]))
        w.addButton(utf8(str_tr("OK")), static_cast<int>(kButtonCodes[0]), juce::KeyPress(juce::KeyPress::returnKey),
                    juce::KeyPress(juce::KeyPress::escapeKey));
    // A missing title is skipped without renumbering the others: the third button keeps
    // ANSWER_OTHER even when there is no second. With a single first title, that button gets both
    // Return and Escape.
    for (int i = 0; i < 3; ++i) {
        if (!given(r.buttons[i])) continue;
        juce::KeyPress key;
        if (i == 0) key = juce::KeyPress(juce::KeyPress::returnKey);
        juce::KeyPress second = i == escape ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress();
        w.addButton(utf8(r.buttons[i]), static_cast<int>(kButtonCodes[i]), key, second);
    }
    // A disabled button is shown but ends nothing; Escape then does nothing
    // either when it is the cancelling one.
    for (juce::Component *child : w.getChildren())
        if (auto *b = dynamic_cast<juce::TextButton *>(child))
            for (int i = 0; i < 3; ++i)
                if (b->getCommandID() == kButtonCodes[i] && !r.enabled[i]) b->setEnabled(false);
    // Otherwise the window would end itself with 0 on an Escape that no button takes, and
    // alert_answer would report that as a real answer.
    w.setEscapeKeyCancels(false);
    qor::app::centre_on_window(w, r.syswind);
    // The modal loop takes over the mouse, so the component below it is first told that the mouse
    // has left. It would otherwise stay highlighted or pressed while the alert is up.
    cancel_juce_mouse_events();
    return alert_answer(w.runModalLoop(), r.buttons[2]);
}

// Needs a non-null message, which show_alert checks beforehand. Titles are written in brackets, so
// a replace question ends in "buttons: [Replace] [Cancel]".
void write_alert(const t_alert_request &r) {
    std::fprintf(stderr, "alert: %s\n", r.message);
    if (given(r.explanation)) std::fprintf(stderr, "  %s\n", r.explanation);
    std::fprintf(stderr, "  buttons:");
    for (int i = 0; i < 3; ++i)
        if (given(r.buttons[i])) std::fprintf(stderr, " [%s%s]", r.buttons[i], r.enabled[i] ? "" : " (disabled)");
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

// --- The file panel --------------------------------------------------------------

juce::File folder_file(t_path path) {
    // An empty File stands for no path or one that cannot be converted; toolkit_panel then starts
    // in the home folder.
    char name[QOR_PATH_CHARS] = {};
    if (!path || path_toabsolutesystempath(path, "", name) != 0) return {};
    return juce::File(utf8(name));
}

// Lists what the dialog's filters and the package switch allow.
struct listing_filter final : juce::FileFilter {
    listing_filter() : juce::FileFilter("") {}
    // Reads the fields anew for each item, so changing filters or package_contents takes effect
    // with the browser's next refresh.
    bool isFileSuitable(const juce::File &f) const override {
        return qor::app::file_listed(f.getFullPathName().toStdString(), filters, package_contents);
    }
    // Folders go through the same test as files, because a package is a folder on disk that may
    // have to be listed like a file.
    bool isDirectorySuitable(const juce::File &f) const override { return isFileSuitable(f); }
    std::vector<std::string> filters;
    bool package_contents = false;
};

// The dialog: the browser, a new-folder button, the package box (when the
// filters name packages), and for saving the "Filetypes:" choice kept in
// step with the typed name.
class file_panel final : public juce::Component,
                         private juce::FileBrowserListener,
                         private juce::TextEditor::Listener {
public:
    file_panel(int flags, const juce::File &start, std::vector<std::string> filters,
               std::vector<qor::app::save_choice> choices, bool folders)
        : choices_(std::move(choices)),
          browser_(flags, start, &filter_, nullptr),
          confirm_(browser_.getActionVerb()),
          cancel_(str_tr("Cancel")),
          new_folder_(str_tr("New Folder")),
          packages_(str_tr("Show Package Contents")),
          types_label_({}, "Filetypes:") {
        filter_.filters = std::move(filters);
        addAndMakeVisible(browser_);
        addAndMakeVisible(confirm_);
        addAndMakeVisible(cancel_);
        browser_.addListener(this);
        confirm_.onClick = [this] { confirm(); };
        cancel_.onClick = [this] { finish(0); };
        // A new folder makes sense where the result may lie in it: when choosing folders and when
        // saving.
        if (folders || browser_.isSaveMode()) {
            addAndMakeVisible(new_folder_);
            new_folder_.onClick = [this] { make_folder(); };
        }
        // The package box appears when this pattern is among the filters. Ticking it changes the
        // filter and lists the folder again.
        for (const std::string &f : filter_.filters)
            if (f == "*.tzdv") {
                addAndMakeVisible(packages_);
                packages_.onClick = [this] {
                    filter_.package_contents = packages_.getToggleState();
                    browser_.refresh();
                };
            }
        if (choices_.size() >= 2) {
            addAndMakeVisible(types_label_);
            addAndMakeVisible(types_);
            types_label_.setJustificationType(juce::Justification::centredRight);
            types_label_.setColour(juce::Label::textColourId, juce::Colours::lightgrey);
            // Item identifiers start at 1 because the combo box keeps 0 for "nothing selected".
            // The rest of the class uses the zero-based index, which equals the position in
            // choices_.
            for (std::size_t i = 0; i < choices_.size(); ++i)
                types_.addItem(qor::platform::toolkit_string(choices_[i].description), static_cast<int>(i) + 1);
            types_.setSelectedItemIndex(0, juce::dontSendNotification);
            types_.onChange = [this] { allow(types_.getSelectedItemIndex()); };
        }
        // Even a single choice, which gets no popup, narrows the listing to its extensions.
        if (!choices_.empty()) allow(0);
        if (juce::TextEditor *name = name_field()) name->addListener(this);
        confirm_.addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
        // Comes last because setSize runs resized(), which leaves room for the optional controls
        // according to which of them are visible by now.
        setSize(620, 440);
    }

    // The dialog starts with the keyboard in the name field (when it may be
    // typed in), its text selected: typing replaces the proposed name and
    // Return saves or opens what it names.
    void take_keys() {
        juce::TextEditor *name = name_field();
        if (!name || name->isReadOnly()) return;
        name->grabKeyboardFocus();
        name->selectAll();
    }
    // The browser and its name field are still alive here, since members are destroyed after this
    // body. The listeners are taken off before that begins.
    ~file_panel() override {
        if (juce::TextEditor *name = name_field()) name->removeListener(this);
        browser_.removeListener(this);
    }

    juce::FileBrowserComponent &browser() { return browser_; }
    // The file a save ends with, for the chosen item and choice (set by a
    // save dialog).
    std::function<juce::File(const juce::File &, int)> saved_as;
    // Gives -1 without choices, 0 for a single one that has no popup, else the popup's index.
    // with_extension relies on -1 meaning "no choice".
    int choice() const { return choices_.size() >= 2 ? types_.getSelectedItemIndex() : (choices_.empty() ? -1 : 0); }

    // Strips are cut from the bottom upwards and the browser gets what is left, so the order of
    // the blocks is the order on screen. At 620 by 440 the row is 604 wide: the popup takes 302
    // and starts at x 159, its label at 87.
    void resized() override {
        auto area = getLocalBounds().reduced(8);
        auto bottom = area.removeFromBottom(28);
        cancel_.setBounds(bottom.removeFromRight(90));
        bottom.removeFromRight(8);
        confirm_.setBounds(bottom.removeFromRight(90));
        if (new_folder_.isVisible()) new_folder_.setBounds(bottom.removeFromLeft(110));
        area.removeFromBottom(8);
        if (types_.isVisible()) {
            auto row = area.removeFromBottom(28);
            const int popup = std::max(192, row.getWidth() / 2);
            const int left = (row.getWidth() - popup) / 2;
            types_.setBounds(row.getX() + left, row.getY(), popup, 24);
            types_label_.setBounds(row.getX() + left - 8 - 64, row.getY(), 64, 24);
            area.removeFromBottom(4);
        }
        if (packages_.isVisible()) {
            packages_.setBounds(area.removeFromBottom(24).removeFromLeft(220));
            area.removeFromBottom(4);
        }
        browser_.setBounds(area);
    }

private:
    // Looks for the name field among the browser's direct children, as the first text editor
    // there. Callers must expect null.
    juce::TextEditor *name_field() {
        for (juce::Component *c : browser_.getChildren())
            if (auto *t = dynamic_cast<juce::TextEditor *>(c)) return t;
        return nullptr;
    }
    // Ends the modal loop in toolkit_panel with 1 for a confirmed choice or 0 for a cancelled one.
    // Outside a dialog window it does nothing.
    void finish(int result) {
        if (auto *w = findParentComponentOfClass<juce::DialogWindow>()) w->exitModalState(result);
    }
    // The button, a double click and a typed path all end here. An invalid item leaves the dialog
    // open. The replace question is about the file saved_as returns: "song" typed for a choice
    // with the extension qorpat asks about "song.qorpat".
    void confirm() {
        if (!browser_.currentFileIsValid() && !(browser_.isSaveMode() && browser_.getNumSelectedFiles() > 0)) return;
        if (browser_.isSaveMode() && saved_as && !replace_agreed(saved_as(browser_.getSelectedFile(0), choice())))
            return;
        finish(1);
    }
    // A save over a file that exists asks first; declined, the dialog stays
    // for another name.
    bool replace_agreed(const juce::File &target) {
        if (!target.exists()) return true;
        const std::string message = "\u201c" + target.getFileName().toStdString() +
                                    "\u201d already exists. Do you want to replace it?";
        const std::string explanation = "A file with the same name already exists in \u201c" +
                                        target.getParentDirectory().getFileName().toStdString() +
                                        "\u201d. Replacing it will overwrite its current contents.";
        juce::ComponentPeer *peer = getPeer();
        // The request holds bare pointers into message and explanation, so both strings must live
        // until show_alert returns. Passing this dialog's own window handle centres the question
        // over it.
        const t_alert_request ask{peer ? peer->getNativeHandle() : nullptr,
                                  message.c_str(),
                                  explanation.c_str(),
                                  {str_tr("Replace"), str_tr("Cancel"), nullptr},
                                  {1, 1, 0}};
        // Just the first button, Replace, answers 1. Cancel and Escape give 3, and the save is not
        // confirmed.
        return qor::app::show_alert(ask) == 1;
    }
    void make_folder() {
        // Made in the folder now shown. When the name is taken a number is added to it, so an
        // existing folder is not reused.
        juce::File folder = browser_.getRoot().getNonexistentChildFile(str_tr("untitled folder"), "", false);
        if (folder.createDirectory()) browser_.refresh();
    }
    // The allowed extensions become the choice's.
    void allow(int index) {
        // Callers may pass the -1 of "nothing selected"; the filters then stay as they are.
        if (index < 0 || index >= static_cast<int>(choices_.size())) return;
        filter_.filters.clear();
        // The choices hold bare extensions and the filter holds patterns, so "qorpat" becomes
        // "*.qorpat".
        for (const std::string &e : choices_[static_cast<std::size_t>(index)].extensions)
            filter_.filters.push_back("*." + e);
        browser_.refresh();
    }
    // The name field keeps the keys it is given: Escape there cancels as it
    // does anywhere else in the dialog.
    void textEditorEscapeKeyPressed(juce::TextEditor &) override { finish(0); }
    // Return after a typed path to a file chooses it (the browser alone only
    // goes to its folder); a plain name or a folder is left to the browser.
    void textEditorReturnKeyPressed(juce::TextEditor &editor) override {
        if (!editor.getText().containsChar(juce::File::getSeparatorChar())) return;
        const juce::File typed = browser_.getSelectedFile(0);
        // The typed file need not exist, but its folder must. For opening, confirm() still turns
        // down a file that is not there.
        if (!typed.isDirectory() && typed.getParentDirectory().isDirectory()) confirm();
    }
    // Typing an extension that belongs to a choice selects that choice. A name that fits none
    // keeps the present one, so the listing does not change with each half-typed name.
    void textEditorTextChanged(juce::TextEditor &editor) override {
        const int index = qor::app::choice_for_name(choices_, editor.getText().toStdString());
        if (index < 0) return;
        // Selected without a notification, because onChange would call allow() and the next line
        // does so already.
        if (choices_.size() >= 2) types_.setSelectedItemIndex(index, juce::dontSendNotification);
        allow(index);
    }
    void selectionChanged() override {}
    void fileClicked(const juce::File &, const juce::MouseEvent &) override {}
    void fileDoubleClicked(const juce::File &) override { confirm(); }
    void browserRootChanged(const juce::File &) override {}

    // The order of these members matters: browser_ is built with a pointer to filter_, and
    // confirm_ takes its text from browser_. Destruction runs in reverse, so the browser goes
    // before its filter.
    std::vector<qor::app::save_choice> choices_;
    listing_filter filter_;
    juce::FileBrowserComponent browser_;
    juce::TextButton confirm_, cancel_, new_folder_;
    juce::ToggleButton packages_;
    juce::Label types_label_;
    juce::ComboBox types_;
};

// Shows the panel without owning it: the content must outlive the window. Closing it by the title
// bar counts as Cancel.
struct panel_window final : juce::DialogWindow {
    panel_window(const juce::String &title, file_panel &content)
        : juce::DialogWindow(title, juce::Colours::lightgrey, true, true), content_(content) {
        setUsingNativeTitleBar(true);
        setContentNonOwned(&content, true);
        setResizable(true, false);
        centreWithSize(getWidth(), getHeight());
    }
    void closeButtonPressed() override { exitModalState(0); }
    // Whenever the window itself takes the keyboard (shown, activated) it
    // hands it on to the content.
    void focusGained(FocusChangeType) override { content_.take_keys(); }

private:
    file_panel &content_;
};

// The chosen item as a folder and a name: a folder alone gives its own
// identifier and an empty name.
bool split_item(const juce::File &item, t_path &path, char *name, bool may_not_exist) {
    const std::string full = item.getFullPathName().toStdString();
    char leaf[QOR_PATH_CHARS] = {};
    // A file about to be saved may not exist yet, so its path is resolved by the call for
    // potential names; the other kinds must find the item on disk. On an error, name is left
    // untouched.
    const short error = may_not_exist ? path_frompotentialpathname(full.c_str(), &path, leaf)
                                      : path_frompathname(full.c_str(), &path, leaf);
    if (error != 0) return false;
    if (name) qor::app::copy_cut_text(name, QOR_FILENAME_CHARS, leaf);
    return true;
}

// A saved name takes the chosen choice's extension unless it ends in one of
// the choices' own ("song v1.2" is saved as "song v1.2.qorpat"); in a plain
// dialog a name without any extension takes that of the type's code.
std::string with_extension(const t_panel_request &r, const t_filetype *type,
                           const std::vector<qor::app::save_choice> &choices, int choice, const std::string &name) {
    if (!r.autoextension) return name;
    // With choices, a name already fitting one of them is kept. Without choices any dot will do:
    // "notes.old" stays as it is.
    if (choices.empty() ? name.find('.') != std::string::npos : qor::app::choice_for_name(choices, name) >= 0)
        return name;
    std::string extension;
    if (choice >= 0 && choice < static_cast<int>(choices.size()) && !choices[choice].extensions.empty()) {
        extension = choices[choice].extensions.front();
    } else if (type && type->kind == FILETYPE_KIND_CODE) {
        symbol *suffix = nullptr;
        fileformat_typetofirstsuffix(type->value.type, &suffix);
        // The suffix comes with its dot and is stored without it, as the dot is added below:
        // ".txt" becomes "txt", and "notes" is saved as "notes.txt". With no suffix known, the
        // name stays bare.
        if (suffix && suffix->name && suffix->name[0] == '.') extension = suffix->name + 1;
    }
    return extension.empty() ? name : name + "." + extension;
}

// Builds the filters or save choices for the kind of panel, runs the dialog and writes the result
// through the request's pointers. Returns 0 for a choice; a cancelled or failed panel gives -1
// when saving and 1 otherwise.
short toolkit_panel(t_panel_request &r, const multiple_request &several = {}) {
    using namespace qor::app;
    long mode = PANEL_FILES;
    std::vector<std::string> filters;
    std::vector<save_choice> choices;
    const t_filetypelist *list = r.list;
    char patterns[kPatternChars] = {};
    if (r.kind == PANEL_FOLDER) {
        mode = PANEL_FOLDERS;
    } else if (r.kind == PANEL_MULTIPLE) {
        mode = several.mode;
        typelist_patterns(list, patterns, sizeof patterns);
        filters = pattern_filters(patterns);
    } else if (r.kind == PANEL_OPEN) {
        typelist_patterns(list, patterns, sizeof patterns);
        filters = pattern_filters(patterns);
    } else {
        choices = save_choices(list, r.name);
    }
    int flags = 0;
    if (r.kind == PANEL_SAVE) {
        flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                juce::FileBrowserComponent::warnAboutOverwriting;
    } else {
        flags = juce::FileBrowserComponent::openMode;
        if (mode & PANEL_FILES) flags |= juce::FileBrowserComponent::canSelectFiles;
        if (mode & PANEL_FOLDERS) flags |= juce::FileBrowserComponent::canSelectDirectories;
        if (mode & PANEL_SEVERAL) flags |= juce::FileBrowserComponent::canSelectMultipleItems;
        // With neither files nor folders allowed there is nothing to choose, so it counts as
        // cancelled before a window opens.
        if (!(mode & (PANEL_FILES | PANEL_FOLDERS))) return 1;
    }
    juce::File start = folder_file(r.initial);
    if (start == juce::File()) start = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // Start now names a file rather than a folder: the browser opens its parent folder and puts
    // the name in the field.
    if (r.kind == PANEL_SAVE && given(r.name))
        start = start.getChildFile(qor::platform::toolkit_string(proposed_name(r.name, choices.empty())));
    file_panel content(flags, start, filters, choices, (mode & PANEL_FOLDERS) != 0);
    if (r.kind == PANEL_SAVE)
        content.saved_as = [&](const juce::File &chosen, int choice) {
            const std::string name = chosen.getFileName().toStdString();
            t_filetype type = saved_type(choices, list, name);
            return chosen.getSiblingFile(qor::platform::toolkit_string(
                with_extension(r, r.type ? &type : nullptr, choices, choice, name)));
        };
    const char *title = given(r.prompt) ? r.prompt
                        : r.kind == PANEL_FOLDER ? "Choose Folder"
                        : r.kind == PANEL_SAVE  ? "Save As"
                                                : "Open";
    // Declared after content, so it is destroyed first and does not refer to a panel that is gone.
    panel_window window(utf8(title), content);
    window.setVisible(true);
    cancel_juce_mouse_events();
    if (window.runModalLoop() == 0) return r.kind == PANEL_SAVE ? -1 : 1;

    juce::FileBrowserComponent &browser = content.browser();
    if (r.kind == PANEL_MULTIPLE) {
        // The entries are plain memory blocks from multiple_entry, not objects, and the list is
        // flagged accordingly. An item that gives no entry is left out, so the list can be shorter
        // than the selection, or empty, while the answer is still 0.
        t_linklist *chosen = linklist_new();
        linklist_flags(chosen, OWNFLAG_MEMORY);
        for (int i = 0; i < browser.getNumSelectedFiles(); ++i) {
            const juce::File item = browser.getSelectedFile(i);
            t_jdialog_file *entry = multiple_entry(item.getFullPathName().toStdString());
            if (entry) linklist_append(chosen, entry);
        }
        *several.chosen = chosen;
        return 0;
    }
    const juce::File chosen = browser.getSelectedFile(0);
    t_path path = 0;
    char name[QOR_FILENAME_CHARS] = {};
    if (!split_item(chosen, path, name, r.kind == PANEL_SAVE)) return r.kind == PANEL_SAVE ? -1 : 1;
    *r.path = path;
    // A folder panel hands back the path alone and leaves the name buffer unwritten.
    if (r.kind == PANEL_FOLDER) return 0;
    std::snprintf(r.name, QOR_FILENAME_CHARS, "%s", name);
    if (r.kind == PANEL_SAVE) {
        // The type is needed before the extension: without choices, with_extension looks up the
        // suffix of the type found here. The extension may change what the name stands for, hence
        // the second lookup after it.
        if (r.type) *r.type = saved_type(choices, list, r.name);
        qor::app::copy_cut_text(r.name, QOR_FILENAME_CHARS, with_extension(r, r.type, choices, content.choice(), r.name));
        // The type is the one of the name saved, extension and all.
        if (r.type) *r.type = saved_type(choices, list, r.name);
        return 0;
    }
    if (r.type) {
        // Matched into a local first, so a name that fits nothing in the list leaves the caller's
        // type as it was.
        t_filetype matched{};
        if (fileformat_filetypelist_containsfiletype(r.name, &matched, r.list)) *r.type = matched;
    }
    return 0;
}

// The order decides who answers: suppression first, with -1 for every kind, then a test's
// answerer, whose result is returned unchanged, then the display check. The dialog runs when none
// of these has answered.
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
    if (!qor::app::toolkit_can_show()) return r.kind == PANEL_SAVE ? -1 : 1;
    return toolkit_panel(r);
}

}  // namespace

namespace qor::app {

bool dialogs_suppressed() { return g_suppressed.load(); }
void dialogs_suppress(bool on) { g_suppressed.store(on); }

// Finds the toolkit window whose native handle is syswind. With a null or unknown handle, over
// stays null and the toolkit picks the place itself.
void centre_on_window(juce::TopLevelWindow &dialog, void *syswind) {
    juce::Component *over = nullptr;
    if (syswind)
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (auto *peer = juce::ComponentPeer::getPeer(i); peer && peer->getNativeHandle() == syswind)
                over = &peer->getComponent();
    dialog.centreAroundComponent(over, dialog.getWidth(), dialog.getHeight());
}

// Returns a cleared block that the caller, or the list it is appended to, must free. Null means
// that memory ran out or the item could not be resolved; the block is then freed here.
t_jdialog_file *multiple_entry(const std::string &full) {
    auto *entry = reinterpret_cast<t_jdialog_file *>(sysmem_newptrclear(sizeof(t_jdialog_file)));
    if (!entry) return nullptr;
    const juce::File item(qor::platform::toolkit_string(full));
    t_path path = 0;
    if (item.isDirectory()) {
        char leaf[QOR_PATH_CHARS] = {};
        if (path_frompathname(full.c_str(), &path, leaf) != 0) {
            sysmem_freeptr(entry);
            return nullptr;
        }
        // A folder is identified by its path alone, with an empty name and the type "fold". A file
        // gets its folder's path, its own name and a type that starts at 0 before the lookup.
        entry->name[0] = 0;
        entry->type = fourcc("fold");
    } else {
        if (!split_item(item, path, entry->name, false)) {
            sysmem_freeptr(entry);
            return nullptr;
        }
        t_fourcc type = 0;
        fileformat_type(entry->name, &type);
        entry->type = type;
    }
    entry->path = static_cast<short>(path);
    return entry;
}

// An answerer counts as someone to ask, so this can be true without a display.
bool alerts_can_ask() {
    {
        std::lock_guard<std::mutex> hold(g_answerers_lock);
        if (g_alert_answer) return true;
    }
    return qor::app::toolkit_can_show();
}

// Without a message nothing is shown and the answer is 0, which no button gives. An answerer goes
// before the display check.
short show_alert(const t_alert_request &r) {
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
        // Answers as if Escape had been pressed: {"Replace", "Cancel"} gives 3, a lone "OK" gives
        // 1, and a "Cancel" in third place gives 2.
        return alert_answer(kButtonCodes[cancelling_button(r)], r.buttons[2]);
    }
    return toolkit_alert(r);
}

short run_multiple_panel(t_linklist **chosen, t_path initial, t_filetypelist *list, long mode) {
    // Never suppressed, and answered by no test: without a display it is
    // cancelled.
    if (!toolkit_can_show() || !chosen) return 1;
    // Name, path and type may be null here because toolkit_panel returns from its multiple-file
    // branch before it would write through them.
    t_panel_request r{PANEL_MULTIPLE, nullptr, nullptr, nullptr, list, initial, "", "", 0};
    return toolkit_panel(r, multiple_request{mode, chosen});
}

}  // namespace qor::app

extern "C" {

// Makes the toolkit believe the mouse has left, so that hovering and dragging end. Does nothing
// when no message manager exists, and does not create one, or when no component is under the
// mouse.
void cancel_juce_mouse_events(void) {
    if (!juce::MessageManager::getInstanceWithoutCreating()) return;
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    juce::Component *under = source.getComponentUnderMouse();
    if (!under) return;
    const juce::Point<float> away(-1000.0f, -1000.0f);
    const auto now = juce::Time::currentTimeMillis();
    if (auto *peer = under->getPeer()) {
        // A component in a window gets this by way of its peer: a mouse far outside with no button
        // held lets the toolkit send the exit and release itself. The events below are for one
        // without a peer.
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, away, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               now);
        return;
    }
    const juce::MouseEvent e(source, away, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, under,
                             under, juce::Time(now), away, juce::Time(now), 1, false);
    under->mouseExit(e);
    if (under->isMouseButtonDown()) under->mouseUp(e);
}

// Replaces the previous answerer. Passing null gives alerts back to the toolkit or standard error.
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
    // A null explanation becomes an empty text, while missing buttons stay null, which given()
    // treats as absent.
    const t_alert_request r{syswind, message, explanation ? explanation : "", {button1, button2, button3},
                            {enabled1, enabled2, enabled3}};
    return qor::app::show_alert(r);
}

// The prompt becomes the window's title and the list its filters. On 0 the name and path are
// filled in; the type changes if the name fits the list.
short jdialog_getfile_filetypelist(char *name, t_path *path, t_filetype *type, t_filetypelist *list, t_path initial,
                                   const char *message, const char *prompt) {
    t_panel_request r{PANEL_OPEN, name, path, type, list, initial, prompt, message, 0};
    return run_panel(r);
}

short jdialog_savefile_filetypelist(char *name, t_path *path, t_filetype *type, t_filetypelist *list,
                                    t_path initial, const char *suggested, const char *prompt, const char *message,
                                    short autoextension) {
    if (qor::app::dialogs_suppressed()) return -1;  // the name buffer keeps what it held
    // The name buffer is both the proposal and the result, so the suggestion is copied in before
    // the panel runs and remains there after a cancel. A null suggestion proposes what the buffer
    // holds, and the same buffer is not copied onto itself.
    if (suggested && name && suggested != name) qor::app::copy_cut_text(name, QOR_FILENAME_CHARS, suggested);
    t_panel_request r{PANEL_SAVE, name, path, type, list, initial, prompt, message, autoextension};
    return run_panel(r);
}

short jdialog_choosefolder(t_path *path, t_path initial) {
    // Locals fill the fields a folder choice does not report, so an answerer finds valid pointers
    // in the request. Just the path reaches the caller.
    char name[QOR_FILENAME_CHARS] = {};
    t_filetype type{};
    t_filetypelist list{};
    t_panel_request r{PANEL_FOLDER, name, path, &type, &list, initial, "", nullptr, 0};
    return run_panel(r);
}

}  // extern "C"
