// Interface tables for test programs that stand in for the application:
// every operation records its name (the slot that was called) and its
// arguments, and answers a fixed value of its result type.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "qor/qor_interfaces.hpp"

namespace qor::test {

// A value as text: pointers by address, so that a test sees whether the very
// pointer it passed arrived; numbers by value; texts in quotes.
template <class T>
std::string repr(const T &v) {
    // 64 bytes cover every branch that prints into it: a long long needs at most 20 characters and
    // a double at 17 significant digits about 24, each plus the terminator.
    char buf[64];
    // The order of the tests matters. Strings must leave before the numeric fallback, whose cast
    // to long long would not compile for them, and bool must leave before it too, or it would
    // print as 1 or 0. A string literal or a bare nullptr matches none of the branches and fails
    // to compile, so cast it to a pointer type first.
    if constexpr (std::is_same_v<T, std::string>) {
        // The quotes keep an empty text visible as a pair of quotes. Quotes inside the text are
        // not escaped.
        return "\"" + v + "\"";
    } else if constexpr (std::is_pointer_v<T>) {
        // A const char * lands here as well and prints its address, not its characters; wrap it in
        // std::string to see the text. reinterpret_cast also takes function pointers, which
        // static_cast to const void * refuses. How %p writes null depends on the C library, so
        // compare with repr of the same pointer rather than with a fixed text.
        std::snprintf(buf, sizeof buf, "%p", reinterpret_cast<const void *>(v));
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        // Seventeen significant digits let any double be read back exactly, so two different
        // values never share a text. 2.75 prints as 2.75, while 0.1 prints as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(v));
    } else {
        // Single characters print as their number, so 'A' gives 65. An unsigned 64-bit value above
        // the long long range prints as negative.
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    }
    // The return type turns the array into a std::string before buf goes out of scope.
    return buf;
}

template <class... A>
std::string repr_args(const A &...a) {
    // The fold over the comma operator runs left to right, which keeps the arguments in call
    // order. An empty s marks the first argument; this works because repr never gives an empty
    // text, even for an empty string.
    std::string s;
    ((s += (s.empty() ? "" : ", ") + repr(a)), ...);
    return s;
}

// Calls f and gives its result as text, "void" when it has none.
template <class F>
std::string result_of(F f) {
    using R = decltype(f());
    // decltype does not run f, so f is called exactly once, in whichever branch is compiled. The
    // split is needed because a void result cannot be passed to repr.
    if constexpr (std::is_void_v<R>) {
        f();
        return "void";
    } else {
        // Pairs with canned: an operation answering short gives -4242 here, one answering double
        // gives 2.75, and a one-byte char gives 90, which is 0x5a in decimal.
        return repr(f());
    }
}

// What every recorded operation answers, by result type.
template <class R>
R canned() {
    // Only the branch that fits R is compiled, so the casts of the others need not be valid for
    // it. The pointer answer is a non-null marker to compare and pass on; it refers to no object
    // and must not be dereferenced. -4242 fits a short but not a single byte, hence the separate
    // value for one-byte types.
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(uintptr_t{0x5eed0});
    else if constexpr (std::is_floating_point_v<R>)
        return R(2.75);
    else if constexpr (std::is_same_v<R, bool>)
        return true;
    else
        return R(sizeof(R) == 1 ? 0x5a : -4242);
}

// Both fields own their text, so an entry stays valid after the caller's strings, buffers and
// argument lists are gone.
struct recorded_call {
    std::string op;    // the operation that was called
    std::string args;  // its arguments, as repr_args gives them
};

// The one log behind all the tables, oldest call first. Nothing in this header empties it, so a
// test that wants only its own calls clears it through the returned reference. Recording is not
// synchronised, so operations must not be called from two threads at once.
inline std::vector<recorded_call> &recorded_calls() {
    // A static local of an inline function is a single object across all source files that include
    // this header, and it is built on first use, so start-up order does not matter.
    static std::vector<recorded_call> calls;
    // Adding a call can move the vector's elements, so do not hold a reference to an entry while
    // further operations run.
    return calls;
}

// R is named by the caller because it cannot be deduced; the argument types are deduced. With 1
// passed, loader_setdisablesetoldreadatom logs its own name with the text 1 and returns -4242.
// Nothing is written through pointer arguments, so whatever they point to keeps the value the
// caller gave it.
template <class R, class... A>
R record(const char *op, const A &...a) {
    // The arguments become text at the moment of the call, so later changes to the caller's
    // variables do not alter the entry.
    recorded_calls().push_back({op, repr_args(a...)});
    // Returning a void expression is allowed in a function returning void, so one body serves
    // operations with and without a result.
    return canned<R>();
}

// Formats with the list the operation received and uses it up: the caller must not read from args
// afterwards unless it made a copy with va_copy first. The diagnostic is silenced around the call
// because fmt arrives at run time and cannot be checked as a literal.
inline std::string format_list(const char *fmt, va_list args) {
    // Longer output is cut to 2047 characters and the terminator, so a test that compares full
    // texts must stay below that.
    char buf[2048];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // A null format is formatted as an empty one, so the call still gets its entry. On a negative
    // result the buffer's content cannot be relied on, so it is reset to an empty text.
    if (std::vsnprintf(buf, sizeof buf, fmt ? fmt : "", args) < 0) buf[0] = 0;
#pragma GCC diagnostic pop
    return buf;
}

// An argument-list operation is recorded with the text its list formats to.
inline void record_text(const char *op, const char *fmt, va_list args) {
    // The format appears by address and the finished text in quotes: "%d items" with 3 logs the
    // address, then "3 items". Operations taking a va_list come here instead of record because the
    // list itself has no meaningful text.
    recorded_calls().push_back({op, repr_args(fmt, format_list(fmt, args))});
}

// Overload for operations that name an object first; its address leads the entry, which keeps the
// order of the operation's own parameters.
inline void record_text(const char *op, object *x, const char *fmt, va_list args) {
    recorded_calls().push_back({op, repr_args(x, fmt, format_list(fmt, args))});
}

// The pattern for all the tables below: an override hands its name and its parameters, in declared
// order, to record, with its own return type as R. __func__ has to be written in the override
// itself, since it names the function that encloses it. The tables hold no state, so an answer
// never depends on earlier calls.
class recording_qorcore_interface final : public qorcore_interface {
public:
    long attribute_isstyleattr(object *attr) override { return record<long>(__func__, attr); }
    long class_buildprototype(qorclass *c) override { return record<long>(__func__, c); }
    t_dictionary *class_cloneprototype(qorclass *c) override { return record<t_dictionary *>(__func__, c); }
    long class_parameter_init(qorclass *c) override { return record<long>(__func__, c); }
    long dictionary_copyunique_defaults(t_dictionary *d, qorclass *c) override {
        return record<long>(__func__, d, c);
    }
    // The pointer's own address is logged and *toppatcher is left as it was, so a caller that
    // reads it afterwards must have initialised it.
    object *event_getproject(object **toppatcher) override { return record<object *>(__func__, toppatcher); }
    // Of the type list only the address and numtypes are logged, not the entries. To check the
    // entries, a test has to look at its own array.
    short event_locatefile_collectiveload(char *filename, t_path *path, t_fourcc *type,
                                          const t_fourcc *typelist, short numtypes) override {
        return record<short>(__func__, filename, path, type, typelist, numtypes);
    }
    long external_load(const char *filename, t_path path, symbol *classname) override {
        return record<long>(__func__, filename, path, classname);
    }
    // An operation without parameters logs an empty argument text.
    void filepreferences_update() override { record<void>(__func__); }
    short isnewex(object *x) override { return record<short>(__func__, x); }
    object *jbox_get_object(object *box) override { return record<object *>(__func__, box); }
    void loadbang_clearqueue() override { record<void>(__func__); }
    void loadbang_dequeue() override { record<void>(__func__); }
    long loader_setdisablesetoldreadatom(long disable) override { return record<long>(__func__, disable); }
    void loader_setpath(t_fourcc type, t_path path) override { record<void>(__func__, type, path); }
    long qor_unlockoverdrive(void *p, long flag) override { return record<long>(__func__, p, flag); }
    void object_consolepurge(object *x) override { record<void>(__func__, x); }
    long object_parameter_alloc(object *x) override { return record<long>(__func__, x); }
    // Unlike most text parameters here, this one is logged by content, so a test can compare the
    // message itself. Building a std::string from a null pointer is undefined, so null is replaced
    // by "(null)" first; a message with exactly those characters looks the same in the log.
    void object_poststring(object *x, long kind, long flags, const char *text) override {
        record<void>(__func__, x, kind, flags, std::string(text ? text : "(null)"));
    }
    t_dictionary *object_refpage_get_class_info_fromclassname(symbol *classname) override {
        return record<t_dictionary *>(__func__, classname);
    }
    object *object_reveal(object *x, long flag) override { return record<object *>(__func__, x, flag); }
    // Takes an argument list, so it goes through record_text and is logged with the formatted
    // message.
    void ouchstring(const char *fmt, va_list args) override { record_text(__func__, fmt, args); }
    void object_error_obtrusive(object *x, const char *fmt, va_list args) override {
        record_text(__func__, x, fmt, args);
    }
    t_path packages_getpackagepath_caseinsensitive(const char *packagename) override {
        return record<t_path>(__func__, packagename);
    }
    // The answer is the marker pointer, not an array, so code under test must not walk it as a
    // list of paths.
    const char **packages_getsearchpaths() override { return record<const char **>(__func__); }
    void packages_path_build() override { record<void>(__func__); }
    void packages_resume_startup() override { record<void>(__func__); }
    long packages_suspend_startup() override { return record<long>(__func__); }
    void packages_handlesupportfolder(t_path path) override { record<void>(__func__, path); }
    t_hashtab *packages_getpackagebasepaths() override { return record<t_hashtab *>(__func__); }
    void parameter_free() override { record<void>(__func__); }
    void parameter_map_global_midievent(t_midi_eventnotification *event) override {
        record<void>(__func__, event);
    }
    object *primload(char *filename, t_path path) override {
        return record<object *>(__func__, filename, path);
    }
    long single_check() override { return record<long>(__func__); }
    long textpreferences_default(t_path path) override { return record<long>(__func__, path); }
    long wiretap_redraw() override { return record<long>(__func__); }
    void qorwindow_showoutput(object *x) override { record<void>(__func__, x); }
    // Gives the marker pointer, which can then be handed to popup_show and popup_free and
    // recognised in their entries. No popup exists, and nothing checks that the calls are paired.
    void *popup_new() override { return record<void *>(__func__); }
    void popup_free(void *popup) override { record<void>(__func__, popup); }
    // The text is logged by address here, so a test sees that its pointer arrived but not what it
    // says.
    void popup_show(void *popup, object *x, const char *text) override {
        record<void>(__func__, popup, x, text);
    }
    long qorwindowcontroller_showstandalone() override { return record<long>(__func__); }
    long qorwindowcontroller_showstandalone_frominterface() override { return record<long>(__func__); }
    long class_attr_dynamiccolor_init(qorclass *c, symbol *attrname, long flags) override {
        return record<long>(__func__, c, attrname, flags);
    }
    void object_dynamiccolor_postprocess(object *x, t_dictionary *d) override {
        record<void>(__func__, x, d);
    }
};

// Follows the same pattern for the patcher operations, into the same log, so calls across
// different tables can be checked in the order they happened.
class recording_qorpatcher_interface final : public qorpatcher_interface {
public:
    object *jmouse_getobject() override { return record<object *>(__func__); }
    void jboxgroup_restorefromdictionary(object *patcher, t_dictionary *d) override {
        record<void>(__func__, patcher, d);
    }
    void jboxgroup_appendtodictionary(object *patcher, t_dictionary *d) override {
        record<void>(__func__, patcher, d);
    }
    long jbox_invalidate_layer(object *box, object *view, symbol *layer) override {
        return record<long>(__func__, box, view, layer);
    }
    // A position of 0.5 is logged as 0.5; the colour is logged by address and never filled in.
    void fillspec_getfillcolor_atposition(void *fill, double position, t_jrgba *color) override {
        record<void>(__func__, fill, position, color);
    }
    long appbuilder_logfile_forstandalonecopy(const char *filename, t_path path, int32_t type) override {
        return record<long>(__func__, filename, path, type);
    }
    void *packages_getserverpackages() override { return record<void *>(__func__); }
    void *snippet_file_to_dbid(const char *filename, t_path path) override {
        return record<void *>(__func__, filename, path);
    }
    void templates_applyattributes(object *x, symbol *templatename) override {
        record<void>(__func__, x, templatename);
    }
    t_dictionary *templates_loaddefault(symbol *name_space) override {
        return record<t_dictionary *>(__func__, name_space);
    }
    void *recent_add(const char *filename, t_path path, t_fourcc type, short flags) override {
        return record<void *>(__func__, filename, path, type, flags);
    }
    // Frees nothing: whoever made the path still owns it, and a test may pass any pointer value
    // because it is only printed. The same holds for jgraphics_destroy.
    void jgraphics_path_destroy(t_jpath *path) override { record<void>(__func__, path); }
    void jgraphics_destroy(t_jgraphics *g) override { record<void>(__func__, g); }
    // Returns at once with -4242 and leaves *edited alone, so the caller must not take it for
    // newly allocated text.
    long jdialog_showtext(const char *prompt, const char *text, long flags, char **edited) override {
        return record<long>(__func__, prompt, text, flags, edited);
    }
};

// Opens no dialog: each operation returns immediately, so a test needs nobody to answer. Those
// returning short give -4242, and the filename, path and type behind the pointers stay as passed.
class recording_interface_dialog final : public interface_dialog {
public:
    short open_dialog(char *filename, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                      short numtypes) override {
        return record<short>(__func__, filename, path, type, typelist, numtypes);
    }
    void *saveas_promptset(const char *prompt) override { return record<void *>(__func__, prompt); }
    // A bool is logged as true or false, not as a number.
    void saveas_autoextension(bool on) override { record<void>(__func__, on); }
    void saveas_setselectedtype(t_fourcc type) override { record<void>(__func__, type); }
    short saveasdialog_extended(char *filename, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                                short numtypes) override {
        return record<short>(__func__, filename, path, type, typelist, numtypes);
    }
    short saveasdialog_extended_filetypelist(char *filename, t_path *path, t_filetype *type,
                                             t_filetypelist *typelist) override {
        return record<short>(__func__, filename, path, type, typelist);
    }
    short getfolder(t_path *path) override { return record<short>(__func__, path); }
    void dialog_setkey(t_fourcc key) override { record<void>(__func__, key); }
};

// The queries all answer -4242. That is not zero, so code that tests them for truth sees each key
// and the mouse button as held down.
class recording_input_state_interface final : public input_state_interface {
public:
    short CmdPeriodDown() override { return record<short>(__func__); }
    short OptionKeyDown() override { return record<short>(__func__); }
    short ShiftKeyDown() override { return record<short>(__func__); }
    short CmdKeyDown() override { return record<short>(__func__); }
    short AnyKeyDown() override { return record<short>(__func__); }
    short CurrentOptionKeysDown() override { return record<short>(__func__); }
    // The key code is logged but does not affect the answer.
    short IsKeyDown(short keycode) override { return record<short>(__func__, keycode); }
    short CtrlKeyDown() override { return record<short>(__func__); }
    short AlphaLockDown() override { return record<short>(__func__); }
    short IsLeftMouseButtonDown() override { return record<short>(__func__); }
};

// The box and dictionary are logged by address only; no attribute is read from or added to either.
class recording_interface_jboxview final : public interface_jboxview {
public:
    long jboxview_cachejboxviewattributes(object *box, t_dictionary *d) override {
        return record<long>(__func__, box, d);
    }
    long jboxview_can_display_containingview(object *box) override { return record<long>(__func__, box); }
    long jboxview_restorejboxviewattributes(object *box) override { return record<long>(__func__, box); }
    void jboxview_updatescrollbars(object *box) override { record<void>(__func__, box); }
    void jboxview_notifybgcolor(object *box) override { record<void>(__func__, box); }
    long jboxview_dictionary_appendattributes(object *box, t_dictionary *d) override {
        return record<long>(__func__, box, d);
    }
};

// Opens no file and no editor; both operations answer the same marker pointer, so only the logged
// name tells them apart.
class recording_interface_jed final : public interface_jed {
public:
    object *jed_openfile(const char *filename, t_path path) override {
        return record<object *>(__func__, filename, path);
    }
    object *jed_binbuf(t_binbuf *b) override { return record<object *>(__func__, b); }
};

// Creates no font. The marker from jfont_create can be passed to the other two operations, which
// only print it.
class recording_interface_jfont final : public interface_jfont {
public:
    // The family is logged by address, the slant and weight as integers, and a size of 12.0 as 12.
    t_jfont *jfont_create(const char *family, long slant, long weight, double size) override {
        return record<t_jfont *>(__func__, family, slant, weight, size);
    }
    void jfont_destroy(t_jfont *font) override { record<void>(__func__, font); }
    double jfont_get_heighttocharheightratio(t_jfont *font) override {
        return record<double>(__func__, font);
    }
};

// Setters store nothing, so a getter called after one still gives its fixed answer.
class recording_interface_jpatcher final : public interface_jpatcher {
public:
    void jpatcher_error_obtrusive_owner(object *patcher, object *x, const char *message, object *listener,
                                        long param, const char *linktext, const char *hyperlink,
                                        symbol *dontshowid) override {
        record<void>(__func__, patcher, x, message, listener, param, linktext, hyperlink, dontshowid);
    }
    // A char result takes the one-byte branch of canned: 0x5a, which is 90 and counts as true,
    // whatever was set before.
    char jpatcher_get_outletsdisabled(object *patcher) override { return record<char>(__func__, patcher); }
    // The flag is a char but is logged as a number, so 1 gives the text 1 and not a control
    // character.
    void jpatcher_set_outletsdisabled(object *patcher, char disabled) override {
        record<void>(__func__, patcher, disabled);
    }
    object *jpatcher_get_toppatcher(object *patcher) override { return record<object *>(__func__, patcher); }
    long jpatcher_workspace_qtx_restore(object *patcher, t_hashtab *entry) override {
        return record<long>(__func__, patcher, entry);
    }
    void jpatcher_workspace_recoveredits(object *box) override { record<void>(__func__, box); }
    void jpatcher_workspace_add(object *patcher) override { record<void>(__func__, patcher); }
    void *jpatcher_workspace_remove(object *patcher) override { return record<void *>(__func__, patcher); }
    void jpatcher_toolbarmods_appendtodictionary(object *patcher, t_dictionary *d) override {
        record<void>(__func__, patcher, d);
    }
    long jpatcher_toolbarmods_fromdictionary(object *patcher, t_dictionary *d) override {
        return record<long>(__func__, patcher, d);
    }
    void jpatcher_cleardependencies(object *patcher) override { record<void>(__func__, patcher); }
    void jpatcher_cleardependencylist(object *patcher) override { record<void>(__func__, patcher); }
    long jpatcher_doappenddependencycachetofile(object *patcher, long flag) override {
        return record<long>(__func__, patcher, flag);
    }
    long jpatcher_savedependencies(object *patcher, t_dictionary *d) override {
        return record<long>(__func__, patcher, d);
    }
    long jpatcher_restoredependencies(object *patcher, t_dictionary *d) override {
        return record<long>(__func__, patcher, d);
    }
};

// Snapshots, mappings and parameter banks are neither kept nor changed. Several operations share a
// parameter list, such as deletesnapshot and movesnapshot, and then differ only in the logged
// name.
class recording_interface_jpatchercontroller final : public interface_jpatchercontroller {
public:
    void jpatchercontroller_addsnapshot(object *controller, object *x, t_dictionary *d, long index) override {
        record<void>(__func__, controller, x, d, index);
    }
    void jpatchercontroller_replacesnapshot(object *controller, object *x, symbol *name,
                                            t_dictionary *d) override {
        record<void>(__func__, controller, x, name, d);
    }
    void jpatchercontroller_deletesnapshot(object *controller, object *x, symbol *name, long index) override {
        record<void>(__func__, controller, x, name, index);
    }
    void jpatchercontroller_movesnapshot(object *controller, object *x, symbol *name, long index) override {
        record<void>(__func__, controller, x, name, index);
    }
    void jpatchercontroller_namesnapshot(object *controller, object *x, symbol *s1, symbol *s2,
                                         symbol *s3) override {
        record<void>(__func__, controller, x, s1, s2, s3);
    }
    void jpatchercontroller_autosavesnapshot(object *controller, object *x, long flag) override {
        record<void>(__func__, controller, x, flag);
    }
    long jpatchercontroller_insidetransaction(object *controller) override {
        return record<long>(__func__, controller);
    }
    // Begin and end are independent entries. A test that cares about their pairing has to check
    // their order in the log.
    void *jpatchercontroller_wrapper_begin(object *controller, symbol *name) override {
        return record<void *>(__func__, controller, name);
    }
    void *jpatchercontroller_wrapper_end(object *controller, long discard) override {
        return record<void *>(__func__, controller, discard);
    }
    void jpatchercontroller_mapping_state(object *controller, t_dictionary *d) override {
        record<void>(__func__, controller, d);
    }
    long jpatchercontroller_mapping_update(object *controller, t_dictionary *before,
                                           t_dictionary *after) override {
        return record<long>(__func__, controller, before, after);
    }
    long jpatchercontroller_mapping_delete(object *controller, t_dictionary *d, char flag) override {
        return record<long>(__func__, controller, d, flag);
    }
    long jpatchercontroller_mapping_create(object *controller, t_dictionary *d, char flag) override {
        return record<long>(__func__, controller, d, flag);
    }
    // argc is logged as a number and argv as an address; the atoms are not read, so a count that
    // disagrees with the array does no harm here.
    long jpatchercontroller_parameterbanks_newbank(object *controller, object *x, long index, symbol *name,
                                                   long argc, atom *argv) override {
        return record<long>(__func__, controller, x, index, name, argc, argv);
    }
    long jpatchercontroller_parameterbanks_deletebank(object *controller, object *x, long index) override {
        return record<long>(__func__, controller, x, index);
    }
    long jpatchercontroller_parameterbanks_editbank(object *controller, object *x, long index, symbol *name,
                                                    long argc, atom *argv) override {
        return record<long>(__func__, controller, x, index, name, argc, argv);
    }
};

// Keeps no database: a file that was added is not found afterwards, and the answers stay the same
// before and after a removal.
class recording_interface_qordb final : public interface_qordb {
public:
    // *id is not set, so a caller must not use it as the identifier of a new entry.
    long qordb_addfile(const char *pathname, long *id) override {
        return record<long>(__func__, pathname, id);
    }
    void *qordb_addfolder(t_path path) override { return record<void *>(__func__, path); }
    void qordb_enablenotifications(long on) override { record<void>(__func__, on); }
    void *qordb_pathname_conform(const char *pathname, char *conformed) override {
        return record<void *>(__func__, pathname, conformed);
    }
    long qordb_removefile(const char *pathname) override { return record<long>(__func__, pathname); }
    void qordb_removefolder(t_path path) override { record<void>(__func__, path); }
    // Opens no transaction; the start and end entries simply enclose the entries of the calls made
    // between them.
    void qordb_transaction_start() override { record<void>(__func__); }
    void qordb_transaction_end() override { record<void>(__func__); }
    long qordb_update_setready(long ready) override { return record<long>(__func__, ready); }
    long qordb_user_singleton_import(t_atomarray *pathnames) override {
        return record<long>(__func__, pathnames);
    }
    void qordb_user_singleton_add(const char *pathname) override { record<void>(__func__, pathname); }
    void qordb_user_singleton_remove(const char *pathname) override { record<void>(__func__, pathname); }
    // Answers -4242 for every path, which reads as true where the result is tested as a condition.
    long qordb_user_singleton_exists(const char *pathname) override {
        return record<long>(__func__, pathname);
    }
    t_atomarray *qordb_user_singleton_getall() override { return record<t_atomarray *>(__func__); }
    object *qordb_getlistener() override { return record<object *>(__func__); }
    // Returns the marker, not the result dictionary passed in, and leaves that dictionary
    // unfilled.
    t_dictionary *qordb_search(t_dictionary *criteria, t_dictionary *result) override {
        return record<t_dictionary *>(__func__, criteria, result);
    }
};

// Both font name queries give the same marker pointer, so their results compare equal and only the
// log shows which was asked.
class recording_interface_preferences final : public interface_preferences {
public:
    symbol *preferences_getdefaultfontname() override { return record<symbol *>(__func__); }
    symbol *preferences_getsystemfontname() override { return record<symbol *>(__func__); }
    double preferences_getdefaultfontsize() override { return record<double>(__func__); }
    long preferences_getdefaultjpatcherintegercoordinates() override { return record<long>(__func__); }
    // Neither *argc nor *argv is set, so the caller should give both a value before the call and
    // must not free *argv as a result of it.
    long preferences_attr_gettemplate_enum(object *x, void *attr, long *argc, atom **argv) override {
        return record<long>(__func__, x, attr, argc, argv);
    }
    object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                               const char *category, long attrflags, method get, method set,
                               long flags) override {
        // The arguments must stay in the declared order: a test compares one joined text, in which
        // two swapped strings would show only as swapped addresses.
        return record<object *>(__func__, name, type, label, style, category, attrflags, get, set, flags);
    }
    object *preferences_defineoption(const char *name, const char *label, const char *category,
                                     char *variable, method notify, long flags) override {
        return record<object *>(__func__, name, label, category, variable, notify, flags);
    }
};

// Creates no project and searches for no file; the object results are the marker pointer, and the
// locate call leaves its filename, path and type as passed.
class recording_interface_project final : public interface_project {
public:
    t_path project_getdefaultpotentialvol(bool devices) override { return record<t_path>(__func__, devices); }
    long project_object_locatefile(object *project, char *filename, t_path *path, t_fourcc *type,
                                   const t_fourcc *typelist, long numtypes, long flags) override {
        return record<long>(__func__, project, filename, path, type, typelist, numtypes, flags);
    }
    object *project_newfrompatcherdictionary(object *patcher, t_dictionary *d) override {
        return record<object *>(__func__, patcher, d);
    }
    object *project_newfromdevicepatcher(symbol *name, object *patcher) override {
        return record<object *>(__func__, name, patcher);
    }
    t_path project_getpackagepath(const char *packagename) override {
        return record<t_path>(__func__, packagename);
    }
};

class recording_interface_textfield final : public interface_textfield {
public:
    long textfield_settext(object *textfield, const char *text) override {
        return record<long>(__func__, textfield, text);
    }
    // The sizes and the line count are logged by address and not written, so the caller sees its
    // own starting values after the call.
    long textfield_getlayoutinfo(object *textfield, long trailingspaces, double *width, double *height,
                                 long *numlines, double *minwidth, double *minheight) override {
        return record<long>(__func__, textfield, trailingspaces, width, height, numlines, minwidth,
                            minheight);
    }
    // The sizes are logged by value: a width of 100.0 and a height of 20.5 end the entry with 100,
    // 20.5.
    long textfield_sizeboxtofittext(object *textfield, symbol *s, double width, double height) override {
        return record<long>(__func__, textfield, s, width, height);
    }
};

class recording_interface_wind final : public interface_wind {
public:
    // Shows nothing and answers -4242, whichever buttons were given; the message and button texts
    // are logged by address.
    long wind_advise_explain(object *wind, const char *message, const char *explanation, const char *button1,
                             const char *button2, const char *button3) override {
        return record<long>(__func__, wind, message, explanation, button1, button2, button3);
    }
    void wind_clean(object *wind) override { record<void>(__func__, wind); }
    void *wind_allclean() override { return record<void *>(__func__); }
    // Only logs the call, so the test program goes on running and can check that quitting was
    // requested.
    void wind_quit() override { record<void>(__func__); }
};

class recording_interface_workspace final : public interface_workspace {
public:
    object *qorworkspace_getglobal() override { return record<object *>(__func__); }
    // -4242 counts as true, so code that treats the result as a yes or no takes the path for an
    // earlier crash.
    long qorworkspace_prior_launch_did_crash(object *workspace) override {
        return record<long>(__func__, workspace);
    }
};

// No collective is opened or searched, and the names, paths and types behind pointers are left
// unchanged.
class recording_interface_xpcoll final : public interface_xpcoll {
public:
    short xpcoll_filesearch(const char *filename, t_path path, t_path *outpath, t_fourcc *type,
                            const t_fourcc *typelist, short numtypes, char *foundname) override {
        return record<short>(__func__, filename, path, outpath, type, typelist, numtypes, foundname);
    }
    object *xpcoll_fromvolid(t_path vol) override { return record<object *>(__func__, vol); }
    t_path xpcoll_getpath(object *collective) override { return record<t_path>(__func__, collective); }
    t_path xpcoll_getvol(object *collective) override { return record<t_path>(__func__, collective); }
    t_path xpcoll_gettemppath_forinstance(object *collective) override {
        return record<t_path>(__func__, collective);
    }
    short xpcoll_gettype(const char *entryname, t_path vol, const t_fourcc *typelist, short numtypes,
                         t_fourcc *type) override {
        return record<short>(__func__, entryname, vol, typelist, numtypes, type);
    }
    // *fh is not set and no file is opened, so the handle must be neither read from nor closed
    // afterwards.
    long xpcoll_openfile(const char *entryname, t_path vol, t_filehandle *fh, short permission) override {
        return record<long>(__func__, entryname, vol, fh, permission);
    }
    short xpcoll_sourcetype(const char *name, t_path vol) override {
        return record<short>(__func__, name, vol);
    }
    short xpcoll_voltoname(t_path vol, char *name) override { return record<short>(__func__, vol, name); }
    long xpcoll_extload(const char *filename, symbol *classname, t_path vol) override {
        return record<long>(__func__, filename, classname, vol);
    }
    void *xpcoll_getnamedentry(object *collective, symbol *name) override {
        return record<void *>(__func__, collective, name);
    }
};

// Installs the recording tables in place of whatever was installed.
inline void install_recording_tables() {
    // The tables are static because the setters are handed their addresses, which must stay valid
    // after this function returns. Calling it again passes the same objects and leaves the log as
    // it is.
    static recording_qorcore_interface core;
    static recording_qorpatcher_interface patcher;
    static recording_interface_dialog dialog;
    static recording_input_state_interface input_state;
    static recording_interface_jboxview jboxview;
    static recording_interface_jed jed;
    static recording_interface_jfont jfont;
    static recording_interface_jpatcher jpatcher;
    static recording_interface_jpatchercontroller jpatchercontroller;
    static recording_interface_qordb qordb;
    static recording_interface_preferences preferences;
    static recording_interface_project project;
    static recording_interface_textfield textfield;
    static recording_interface_wind wind;
    static recording_interface_workspace workspace;
    static recording_interface_xpcoll xpcoll;
    // Each table needs its setter call here and a matching null in uninstall_tables. A new table
    // therefore means a class, a static object and both calls.
    qorcore_set_interface(&core);
    qorpatcher_set_interface(&patcher);
    set_dialog_interface(&dialog);
    set_input_state_interface(&input_state);
    set_jboxview_interface(&jboxview);
    set_jed_interface(&jed);
    set_jfont_interface(&jfont);
    set_jpatcher_interface(&jpatcher);
    set_jpatchercontroller_interface(&jpatchercontroller);
    set_qordb_interface(&qordb);
    set_preferences_interface(&preferences);
    set_project_interface(&project);
    set_textfield_interface(&textfield);
    set_wind_interface(&wind);
    set_workspace_interface(&workspace);
    set_xpcoll_interface(&xpcoll);
}

// Leaves every table uninstalled.
inline void uninstall_tables() {
    // Undoes each setter call of install_recording_tables; a table left out here would stay
    // installed for later tests. The log is kept, so entries can still be read afterwards, and the
    // static tables live on, so they can be installed again.
    qorcore_set_interface(nullptr);
    qorpatcher_set_interface(nullptr);
    set_dialog_interface(nullptr);
    set_input_state_interface(nullptr);
    set_jboxview_interface(nullptr);
    set_jed_interface(nullptr);
    set_jfont_interface(nullptr);
    set_jpatcher_interface(nullptr);
    set_jpatchercontroller_interface(nullptr);
    set_qordb_interface(nullptr);
    set_preferences_interface(nullptr);
    set_project_interface(nullptr);
    set_textfield_interface(nullptr);
    set_wind_interface(nullptr);
    set_workspace_interface(nullptr);
    set_xpcoll_interface(nullptr);
}

}  // namespace qor::test
