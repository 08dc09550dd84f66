// The application's own preferences: every row the Preferences window shows
// and the preferences file holds, defined on the receiver's class when it is
// registered, and the defaults set at start-up.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "files/preferences/preference_accessors.h"
#include "files/preferences/preferences.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::files {
namespace {

// Builds the preference system from one table: a row's kind decides which definition call it gets
// and where its value lives. Option rows become on/off attributes bound to a char variable, stored
// rows are defined without a getter or setter, and accessor rows take theirs from
// preference_accessor. preferences_qorclass walks the table first and then looks attributes up by
// name to add menus, units, ordering and bounds, so a row must exist before anything can be
// attached to it. preferences_defaults works later and differently: it sets values by name on the
// receiver object and does nothing while there is no receiver.
enum row_kind { option, stored, accessor };

// The initialisers in the table are positional, and flags, attrflags and on are three neighbouring
// numbers that compile in any order. In "autofixwidth" the run 1, 0, 1 means flags 1, attrflags 0
// and on by default.
struct row {
    // The key for everything that follows: the menu, order, unit and clip lists below and
    // preferences_defaults all find the attribute by this exact text. Renaming a row means
    // changing it in each of those places too.
    const char *name;
    // Decides which of the other fields are read. An option row ignores type, style and attrflags;
    // the other two kinds ignore on and notify.
    row_kind kind;
    // Null for option rows, whose definition call takes no type.
    const char *type;  // stored and accessor rows
    const char *label;
    // Rows share a category by carrying the same text, so a name with inner quotes must be spelled
    // with them everywhere.
    const char *category;
    // Null where no style is given. A row styled "enumindex" needs an entry in kEnumIndex and one
    // styled "enum" needs one in kEnumText; "default_template" is the exception, as its menu comes
    // from a method.
    const char *style;
    long flags;
    // Reaches only preferences_class_define, so a value given here on an option row would have no
    // effect.
    long attrflags;
    char on;  // option rows: the default
    // Registered for option rows only, and may be null when nothing has to follow a change.
    option_notify_fn notify;
};

// Category names of more than one word carry quotes inside the string, while single words such as
// "Scheduler" do not. Labels are written without them even when they have several words.
constexpr const char *kText = "\"Text Editing\"";
constexpr const char *kColor = "\"Color and Theme\"";
constexpr const char *kFiles = "\"Files and Folders\"";
constexpr const char *kNode = "\"Node for Qor\"";

// In the order they are defined.
const row kRows[] = {
    {"export_dpi", stored, "long", "Export Image Resolution (DPI)", "Interface", "enum", 0, 0, 0, nullptr},
    {"overdrive", option, nullptr, "Overdrive", "Scheduler", nullptr, 0, 0, 0, preference_notify_overdrive},
    {"autofixwidth", option, nullptr, "Auto Fix Width", kText, nullptr, 1, 0, 1, nullptr},
    {"segpatchcords", option, nullptr, "Segmented Patch Cords", "Patching", nullptr, 0, 0, 0, nullptr},
    {"snaptopixelbydefault", option, nullptr, "Snap to Pixel by Default", "Patching", nullptr, 0, 0, 0, nullptr},
    {"assistance", option, nullptr, "Assistance Bubbles", "Patching", nullptr, 0, 0, 1, nullptr},
    {"layoutbubbles", option, nullptr, "Layout Bubbles", "Patching", nullptr, 0, 0, 0, nullptr},
    {"autoconnectusesmouseposition", option, nullptr, "Mouse Position Determines Auto-Connection", "Patching",
     nullptr, 0, 0, 0, nullptr},
    {"popupbrowserbar", option, nullptr, "Allow Popup Left Sidebar Browsers", "Interface", nullptr, 0, 0, 1, nullptr},
    {"patchingmechanics", option, nullptr, "Enable Patching Mechanics", "Patching", nullptr, 0, 0, 1, nullptr},
    {"qoratstartup", option, nullptr, "Qor Console at Startup", "Windows", nullptr, 1, 0, 1, nullptr},
    {"filebrowseratstartup", option, nullptr, "File Browser at Startup", "Browser", nullptr, 1, 0, 0, nullptr},
    {"helpinlockedpatchers", option, nullptr, "Help In Locked Patchers", "Assistance", nullptr, 1, 0, 0, nullptr},
    {"loadbangonpaste", option, nullptr, "Edit Operations Trigger Loadbang", "Patching", nullptr, 0, 0, 0, nullptr},
    {"syntaxcoloring", accessor, "long", "Syntax Coloring", kColor, "enumindex", 0, 0, 0, nullptr},
    {"colortitlebar", option, nullptr, "Color Titlebar", kColor, nullptr, 0, 0, 1, preference_notify_nothing},
    {"autoboxedit_patching", option, nullptr, "Typing Edits Selected Box", kText, nullptr, 0, 0, 0, nullptr},
    {"selecttextonclick_patching", option, nullptr, "Edit Box Text on Click", kText, nullptr, 0, 0, 0, nullptr},
    {"probeenable", option, nullptr, "Probing", "Debugging", nullptr, 1, 0, 0, nullptr},
    {"eventprobing", option, nullptr, "Event Probing", "Debugging", nullptr, 1, 0, 0,
     preference_notify_eventprobing},
    {"disableschedstop", option, nullptr, "Disable Scheduler Stopping", "Debugging", nullptr, 1, 0, 0, nullptr},
    {"startuptour", option, nullptr, "Show Tour on Startup", "Interface", nullptr, 1, 0, 1, nullptr},
    {"globalzoomfactor", accessor, "long", "Global Zoom Factor (%)", "Interface", nullptr, 0, 0, 0, nullptr},
    {"inspectreadonly", option, nullptr, "Inspector Displays Read-Only Attributes", "Interface", nullptr, 0, 0, 1,
     nullptr},
    {"refreshrate", accessor, "float64", "Refresh Rate (fps)", "Scheduler", nullptr, 0, 0, 0, nullptr},
    {"autocompletionspace", option, nullptr, "Space Bar Accepts Autocompletion", kText, nullptr, 0, 0, 1, nullptr},
    {"seteventinterval", accessor, "long", "Event Interval (ms)", "Scheduler", nullptr, 0, 0, 0, nullptr},
    {"setslop", accessor, "float64", "Scheduler Slop (ms)", "Scheduler", nullptr, 0, 0, 0, nullptr},
    {"setpollthrottle", accessor, "long", "Poll Throttle", "Scheduler", nullptr, 0, 0, 0, nullptr},
    {"setqueuethrottle", accessor, "long", "Queue Throttle", "Scheduler", nullptr, 0, 0, 0, nullptr},
    {"setsysqelemthrottle", accessor, "long", "Redraw Queue Throttle", "Scheduler", nullptr, 0, 0, 0, nullptr},
    {"systimerearlywake", accessor, "long", "Prioritize Scheduler Accuracy Over CPU Usage", "Scheduler", "onoff", 0,
     0, 0, nullptr},
    {"debugqueuesize", accessor, "long", "Illustration Mode Event Queue Size", "Debugger", nullptr, 0, 0, 0, nullptr},
    {"illustrationspeed", accessor, "long", "Illustration Mode Animation Speed", "Debugger", nullptr, 0, 0, 0,
     nullptr},
    {"setmixergbitmode", accessor, "long", "Enable Mixer Crossfade (Adds Latency)", "Mixer", "enumindex", 0, 0, 0,
     nullptr},
    {"setmixerlatency", accessor, "long", "Mixer Crossfade Latency", "Mixer", nullptr, 0, 0, 0, nullptr},
    {"setmixerramptime", accessor, "long", "Mixer Crossfade Ramp Time", "Mixer", nullptr, 0, 0, 0, nullptr},
    {"setmixerparallel", accessor, "long", "Enable Mixer Parallel Processing", "Mixer", "onoff", 0, 0, 0, nullptr},
    {"defaultprojectsfolder", accessor, "symbol", "Default Folder for Projects", kFiles, "filefolder", 4, 4, 0,
     nullptr},
    {"defaultqtvdevicesfolder", accessor, "symbol", "Default Folder for Qor for Tarv Device Projects", kFiles,
     "filefolder", 4, 4, 0, nullptr},
    {"setscrollbarmode", accessor, "long", "Show Scroll Bars", "Interface", "enumindex", 0, 0, 0, nullptr},
    {"setarrowkeysscrollpatcher", accessor, "long", "Arrow Keys Scroll Patcher", "Interface", "onoff", 0, 0, 0,
     nullptr},
    {"setnativefontpanel", accessor, "long", "Native Font Panel", "Interface", "onoff", 0, 0, 0, nullptr},
    {"imprint_setdefaults", option, nullptr, "Import Patches Using Default Values", kFiles, nullptr, 1, 0, 0,
     nullptr},
    // The proxy address may hold credentials: it stays out of the support
    // information.
    {"qorurlproxyname", accessor, "symbol", "URL Proxy", kFiles, nullptr, 4, 0, 0, nullptr},
    {"checkforupdates", option, nullptr, "Check for Updates", "Interface", nullptr, 0, 0, 1,
     preference_notify_nothing},
    {"restorewindows", option, nullptr, "Restore Windows on Launch", "Interface", nullptr, 0, 0, 1, nullptr},
    {"crashrecovery", accessor, "symbol", "Recover Edits After Crash", "Interface", "enum", 0, 0, 0, nullptr},
    {"externaleditor", accessor, "symbol", "External Text Editor", kText, "application", 0, 0, 0, nullptr},
    {"useexternaleditor", option, nullptr, "Always Use External Text Editor", kText, nullptr, 0, 0, 0, nullptr},
    {"usewebeditor", option, nullptr, "Use Monaco Text Editor (Experimental)", kText, nullptr, 0, 0, 0, nullptr},
    {"usespacesforjed", option, nullptr, "Use Spaces for Internal Text Editor", kText, nullptr, 0, 0, 1, nullptr},
    {"patcherinspector", option, nullptr, "Show Patcher Inspector By Default", "Interface", nullptr, 0, 0, 0,
     nullptr},
    {"videoengine", stored, "symbol", "Video Engine", "Brizel", "enum", 0, 0, 0, nullptr},
    {"defaultcachesize", accessor, "float64", "Default Cache Size", "Brizel", nullptr, 0, 0, 0, nullptr},
    {"glengine", accessor, "symbol", "OpenGL Engine", "Brizel", nullptr, 1, 1, 0, nullptr},
    {"gfxengine", accessor, "symbol", "Graphics Engine", "Brizel", "enum", 0, 0, 0, nullptr},
    {"defaultglcontext", stored, "symbol", "Default GL Context", "Brizel", nullptr, 0, 0, 0, nullptr},
    {"enableglobalcontext", option, nullptr, "Enable Global Context", "Brizel", nullptr, 0, 0, 1,
     preference_notify_globalcontext},
    {"wiggletime", stored, "long", "Patch Cord Wiggle Time (ms)", "Patching", nullptr, 0, 0, 0, nullptr},
    {"default_template", accessor, "symbol", "Default Patcher Template", kFiles, "enum", 0, 0, 0, nullptr},
    {"showpatcherstyle", option, nullptr, "Show Patcher Style", "Patching", nullptr, 1, 0, 0, nullptr},
    {"prioritizepatchlines", option, nullptr, "Prioritize Patch Cords", "Patching", nullptr, 0, 0, 0, nullptr},
    {"savesingletons", option, nullptr, "Add Patchers to Search Path on Save", kFiles, nullptr, 0, 0, 0, nullptr},
    {"wheelzoomfactor", stored, "float32", "Mouse Wheel Zoom Sensitivity", "\"Mouse Wheel\"", nullptr, 0, 0, 0,
     nullptr},
    {"wheelzoomdirection", stored, "long", "Mouse Wheel Zoom Direction", "\"Mouse Wheel\"", "enumindex", 0, 0, 0,
     nullptr},
    {"vstscanmode", stored, "long", "Audio Plug-In Scanning", "Plug-ins", "enumindex", 0, 0, 0, nullptr},
    {"vstscan", accessor, "symbol", "Full Scan", "Plug-ins", "scanbutton", 2, 2, 0, nullptr},
    {"constrainduplicates", option, nullptr, "Keep Duplicated Objects in View", "Patching", nullptr, 0, 0, 0,
     nullptr},
    {"savedependencies", option, nullptr, "Save Dependency Paths", kFiles, nullptr, 0, 0, 1, nullptr},
    {"prioritizeexterns", option, nullptr, "Prioritize Externals When Resolving Objects", kFiles, nullptr, 0, 0, 1,
     nullptr},
    {"n4q_debug_log_enabled", option, nullptr, "Enable Node for Qor Logging", kNode, nullptr, 0, 0, 0, nullptr},
    {"n4q_debug_log_name", accessor, "symbol", "Debug Log Filename", kNode, "text", 0, 0, 0, nullptr},
    {"n4q_debug_log_folder", accessor, "symbol", "Debug Log Folder", kNode, "filefolder", 0, 0, 0, nullptr},
    {"oscsendmode", accessor, "long", "Send OSC Default", "OSC", "enumindex", 0, 0, 0, nullptr},
    {"oscsendudpaddr", accessor, "symbol", "Default Remote UDP Address", "OSC", nullptr, 0, 0, 0, nullptr},
    {"oscsendudpport", accessor, "long", "Default Remote UDP Port", "OSC", nullptr, 0, 0, 0, nullptr},
    {"oscsendthreshold", accessor, "atom", "Default Time Threshold For Sending OSC", "OSC", "time", 0, 0, 0, nullptr},
    {"oscreceivemode", accessor, "long", "Receive OSC Default", "OSC", "enumindex", 0, 0, 0, nullptr},
    {"oscreceiveudpport", accessor, "long", "Default Local UDP Port", "OSC", nullptr, 0, 0, 0, nullptr},
    {"oscreceivethreshold", accessor, "atom", "Default Time Threshold For Receiving OSC", "OSC", "time", 0, 0, 0,
     nullptr},
    {"oscreceivequantize", accessor, "atom", "Default Quantization For Receiving OSC", "OSC", "time", 0, 0, 0,
     nullptr},
    {"oscdefer", option, nullptr, "Defer OSC", "OSC", nullptr, 0, 0, 0, nullptr},
    {"oscreceiveallinterfaces", option, nullptr, "Receive OSC on All Network Interfaces", "OSC", nullptr, 0, 0, 0,
     nullptr},
    {"oscqueryenable", option, nullptr, "Enable OSCQuery Server", "OSC", nullptr, 0, 0, 0,
     preference_notify_oscquery},
    {"oscqueryport", accessor, "long", "OSCQuery Port", "OSC", nullptr, 0, 0, 0, nullptr},
    {"oscprefixmode", accessor, "long", "OSC Address Prefix Type", "OSC", "enumindex", 0, 0, 0, nullptr},
    {"oscprefix", accessor, "symbol", "OSC Address Prefix", "OSC", nullptr, 0, 0, 0, nullptr},
    {"oscvaluemode", accessor, "long", "OSC Value To Send", "OSC", "enumindex", 0, 0, 0, nullptr},
    {"oscuseparamprefix", option, nullptr, "Use /param Prefix For Parameters", "OSC", nullptr, 0, 0, 1, nullptr},
    {"oscparamenableddefault", option, nullptr, "OSC Enabled Default", "OSC", nullptr, 0, 0, 1, nullptr},
    {"jwebremotedebuggingport", accessor, "long", "Remote Debugging Port", "Jweb", nullptr, 0, 0, 0, nullptr},
    {"forcejwebrendermode", stored, "long", "Force jweb Render Mode", "Jweb", "enumindex", 0, 0, 0, nullptr},
    {"velk_server_autostart", option, nullptr, "Start Velk Server on Launch", "Velk", nullptr, 1, 0, 1, nullptr},
    {"velk_log_file", accessor, "symbol", "Velk Log Filename", "Velk", "text", 1, 1, 0, nullptr},
    {"velk_log_folder", accessor, "symbol", "Velk Log Folder", "Velk", "filefolder", 1, 1, 0, nullptr},
    {"velk_log_level", accessor, "long", "Velk Log Level", "Velk", "enumindex", 1, 1, 0, nullptr},
    {"toolbarquickrecord_format", accessor, "long", "Global Record Format (WAV)", "Recording", "enumindex", 0, 0, 0,
     nullptr},
    {"toolbarquickrecord_redbutton", option, nullptr, "Global Record Red Button", "Recording", nullptr, 0, 0, 0,
     nullptr},
    {"patchingmargin", accessor, "long", "Patching Margin", "Patching", "enumindex", 0, 0, 0, nullptr},
    {"patchingmarginpercent", accessor, "float64", "Patching Margin Percentage", "Patching", nullptr, 0, 0, 0,
     nullptr},
    {"autolockunselected", accessor, "long", "Operate While Unlocked", "Patching", "enumindex", 0, 0, 0, nullptr},
    {"defaultpatchersize", accessor, "long", "Default Patcher Size", "Interface", "enumindex", 0, 0, 0, nullptr},
    {"toolbarcluemode", accessor, "long", "Clues in Toolbar", "Interface", "enumindex", 0, 0, 0, nullptr},
    {"showcluebar", option, nullptr, "Clue Bar Shown by Default", "Interface", nullptr, 0, 0, 0, nullptr},
    {"loglevel", accessor, "long", "Logging Level", "Logging", "enumindex", 0, 0, 0, nullptr},
    {"logtosystemconsole", accessor, "long", "Log to System Console", "Logging", "onoff", 0, 0, 0, nullptr},
    {"uiautomationtesting", option, nullptr, "UI Automation Testing", "Interface", nullptr, 3, 0, 0, nullptr},
};

// The 8-bit variables of the on/off rows, one per row.
char g_option_values[sizeof kRows / sizeof kRows[0]];

// The texts of the "enumindex" rows (translated) and of the "enum" rows.
struct enum_list {
    // Must equal the name of a row; an entry that matches no attribute is skipped silently.
    const char *name;
    // Position is meaning: the preference is a long that counts from 0 in this list. With
    // "oscprefixmode" set to 1 the choice is "Patcher Name". Inserting or reordering texts changes
    // what an already saved number stands for, so new choices belong at the end.
    std::vector<const char *> values;
};
// Each text is a separate string, so choices may contain spaces, as in "Default Text Color Only".
const enum_list kEnumIndex[] = {
    {"syntaxcoloring", {"Off", "On", "Default Text Color Only"}},
    {"setmixergbitmode", {"Off", "On", "Auto"}},
    {"setscrollbarmode", {"Dynamically", "Always", "System Default"}},
    {"wheelzoomdirection", {"Standard", "Reversed"}},
    {"vstscanmode", {"Minimal/Fast", "Complete/Slow"}},
    {"oscsendmode", {"Off", "UDP"}},
    {"oscreceivemode", {"Off", "UDP"}},
    {"oscprefixmode", {"None", "Patcher Name", "Custom"}},
    {"oscvaluemode",
     {"Raw Only", "Raw With Suffix", "Normalized Only", "Normalized With Suffix", "Raw & Normalized"}},
    {"forcejwebrendermode", {"Don't Force", "Offscreen", "Onscreen"}},
    {"velk_log_level", {"Debug", "Info", "Warn", "Error"}},
    {"toolbarquickrecord_format", {"16 bit int", "24 bit int", "32 bit int", "32 bit float"}},
    {"patchingmargin", {"Off", "On", "Last Used"}},
    {"autolockunselected", {"Off", "On", "Last Used"}},
    {"defaultpatchersize", {"Small", "Medium", "Large"}},
    {"toolbarcluemode", {"Off", "Enabled", "Enabled (Hide on Mouse Over)"}},
    {"loglevel", {"Default", "Trace", "Debug", "Info", "Warn", "Error", "Critical", "Disable Runtime Logging"}},
};
// Pairs of row name and choices, split at spaces by add_text, so a single choice cannot contain a
// plain space. Here the preference holds the chosen value itself and not its position:
// "export_dpi" holds 72, not 0.
const char *const kEnumText[][2] = {
    {"export_dpi", "72 96 150 300"}, {"crashrecovery", "Ask Always Never"}, {"videoengine", "qt kinoro avf"},
    {"gfxengine", "gl2"},
};

// Attaches the choices to an attribute that is already defined, as an "enumvals" array of symbols
// in list order.
void add_enumindex(qorclass *c, const enum_list &e) {
    std::vector<atom> atoms(e.values.size());
    // Translation happens here, once, at registration. Only the displayed text varies with the
    // language; the stored number does not.
    for (size_t i = 0; i < e.values.size(); ++i) atom_setsym(&atoms[i], gensym_tr(e.values[i]));
    if (object *attr = class_attr_get(c, gensym(e.name)))
        preferences_set_attrattr(attr, "enumvals", "symbol", static_cast<long>(atoms.size()), atoms.data());
}

// Attaches one number, such as "order" or "basic", to a defined attribute. An unknown name is
// ignored without a message, so a misspelling shows up only as a missing effect.
void add_long(qorclass *c, const char *name, const char *attrattr, t_atom_long v) {
    if (object *attr = class_attr_get(c, gensym(name))) preferences_set_attrattr_long(attr, attrattr, v);
}

// Parses the text into atoms and attaches them as one array. "72 96 150 300" gives four values,
// "Ask Always Never" three.
void add_text(qorclass *c, const char *name, const char *attrattr, const char *text) {
    if (object *attr = class_attr_get(c, gensym(name))) {
        long ac = 0;
        atom *av = nullptr;
        // The type is "atom" and not "symbol" because a list may hold numbers as well as words.
        // Text that fails to parse, or parses to nothing, leaves the attribute as it was.
        if (atom_setparse(&ac, &av, text) == 0 && ac > 0) preferences_set_attrattr(attr, attrattr, "atom", ac, av);
        // The parser allocates the array and this function owns it. The release stands outside the
        // success test so that an array left by a failed or empty parse is freed as well.
        if (av) sysmem_freeptr(av);
    }
}

// The default template's menu, computed when it is shown.
t_qor_err get_template_enum(object *, object *, long *ac, atom **av) {
    // Adapts the shared template lister to the getter signature of an attribute. Neither object
    // argument is passed on, so the menu does not depend on which object asks; count and array go
    // straight to the caller.
    return preferences_attr_gettemplate_enum(nullptr, nullptr, ac, av);
}

// The set helpers below all end here. The value goes through the receiver's attribute and not
// straight into a variable, so setters and clip filters attached to the attribute take part.
// Without a receiver the value is dropped, and the result of the set is not reported.
void set_attr(const char *name, long ac, atom *av) {
    if (object *x = preferences_receiver()) object_attr_setvalueof(x, gensym(name), ac, av);
}
void set_long(const char *name, t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    set_attr(name, 1, &a);
}
void set_float(const char *name, double v) {
    atom a;
    atom_setfloat(&a, v);
    set_attr(name, 1, &a);
}
void set_sym(const char *name, const char *v) {
    atom a;
    atom_setsym(&a, gensym(v));
    set_attr(name, 1, &a);
}
// A time preference is a pair, a number followed by its unit. set_time("oscsendthreshold", "ms")
// sends 0.0 and ms. The unit should be one of those listed under "units" for that attribute in
// preferences_qorclass.
void set_time(const char *name, const char *unit) {
    atom a[2];
    atom_setfloat(a, 0.0);
    atom_setsym(a + 1, gensym(unit));
    set_attr(name, 2, a);
}

}  // namespace

// Runs when the class is registered, before preferences_defaults can have any effect. The order
// inside matters: all rows are defined first, because the later steps look attributes up with
// class_attr_get and skip those they don't find. A null class leaves everything untouched. A
// repeated call would put the on/off variables back to their table defaults.
void preferences_qorclass(qorclass *c) {
    if (!c) return;
    // Made known before the first row is defined, ahead of the definition calls in the loop.
    preferences_setclass(c);
    gensym("excludefromsupportinfo");
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        const row &r = kRows[i];
        if (r.kind == option) {
            // The value of "oscqueryenable" lives in a variable that the accessor code also
            // reaches; its own slot in g_option_values stays unused. Other options use the slot
            // with their row's index, so "autofixwidth", the third row, gets slot 2. Inserting a
            // row shifts slots harmlessly, since the binding is made anew at registration.
            char *variable = std::strcmp(r.name, "oscqueryenable") == 0 ? preference_holder_oscqueryenable()
                                                                          : &g_option_values[i];
            *variable = r.on;
            // The default is already in the variable at this point. It was written directly and
            // not through the attribute, so it does not run the row's notifier.
            preferences_class_defineoption(c, r.name, r.label, r.category, variable, qor::kernel::as_method(r.notify),
                                           r.flags);
            continue;
        }
        // Both stay null for stored rows, which tells the definition that the row has no accessors
        // of its own.
        method get = nullptr, set = nullptr;
        if (r.kind == accessor) preference_accessor(r.name, &get, &set);
        // The argument order differs from the struct: style comes before category, and attrflags
        // stands ahead of the accessors while flags comes last. The two flag fields are both long,
        // so the compiler would not notice a swap.
        preferences_class_define(c, r.name, r.type, r.label, r.style, r.category, r.attrflags, get, set, r.flags);
        // Besides being an accessor row, this preference has its variable bound to a symbol, so
        // code that knows only the symbol can reach the value without going through the attribute.
        if (std::strcmp(r.name, "defaultpatchersize") == 0)
            gensym("__defaultpatchersize__")->binding = preference_holder_defaultpatchersize();
    }
    // Starts the second pass. From here on nothing new is defined on the class by the table; the
    // steps only add properties to attributes that exist.
    for (const enum_list &e : kEnumIndex) add_enumindex(c, e);
    for (const auto &e : kEnumText) add_text(c, e[0], "enumvals", e[1]);
    // The list of templates can change while the application runs, so a fixed array would go
    // stale. "enumvals" is therefore an attribute with a getter and no setter, and the getter is
    // asked each time the values are read.
    if (object *attr = class_attr_get(c, gensym("default_template"))) {
        if (object *aa = attribute_new("enumvals", gensym("atom"), 0, as_attr_method(get_template_enum), nullptr))
            object_addattr(attr, aa);
    }
    // Marks these four rows with "basic" set to 1; the others are left without the property.
    for (const char *basic : {"setmixergbitmode", "setmixerparallel", "setscrollbarmode", "default_template"})
        add_long(c, basic, "basic", 1);
    // Thresholds accept clock units as well as musical ones. The default unit that
    // preferences_defaults gives them, ms, is in this list.
    for (const char *t : {"oscsendthreshold", "oscreceivethreshold"})
        add_text(c, t, "units", "ms hh:mm:ss ticks bars.beats.units notevalues hz samples");
    // Quantization is limited to musical units, so ms, hz and samples are absent. Its default unit
    // is ticks for the same reason.
    add_text(c, "oscreceivequantize", "units", "ticks bars.beats.units notevalues");
    const char *const node[] = {"n4q_debug_log_enabled", "n4q_debug_log_name", "n4q_debug_log_folder"};
    // Numbers start at 1, giving 1 to 3 here and 1 to 4 for the next group. The same numbers recur
    // in different groups, so they rank rows only within their own category.
    for (long i = 0; i < 3; ++i) add_long(c, node[i], "order", i + 1);
    const char *const velk[] = {"velk_server_autostart", "velk_log_file", "velk_log_folder", "velk_log_level"};
    for (long i = 0; i < 4; ++i) add_long(c, velk[i], "order", i + 1);
    // The number sets the rank, not the place in this array: "oscreceiveallinterfaces" is written
    // last but has 13, which puts it between "oscdefer" at 12 and "oscqueryenable" at 14. Numbers
    // 5 to 7 are free, between the sending and the receiving rows. Every row of the OSC category
    // appears here, so a new one needs a number too.
    const std::pair<const char *, long> osc[] = {
        {"oscsendmode", 1},         {"oscsendudpaddr", 2},      {"oscsendudpport", 3},         {"oscsendthreshold", 4},
        {"oscreceivemode", 8},      {"oscreceiveudpport", 9},   {"oscreceivethreshold", 10},   {"oscreceivequantize", 11},
        {"oscdefer", 12},           {"oscqueryenable", 14},     {"oscqueryport", 15},          {"oscprefixmode", 16},
        {"oscprefix", 17},          {"oscvaluemode", 18},       {"oscuseparamprefix", 19},     {"oscparamenableddefault", 20},
        {"oscreceiveallinterfaces", 13}};
    for (const auto &o : osc) add_long(c, o.first, "order", o.second);
    // Bounds applied whenever the value is set.
    const std::pair<const char *, double> clips[] = {
        {"wiggletime", 1500}, {"wheelzoomfactor", 150}, {"oscsendudpport", 65535}, {"oscreceiveudpport", 65535},
        {"oscqueryport", 65535}};
    // The lower bound is 0 for all five, and the two final ones switch on the lower and the upper
    // limit. A port entered as 70000 becomes 65535, the largest a 16-bit port number can hold, and
    // -5 becomes 0. Defaults must lie inside the range or they are clipped as well: 350 for
    // "wiggletime" and 75 for "wheelzoomfactor" do.
    for (const auto &clip : clips)
        if (object *attr = class_attr_get(c, gensym(clip.first))) attr_addfilterset_clip(attr, 0, clip.second, 1, 1);
    // These two get the class last, when the rows and their menus, order and bounds are complete.
    audiopreferences_setup(c);
    preferences_window_setup(c);
}

}  // namespace qor::files

// Needs the receiver to exist, as each call below is otherwise lost without notice. It overwrites
// whatever the named preferences hold at that moment, so saved values have to be applied after it
// and not before. The function has C linkage and sits outside the namespace, hence the using
// directive.
extern "C" void preferences_defaults(void) {
    using namespace qor::files;
    // The table has no default for stored rows, as the on field serves options only, so starting
    // values such as this one are given here. It must be one of the choices in kEnumText.
    set_long("export_dpi", 72);
    set_long("wiggletime", 350);
    // Set as a float because the row is a float32. It is the middle of the permitted range of 0 to
    // 150.
    set_float("wheelzoomfactor", 75);
    set_long("wheelzoomdirection", 0);
    // An option row, whose default also stands in the table as on. The two agree here, as they do
    // for the OSC options below; a changed default has to be changed in both places, or this later
    // one wins.
    set_long("autocompletionspace", 1);
    set_long("vstscanmode", 0);
    set_sym("videoengine", "avf");
    set_sym("gfxengine", "glcore");
    set_sym("defaultglcontext", "");
    // Position 0 in the choices is "Off", so sending starts disabled, and "oscreceivemode" does
    // the same for receiving. The addresses and ports are filled in regardless, ready for when a
    // mode is switched on.
    set_long("oscsendmode", 0);
    // The loopback address, so messages stay on this machine until another destination is entered.
    set_sym("oscsendudpaddr", "127.0.0.1");
    // The three OSC ports are consecutive and distinct, 30337 for sending, 30338 for receiving and
    // 30339 for OSCQuery, so the defaults do not collide with one another.
    set_long("oscsendudpport", 30337);
    set_time("oscsendthreshold", "ms");
    set_long("oscreceivemode", 0);
    set_long("oscreceiveudpport", 30338);
    set_time("oscreceivethreshold", "ms");
    set_time("oscreceivequantize", "ticks");
    set_long("oscdefer", 0);
    set_long("oscqueryenable", 0);
    set_long("oscqueryport", 30339);
    // Counts from 0 in the choices, so 1 selects "Patcher Name"; likewise 0 for "oscvaluemode"
    // selects "Raw Only".
    set_long("oscprefixmode", 1);
    set_sym("oscprefix", "");
    set_long("oscvaluemode", 0);
    set_long("oscuseparamprefix", 1);
    set_long("oscparamenableddefault", 1);
}
