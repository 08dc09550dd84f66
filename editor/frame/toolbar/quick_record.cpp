// Quick record: one controller for the whole program owns a hidden patcher
// (audio output into a two-channel file recorder, the recording time into a
// number box) and tells its clients when recording begins, ends and moves
// on; the toolbar control is a record button whose caption shows the time.
#include "editor/frame/toolbar/quick_record.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "app/qor_receiver.h"
#include "qor/qor_dictionary.h"
#include "files/paths/standard_folders.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_loader.h"
#include "qor/qor_path.h"
#include "qor/qor_preferences.h"

namespace qor::editor::frame {

using qor::kernel::as_method;

namespace {

symbol *qrsym(const char *s) { return gensym(s); }

// Both class pointers are set once by toolbarquickrecord_initclass. The controller is made on
// first demand by quickrecord_controller(true) and reset to null by controller_free, so code that
// holds no reference of its own reads it through here.
qorclass *g_controller_class = nullptr, *g_quickrecord_class = nullptr;
t_quickrecord_controller *g_controller = nullptr;

// Indexed by the format preference. open_new_file turns a value outside 0 to 3 into 0, so the
// order and the count must stay in step with that check.
const char *const kSampleTypes[] = {"int16", "int24", "int32", "float32"};

// The names given this run: a file the recorder has not written yet still
// takes its name.
std::set<std::string> &names_given() {
    // Names are only ever added, so a name handed out once stays taken for the whole run, even if
    // opening its file failed.
    static std::set<std::string> names;
    return names;
}

// Reads the state from the object bound to the dsp symbol; with nothing bound there, or something
// that is not an object, audio counts as off.
bool audio_running() {
    symbol *dsp = qrsym("dsp");
    auto *o = static_cast<object *>(dsp->binding);
    return o && qor::kernel::is_object(o) && object_attr_getchar(o, qrsym("attr_dspstate")) != 0;
}

void send_int(object *o, long n) {
    if (!o) return;
    atom a;
    atom_setlong(&a, n);
    object_method_typed(o, qrsym("int"), 1, &a, nullptr);
}

// Clients are the objects attached to the controller, such as each button through quickrecord_new.
// The message name reaches their notify method.
void tell_clients(t_quickrecord_controller *x, const char *what) { object_notify(x, qrsym(what), nullptr); }

void tell_time(t_quickrecord_controller *x, symbol *, short, atom *) { tell_clients(x, "qr_time"); }

// The recorder is switched off before the output, and the state is cleared before clients hear
// "qr_end", because they read recording and elapsed while handling it.
void stop_recording(t_quickrecord_controller *x) {
    send_int(x->recorder, 0);
    send_int(x->output, 0);
    x->recording = 0;
    x->elapsed.store(0);
    tell_clients(x, "qr_end");
}

// Opens a new file in the recorder; false after posting why when it can't.
bool open_new_file(t_quickrecord_controller *x) {
    // A zero folder does not return at once: the name is still built, so that the error message
    // has something to show when no full path exists.
    const t_path folder = quickrecord_folder();
    long format = static_cast<long>(preferences_getlong("toolbarquickrecord_format"));
    if (format < 0 || format > 3) format = 0;
    t_datetime now{};
    quickrecord_calls().now(&now);
    const std::string name = quickrecord_filename(now, folder);
    char full[QOR_PATH_CHARS] = {};
    if (folder) path_topotentialname(folder, name.c_str(), full, 0);
    if (!x->recorder || !folder) {
        object_error(&x->ob, "quick record: can't record into %s", *full ? full : name.c_str());
        return false;
    }
    // The sample type goes out before "open", so the recorder already has it when the file is
    // opened.
    atom a;
    atom_setsym(&a, qrsym(kSampleTypes[format]));
    object_method_typed(x->recorder, qrsym("samptype"), 1, &a, nullptr);
    x->lastRecording = gensym(name.c_str());
    // Reserved before the open call, so a second request within the same second gets a suffix
    // instead of the same file, whether or not this one reaches the disk.
    names_given().insert(name);
    atom_setsym(&a, gensym(full));
    // A recorder that answers says whether the file opened.
    atom answer;
    // Preset to 1 so that a recorder which leaves the atom untouched counts as success; just an
    // error code or a numeric answer of 0 is a failure.
    atom_setlong(&answer, 1);
    const t_qor_err err = object_method_typed(x->recorder, qrsym("open"), 1, &a, &answer);
    const bool answered = atom_gettype(&answer) == ATOM_LONG || atom_gettype(&answer) == ATOM_FLOAT;
    if (err != QOR_ERR_NONE || (answered && atom_getlong(&answer) == 0)) {
        object_error(&x->ob, "quick record: can't open %s", full);
        return false;
    }
    return true;
}

// Starting opens the file first. If that fails the method returns with recorder, output and state
// as they were, and no client is told. Any nonzero n means start.
void controller_set(t_quickrecord_controller *x, long n) {
    if (n && !open_new_file(x)) return;
    send_int(x->recorder, n ? 1 : 0);
    send_int(x->output, n ? 1 : 0);
    x->recording = n ? 1 : 0;
    if (!n) x->elapsed.store(0);
    tell_clients(x, n ? "qr_begin" : "qr_end");
}

// Receives notices from the number box that shows the recording time; other senders and messages
// are dropped. The new time is stored at once, while clients are told later through defer_low, not
// from inside the box's own notification.
void controller_notify(t_quickrecord_controller *x, symbol *, symbol *msg, void *sender, void *) {
    if (msg != qrsym("modified") || !x->timebox || sender != x->timebox) return;
    long ac = 0;
    atom *av = nullptr;
    object_getvalueof(static_cast<object *>(sender), &ac, &av);
    if (ac > 0 && av) x->elapsed.store(atom_getfloat(av));
    // object_getvalueof hands over an allocated atom list, which has to be released here whether
    // or not it held a value.
    if (av) sysmem_freeptr(av);
    defer_low(x, as_method(tell_time), nullptr, 0, nullptr);
}

// Detaching comes before the patcher is freed, because the time box lives in that patcher.
// Clearing g_controller keeps quickrecord_free from detaching from a dead object and lets a later
// request make a new controller.
void controller_free(t_quickrecord_controller *x) {
    if (x->timebox) object_detach_byptr(x, x->timebox);
    if (x->patcher) object_free(x->patcher);
    x->elapsed.~atomic<double>();
    if (g_controller == x) g_controller = nullptr;
}

object *box_object(object *box) { return box ? jbox_get_object(box) : nullptr; }

void *controller_new(symbol *, long, atom *) {
    auto *x = static_cast<t_quickrecord_controller *>(object_alloc(g_controller_class));
    if (!x) return nullptr;
    // object_alloc supplies plain memory and runs no C++ constructor, so the atomic is built in
    // place here and destroyed by hand in controller_free.
    new (&x->elapsed) std::atomic<double>(0);
    x->recording = 0;
    x->lastRecording = nullptr;
    // Nulled before anything can fail: if the patcher can't be made, the controller is still
    // returned, and send_int, open_new_file and controller_free all test these pointers.
    x->recorder = x->output = x->timebox = nullptr;
    // A patcher of its own: new objects must not join whatever patcher is
    // being built.
    symbol *home = qrsym("#P");
    void *bound = home->binding;
    // Unbound just while the patcher is created, then put back. The boxes made afterwards name
    // their patcher explicitly and don't depend on this binding.
    home->binding = nullptr;
    {
        t_dictionary *d = dictionary_new();
        long ac = 0;
        atom *av = nullptr;
        atom_setparse(&ac, &av, "@defrect 0 0 100 100 @isolateaudio 1 @title qr @toolbarid \"\"");
        attr_args_dictionary(d, static_cast<short>(ac), av);
        if (av) sysmem_freeptr(av);
        atom a;
        // The dictionary is the single argument of the new patcher and is released right after the
        // call.
        atom_setobj(&a, d);
        x->patcher = static_cast<object *>(object_new_typed(qrsym("nobox"), qrsym("jpatcher"), 1, &a));
        object_free(d);
    }
    home->binding = bound;
    if (!x->patcher) return x;
    object *input = newobject_sprintf(x->patcher, "@qorclass newobj @text adoutput~");
    object *recorder = newobject_sprintf(x->patcher, "@qorclass newobj @text \"sfrecord~ 2 @beginramp 20 @endramp 10\"");
    object *output = newobject_sprintf(x->patcher, "@qorclass newobj @text dac~");
    object *number = newobject_sprintf(x->patcher, "@qorclass number~ @interval 200");
    object *flonum = newobject_sprintf(x->patcher, "@qorclass flonum");
    auto box = [](object *b) { return reinterpret_cast<t_jbox *>(b); };
    // Each connection is made only if both of its boxes exist, so a box that could not be created
    // leaves the rest of the chain in place.
    if (input && recorder) {
        jpatcher_connectobj(x->patcher, box(input), 0, box(recorder), 0, 0, 0, 0);
        jpatcher_connectobj(x->patcher, box(input), 1, box(recorder), 1, 0, 0, 0);
    }
    if (recorder && number) jpatcher_connectobj(x->patcher, box(recorder), 0, box(number), 0, 0, 0, 0);
    // The second outlet of number~ drives the flonum, whose changes arrive in controller_notify.
    // This link is what moves the displayed time on.
    if (number && flonum) jpatcher_connectobj(x->patcher, box(number), 1, box(flonum), 0, 0, 0, 0);
    // Messages must go to the objects inside the boxes, not to the boxes, so the inner objects are
    // what is kept.
    x->recorder = box_object(recorder);
    x->output = box_object(output);
    x->timebox = box_object(flonum);
    // Without this attachment the flonum's "modified" notices would not reach controller_notify
    // and elapsed would stay at 0.
    if (x->timebox) object_attach_byptr_register(x, x->timebox, qrsym("nobox"));
    return x;
}

// Run as a quit task, so that a recording in progress is switched off before the program ends. It
// looks at the existing controller and does not create one.
void quit_task(void *) {
    if (g_controller && g_controller->recording) stop_recording(g_controller);
}

}  // namespace

quickrecord_services &quickrecord_calls() {
    // The clock and the user folder are reached through replaceable function pointers. The table
    // is returned by reference, so a caller can swap either one and file naming follows.
    static quickrecord_services calls{systime_datetime, path_userqorfolder};
    return calls;
}

// With make false this is a plain lookup that may return null. With make true it can still return
// null, when the class is not registered yet or creation fails.
t_quickrecord_controller *quickrecord_controller(bool make) {
    if (!g_controller && make && g_controller_class) {
        g_controller = static_cast<t_quickrecord_controller *>(
            object_new_typed(qrsym("nobox"), qrsym("toolbarquickrecord_controller"), 0, nullptr));
        if (g_controller) object_register(qrsym("nobox"), symbol_unique(), g_controller);
    }
    return g_controller;
}

// Returns 0 when there is no user folder or the subfolder can't be had; callers treat 0 as no
// folder.
t_path quickrecord_folder() {
    const t_path user = quickrecord_calls().user_folder();
    if (!user) return 0;
    t_path folder = 0;
    if (path_createfolder(user, "Recordings", &folder) != 0) return 0;
    return folder;
}

// Names are told apart by the second. If the plain name is taken, "-1" is put before ".wav", then
// "-2", until one is neither given this run nor present in the folder. A zero folder skips the
// disk check.
std::string quickrecord_filename(const t_datetime &d, t_path folder) {
    char base[96];
    std::snprintf(base, sizeof base, "Rec-%02d.%02d.%02d-%02dh%02dm%02ds", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    auto taken = [folder](const std::string &name) {
        return names_given().count(name) || (folder && path_exists(folder, name.c_str()));
    };
    std::string name = std::string(base) + ".wav";
    for (int n = 1; taken(name); ++n) name = std::string(base) + "-" + std::to_string(n) + ".wav";
    return name;
}

std::string quickrecord_caption(bool recording, double elapsedMs, bool audioOn) {
    if (!recording) return {};
    char text[128];
    if (audioOn) {
        // Whole milliseconds are split into minutes and seconds: 125000 gives 2 and 125 % 60 = 5,
        // shown as "Recording 02:05". Minutes don't roll over into hours, so 3725000 shows as
        // 62:05.
        const long m = static_cast<long>(elapsedMs);
        sprintf_tr(text, sizeof text, "Recording %02ld:%02ld", m / 60000, (m / 1000) % 60);
    } else {
        sprintf_tr(text, sizeof text, "%s", "Waiting to Record");
    }
    return text;
}

void qor_startglobalrecord() {
    t_quickrecord_controller *x = quickrecord_controller(true);
    if (!x) return;
    // A running recording is ended first, so clients see "qr_end" for the old file before
    // "qr_begin" for the new one.
    if (x->recording) stop_recording(x);
    controller_set(x, 1);
}

void qor_stopglobalrecord() {
    t_quickrecord_controller *x = quickrecord_controller(true);
    if (x && x->recording) stop_recording(x);
}

// --- Control --------------------------------------------------------------------------------------------

namespace {

void *quickrecord_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_toolbarcontrol *>(object_alloc(g_quickrecord_class));
    if (!x) return nullptr;
    toolbarcontrol_init(x, argc, argv);
    // Attaching makes the controller's notices arrive in quickrecord_notify. The first button made
    // also brings the controller into being.
    if (t_quickrecord_controller *c = quickrecord_controller(true)) object_attach_byptr(x, c);
    return x;
}

void quickrecord_free(t_toolbarcontrol *x) {
    // Uses the global directly, so that freeing a button can't create a controller, and does
    // nothing if the controller went first.
    if (g_controller) object_detach_byptr(x, g_controller);
}

void quickrecord_createcomponent(t_toolbarcontrol *x, juce::Component **out) {
    x->component = new ToolbarQuickRecordComponent(x->item, &x->ob, x->control);
    if (out) *out = x->component;
}

// Every button attached to the controller gets these notices, so all stay in step whichever one
// was pressed. The component may not exist yet, since createcomponent runs separately from
// construction.
void quickrecord_notify(t_toolbarcontrol *x, symbol *, symbol *msg, void *, void *) {
    if (msg != qrsym("qr_begin") && msg != qrsym("qr_end") && msg != qrsym("qr_time")) return;
    if (!x->component) return;
    x->component->repaint();
    if (x->item) x->item->dialValueChanged();
}

const char *quickrecord_getcaptioninfo(t_toolbarcontrol *) {
    // The returned text lives in this one shared buffer and is overwritten by the next call, so a
    // caller has to use or copy it before then.
    static char caption[128];
    t_quickrecord_controller *c = quickrecord_controller(false);
    if (!c || !c->recording) return nullptr;
    std::snprintf(caption, sizeof caption, "%s", quickrecord_caption(true, c->elapsed.load(), audio_running()).c_str());
    return caption;
}

void quickrecord_enumcaptionmenu(t_toolbarcontrol *, long *count, atom **list) {
    t_quickrecord_controller *c = quickrecord_controller(false);
    const bool last = c && c->lastRecording;
    char copy[256];
    // A leading "-" makes the entry appear disabled, which is the case until a recording name
    // exists.
    std::snprintf(copy, sizeof copy, "%s%s", last ? "" : "-", gensym_tr("Copy Last Recording Path to Clipboard")->name);
    *count = 4;
    *list = reinterpret_cast<atom *>(sysmem_newptr(4 * sizeof(atom)));
    // The order of these four entries fixes the index that quickrecord_captionmenu switches on;
    // change both together.
    atom_setsym(*list, gensym_tr("Show Recordings Folder"));
    atom_setsym(*list + 1, gensym(copy));
    atom_setsym(*list + 2, gensym_tr("Open Quickrecord"));
    atom_setsym(*list + 3, gensym_tr("Settings"));
}

void quickrecord_captionmenu(t_toolbarcontrol *, long index) {
    t_quickrecord_controller *c = quickrecord_controller(false);
    switch (index) {
        case 0: {
            const t_path folder = quickrecord_folder();
            auto *workspace = static_cast<object *>(object_new_typed(qrsym("nobox"), qrsym("workspace"), 0, nullptr));
            if (!workspace) return;
            if (folder)
                object_method(workspace, qrsym("revealinfinder"), reinterpret_cast<void *>(static_cast<t_ptr_int>(folder)),
                              const_cast<char *>(""));
            object_free(workspace);
            break;
        }
        case 1: {
            if (!c || !c->lastRecording) return;
            char full[QOR_PATH_CHARS] = {};
            // lastRecording holds only the file name, so the full path is rebuilt from the
            // recordings folder at the time of the click.
            if (path_topathname(quickrecord_folder(), c->lastRecording->name, full) != 0) return;
            // Only a path that contains a space goes through mayquote. The length sent below is
            // taken from the resulting text, not from the original path.
            const char *text = std::strchr(full, ' ') ? mayquote(full) : full;
            auto *clip = static_cast<object *>(object_new_typed(qrsym("nobox"), qrsym("clipboard"), 0, nullptr));
            if (!clip) return;
            object_method(clip, qrsym("setdata"), reinterpret_cast<void *>(static_cast<t_ptr_int>(std::strlen(text))),
                          reinterpret_cast<void *>(1), const_cast<char *>(text));
            object_free(clip);
            break;
        }
        case 2:
            stringload("Quickrecord.qorpat");
            break;
        case 3:
            if (object *qor = qor::app::bound_receiver()) {
                atom a;
                atom_setsym(&a, gensym_tr("Recording"));
                object_method_typed(qor, qrsym("preferences"), 1, &a, nullptr);
            }
            break;
        default:
            break;
    }
}

}  // namespace

void ToolbarQuickRecordComponent::mouseDown(const juce::MouseEvent &e) {
    // Presses with Ctrl, Alt or the right button don't toggle recording.
    if (!isEnabled() || e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isRightButtonDown()) return;
    t_quickrecord_controller *c = quickrecord_controller(true);
    if (!c) return;
    // If the file can't be opened the state stays off, and the repaint simply shows the idle
    // button again.
    controller_set(c, c->recording ? 0 : 1);
    repaint();
    dialValueChanged();
}

void ToolbarQuickRecordComponent::paint(juce::Graphics &g) {
    t_quickrecord_controller *c = quickrecord_controller(false);
    const bool recording = c && c->recording;
    // Painting also drives the animation: the repaint after "qr_begin" starts the timer and the
    // one after "qr_end" stops it. The running check matters because startTimer would restart the
    // countdown on each repaint.
    if (recording && !isTimerRunning())
        startTimer(240);
    else if (!recording)
        stopTimer();
    const bool audible = recording && audio_running();
    juce::Colour on, fill;
    getEnabledColors(on, fill);
    // The badge colour needs both running audio and the preference; otherwise the normal enabled
    // colour stays.
    if (audible && preferences_getlong("toolbarquickrecord_redbutton")) fill = toolbar_theme_colour("toolbar_badge");
    const juce::Colour back =
        toolbar_theme_colour(windowActive() ? "toolbar_background_active" : "toolbar_background_inactive");
    // One radius per phase. At 240 ms a step the six phases make a cycle of 1440 ms, smallest at
    // phase 3 with radius 6.
    static const float kPulse[] = {7.5f, 7.0f, 6.5f, 6.0f, 6.5f, 7.0f};
    const float cx = getWidth() / 2.0f, cy = getHeight() / 2.0f;
    lastRadius = audible ? kPulse[phase % 6] : 7.5f;
    g.setColour(fill);
    g.fillEllipse(cx - lastRadius, cy - lastRadius, lastRadius * 2, lastRadius * 2);
    // The dot is steady when idle and absent while audio is being recorded. When waiting for audio
    // it blinks: visible in phases 0 to 3 (960 ms), gone in 4 and 5 (480 ms).
    lastDot = !recording || (!audible && phase < 4);
    if (lastDot) {
        g.setColour(back);
        g.fillEllipse(cx - 2, cy - 2, 4, 4);
    }
}

void ToolbarQuickRecordComponent::timerCallback() {
    // Kept within 0 to 5, the range both the radius table and the blink test in paint rely on.
    phase = (phase + 1) % 6;
    repaint();
}

// Has to run before quickrecord_controller can create anything, as that function returns null
// while g_controller_class is unset. The class names registered here must match those passed to
// object_new_typed.
void toolbarquickrecord_initclass() {
    qorclass *k = class_new("toolbarquickrecord_controller", as_method(controller_new), as_method(controller_free),
                            sizeof(t_quickrecord_controller), nullptr, ARG_ATOMS, 0);
    class_addmethod(k, as_method(controller_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(k, as_method(controller_set), "set", ARG_LONG, 0);
    class_register(qrsym("nobox"), k);
    g_controller_class = k;

    qorclass *c = class_new("toolbarquickrecord", as_method(quickrecord_new), as_method(quickrecord_free),
                            sizeof(t_toolbarcontrol), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(quickrecord_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(quickrecord_createcomponent), "createcomponent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(quickrecord_getcaptioninfo), "getcaptioninfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(quickrecord_enumcaptionmenu), "enumcaptionmenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(quickrecord_captionmenu), "captionmenu", ARG_DIRECT, 0);
    class_register(qrsym("nobox"), c);
    g_quickrecord_class = c;
    quittask_install(as_method(quit_task), nullptr);
}

}  // namespace qor::editor::frame
