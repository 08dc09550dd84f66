// The toolkit application object and its desktop services: see
// qor_application.h.
#include "app/shell/qor_application.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/packages.h"
#include "app/pending_services.h"
#include "app/qor_receiver.h"
#include "app/shell/desktop_services.h"
#include "app/shell/shell.h"
#include "files/paths/app_paths.h"
#include "files/paths/path_lists.h"
#include "files/paths/standard_folders.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "platform/app_fonts.h"
#include "platform/desktop.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_charset.h"
#include "qor/qor_pathnames.h"

namespace qor::app {

namespace {

QorApplication *g_running = nullptr;

// The result is a sysmem block of the text plus its closing zero, or null when the allocation
// fails; it belongs to whoever receives it.
char *new_block_copy(const juce::String &text) {
    const std::string s = text.toStdString();
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<long>(s.size() + 1)));
    if (block) std::memcpy(block, s.c_str(), s.size() + 1);
    return block;
}

}  // namespace

QorApplication *qor_application() { return g_running; }

bool program_in_front() { return g_running && juce::Process::isForegroundProcess(); }

QorApplication::QorApplication(const t_qorapp_hooks *hooks)
    : activation_({[] {
                       // Suspending hides the temporary windows and tells the scheduler before the
                       // windows are told they are inactive; resuming goes the other way, windows
                       // first.
                       hide_all_temporary_windows();
                       sched_notifyappsuspended();
                       jwind_notifyprocessactive(0);
                   },
                   [] {
                       jwind_notifyprocessactive(1);
                       sched_notifyappresumed();
                   }}) {
    // The hooks are copied, so the caller's structure need last only until this constructor ends.
    // Without one, hooks_ stays all null and each hook call is skipped.
    if (hooks) hooks_ = *hooks;
}

QorApplication::~QorApplication() {
    displays_.reset();
    if (g_running == this) g_running = nullptr;
}

const juce::String QorApplication::getApplicationName() { return qor::platform::toolkit_string(qor::files::app_name()); }

// The toolkit asks this before it calls initialise, which makes it an earlier chance to run the
// early start-up; early_done_ turns the later call in initialise into nothing.
bool QorApplication::moreThanOneInstanceAllowed() {
    earlyInitialise();
    return true;
}

long QorApplication::getQorTargetFlags() {
    return getCommandLineParameterArray().contains("--edit") ? QOR_TARGET_EDITOR
                                                             : QOR_TARGET_ANY_RUNTIME | QOR_TARGET_RUNTIME;
}

// Before initialise: the working folder is the program's, the target flags
// are chosen and the system's early start-up runs.
void QorApplication::earlyInitialise() {
    if (early_done_) return;
    early_done_ = true;
    g_running = this;
    juce::File::getSpecialLocation(juce::File::currentApplicationFile).getParentDirectory().setAsCurrentWorkingDirectory();
    accessory_ = getCommandLineParameterArray().contains("--sms");
    long flags = getQorTargetFlags();
    // With "--sms" the flags just chosen, even those for "--edit", are replaced, and the
    // activation policy asked for is the one logged below as accessory.
    if (accessory_) {
        cocoa_utils_setactivationpolicy(1);
        flags = 70;
    }
    qor_early_startup(static_cast<int>(flags));
    qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Qor: toolkit application %s, target flags %ld, %s activation policy",
                  getApplicationVersion().toRawUTF8(), flags,
                  cocoa_utils_getactivationpolicy() == 1 ? "accessory" : "regular");
    juce::Desktop::getInstance();
}

void QorApplication::initialise(const juce::String &) {
    earlyInitialise();
    const juce::StringArray args = getCommandLineParameterArray();
    juce::Desktop::getInstance().addFocusChangeListener(this);
    displays_ = std::make_unique<QorDisplaysChangeListener>();
    displays_->attach();
    g_qorapp_commandline = new_block_copy(args.joinIntoString(" "));
    // Set before qor_startup, so that shutdown also calls qor_shutdown after a start-up that
    // failed.
    initialised_ = true;
    if (qor_startup() != 0) {
        // quit only asks the toolkit's loop to stop: this method runs on, and didInitialise is
        // called after a failed start-up too.
        quit();
    } else {
        // This runs on the toolkit's message thread, so the pumps it makes are the toolkit's and
        // not the headless ones.
        qorapplication_init();
        // Windows come next: the toolkit's font list, made meanwhile, must be there.
        qor::platform::app_fonts_ready();
        if (hooks_.started) hooks_.started(hooks_.arg);
        handleArguments(args);
    }
    didInitialise();
}

void QorApplication::handleArguments(const juce::StringArray &args) {
    if (!hooks_.arguments) return;
    std::vector<std::string> texts;
    for (const juce::String &a : args) texts.push_back(a.toStdString());
    std::vector<const char *> argv;
    // Pointers are taken only once texts is complete, since growing it could move the strings.
    // They last for the hook's call, and no null closes the list: the hook must go by the count.
    for (const std::string &t : texts) argv.push_back(t.c_str());
    hooks_.arguments(hooks_.arg, static_cast<int>(argv.size()), argv.data());
}

void QorApplication::shutdown() {
    qor::platform::app_fonts_ready();
    if (hooks_.stopping) hooks_.stopping(hooks_.arg);
    // The desktop holds a plain pointer to this listener, which must be gone before the object is.
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    qor_cef_shutdown();
    displays_.reset();
    // A fade still running (a bubble going away) holds a window that the
    // toolkit would otherwise free after closing the display.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
    if (initialised_) qor_shutdown();
}

void QorApplication::anotherInstanceStarted(const juce::String &commandLine) {
    juce::StringArray tokens;
    // Quoted text is kept together: a path with one space, put in quotes, gives one token, not
    // two.
    tokens.addTokens(commandLine, true);
    tokens.removeEmptyStrings();
    handleArguments(tokens);
}

void QorApplication::systemRequestedQuit() {
    // The decision is left to the receiver: nothing ends here, and without a receiver the request
    // is dropped. The toolkit's own quit can come later, through qorapplication_finishquit.
    if (object *qor = bound_receiver()) object_method_typed(qor, gensym("quit"), 0, nullptr, nullptr);
}

void QorApplication::globalFocusChanged(juce::Component *) {
    activation_.focus_changed(juce::Process::isForegroundProcess());
}

void QorApplication::hideAllTemporaryWindows() { hide_all_temporary_windows(); }

juce::Component *QorApplication::findAcceptableComponentAt(juce::Point<int> screen,
                                                           const std::function<bool(juce::Component *)> &accept) {
    return find_acceptable_component_at(screen, accept);
}

juce::File QorApplication::getJuceFileFromQorPath(t_path path, const char *name) {
    char full[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
    // The path and name are first joined into a full name, which is then put in the native form
    // with slashes; a failure of either step gives the empty file that iterateFontsFolder tests
    // for.
    if (path_topathname(path, name ? name : "", full) != 0) return {};
    if (path_nameconform(full, native, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_NATIVE) != 0) return {};
    return juce::File(qor::platform::toolkit_string(native));
}

// Both fontconfig and the toolkit's scan take the subfolders with the folder.
void QorApplication::iterateFontsFolder(t_path folder) {
    const juce::File dir = getJuceFileFromQorPath(folder, "");
    if (dir == juce::File()) return;
    if (qor::platform::app_fonts_add_folder(dir.getFullPathName().toStdString()))
        qorlogger_log(nullptr, QORLOG_LEVEL_DEBUG, "fonts registered from %s", dir.getFullPathName().toRawUTF8());
}

}  // namespace qor::app

extern "C" symbol *qor_getfonturl(void);

void qor::app::qorobj_register_desktop(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(+[](object *) { return qor_getfonturl(); }), "getfonturl", ARG_DIRECT,
                    0);
}

extern "C" {

int qorapplication_main(int argc, const char **argv, const t_qorapp_hooks *hooks) {
    // createInstance is a plain function pointer, so its lambda can capture nothing; a static
    // carries the hooks to it.
    static const t_qorapp_hooks *g_hooks = nullptr;
    g_hooks = hooks;
    // A program with windows lays out text soon: the toolkit's list of the
    // system's fonts is made while the toolkit and the library start. The
    // accessory process shows none.
    bool accessory = false;
    // The same test as in earlyInitialise, made on argv because the application object does not
    // exist yet.
    for (int i = 1; i < argc; ++i) accessory = accessory || !std::strcmp(argv[i], "--sms");
    if (!accessory) qor::platform::app_fonts_prepare();
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase * {
        return new qor::app::QorApplication(g_hooks);
    };
    return juce::JUCEApplicationBase::main(argc, argv);
}

void qorapplication_addpackagefonts(void) {
    for (t_path fonts : qor::app::packages_createsubpathlist_ext("fonts", 0))
        qor::app::QorApplication::iterateFontsFolder(fonts);
}

void qorapplication_addsearchpathfonts(void) {
    std::vector<t_path> folders;
    {
        // Folders are gathered under the lock and registered after it is released, so that
        // scanning fonts does not keep other threads from the list.
        std::lock_guard<std::recursive_mutex> hold(qor::files::path_lists_lock());
        for (pathlink *l = *qor::files::path_list_head(qor::files::path_list::search); l; l = l->next) {
            char name[QOR_PATH_CHARS] = "";
            // The comparison is exact, so a folder named "Fonts" is passed over.
            if (path_getname(l->path, name, nullptr) == 0 && !std::strcmp(name, "fonts")) folders.push_back(l->path);
        }
    }
    for (t_path fonts : folders) qor::app::QorApplication::iterateFontsFolder(fonts);
}

symbol *qor_getfonturl(void) {
    t_path fonts = 0;
    if (path_getpath(path_getsupportpath(), "fonts", &fonts) != 0) return gensym("");
    char full[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
    if (path_topathname(fonts, "", full) != 0 || path_nameconform(full, native, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_NATIVE) != 0)
        return gensym("");
    // Percent-encoding writes a byte as up to three characters, and one more is for the closing
    // zero: a path of 10 bytes gets 31.
    std::vector<char> encoded(std::strlen(native) * 3 + 1);
    charset_urlencode_bounded(native, encoded.data(), encoded.size());
    return gensym((std::string("file://") + encoded.data()).c_str());
}

long patcher_boxname(void *, object *box, symbol **name) {
    // On a null box or name the result is -1 and nothing is written.
    if (!box || !name) return -1;
    *name = object_attr_getsym(box, gensym("varname"));
    return 0;
}

}  // extern "C"
