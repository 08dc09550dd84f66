// A fake host for the parameter layer: the plug-device classes "tarvowner",
// "qtx_device" and "qortilde_plugdevice" ("nobox"), which record every
// message the host interface names and answer it, a plug interface whose
// automation output records the write records it is given, and a host
// kernel object bound to "qtx_kernel".
// install_plugdevice_standins() registers the classes (once) and clears the
// record.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "editor/parameters/host/plug_device.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::test {

// Shared state between a test and the fake host. The handlers below append to calls and writes,
// while the other fields are answers that a test may set. An answer is read at the moment a
// message arrives, so a change takes effect from the next call.
struct plugdevice_record {
    // Entries from devices, automation output, plug interface and kernel object share this one
    // list, in the order the calls came. Devices log under their class name, for instance
    // "qtx_device setparamactive 3 1"; the other objects use fixed prefixes such as
    // "automationoutput" or "qtx_kernel".
    std::vector<std::string> calls;  // "class selector args"
    std::vector<qor::parameters::automation_write> writes;
    t_atom_long parameter_state = 2;
    double manual_value = 0.25;
    t_atom_long device_state = 5;
    long learning_color = 7;
    long full = 0;  // the automation output answers 0 (full) when set
    t_atom_long button_support = 1;  // the answer to "tarv_requested_api" GetBankButtonParameters
    std::vector<std::string> menu_items;  // what "contextmenu_items" writes, the first one checked
};

// Being a static inside an inline function, the record is a single instance for the whole program,
// whichever source file calls this.
inline plugdevice_record &plugdevice_standins() {
    static plugdevice_record r;
    return r;
}

namespace plugdevice_standin {

struct device {
    object ob;
};

// The name comes from the object's class, which lets three classes share one set of handlers and
// still be told apart in the log.
inline std::string name_of(void *x) { return object_classname(x)->name; }
inline void note(void *x, const std::string &what) { plugdevice_standins().calls.push_back(name_of(x) + " " + what); }

// One constructor serves all three device classes, so it learns which one to allocate from its
// symbol argument. A name not registered under "nobox" gives null.
inline void *device_new(symbol *s) {
    qorclass *c = class_findbyname(gensym("nobox"), s, nullptr);
    return c ? object_alloc(c) : nullptr;
}
inline void device_free(device *) {}
inline void begingesture(device *x) { note(x, "begingesture"); }
// The answer travels back through rv, not as a return value. A message without arguments is logged
// with -1 in place of the index, the same text as a real index of -1.
inline void getparameterstate(device *x, symbol *, long ac, atom *av, atom *rv) {
    note(x, "getparameterstate " + std::to_string(ac > 0 ? atom_getlong(av) : -1));
    atom_setlong(rv, plugdevice_standins().parameter_state);
}
inline void getparamvalue_typemanual(device *x, symbol *, long ac, atom *av, atom *rv) {
    note(x, "getparamvalue_typemanual " + std::to_string(ac > 0 ? atom_getlong(av) : -1));
    atom_setfloat(rv, plugdevice_standins().manual_value);
}
inline t_atom_long getdevicestate(device *x) {
    note(x, "getdevicestate");
    return plugdevice_standins().device_state;
}
inline void focus(device *x, long index) { note(x, "focus " + std::to_string(index)); }
inline void deviceselected(device *x, long v) { note(x, "deviceselected " + std::to_string(v)); }
inline void setparamactive(device *x, long index, long flag) {
    note(x, "setparamactive " + std::to_string(index) + " " + std::to_string(flag));
}
inline void blob_changed(device *x) { note(x, "blob_changed"); }
inline void bankschanged(device *x) { note(x, "bankschanged"); }
// The answer is written only for "GetBankButtonParameters"; for any other request the caller's
// variable keeps the value it had. The return value is null in either case, so a caller must look
// at the answer.
inline void *tarv_requested_api(device *x, symbol *what, t_atom_long *answer) {
    note(x, std::string("tarv_requested_api ") + (what ? what->name : ""));
    if (answer && what == gensym("GetBankButtonParameters")) *answer = plugdevice_standins().button_support;
    return nullptr;
}
// A null symbol is logged as empty text but keeps its separating space: a null name with path "a"
// gives "fileref_changed", two spaces, then "a".
inline void fileref_changed(device *x, symbol *name, symbol *path) {
    note(x, std::string("fileref_changed ") + (name ? name->name : "") + " " + (path ? path->name : ""));
}
// Copies at most 256 entries, so with 300 menu_items the count becomes 256 and the rest are
// dropped. The arrays a caller passes must have room for that many entries or for the size of
// menu_items, whichever is smaller. Each output pointer may be null, and the second symbol array
// is left untouched.
inline void contextmenu_items(device *x, long index, long *count, symbol **items, symbol **, char *checks) {
    note(x, "contextmenu_items " + std::to_string(index));
    const std::vector<std::string> &mine = plugdevice_standins().menu_items;
    long n = 0;
    for (; n < static_cast<long>(mine.size()) && n < 256; ++n) {
        if (items) items[n] = gensym(mine[static_cast<size_t>(n)].c_str());
        if (checks) checks[n] = n == 0;
    }
    if (count) *count = n;
}
inline void contextmenu_action(device *x, long index, long item) {
    note(x, "contextmenu_action " + std::to_string(index) + " " + std::to_string(item));
}
inline long getlearningcolor(device *x) {
    note(x, "getlearningcolor");
    return plugdevice_standins().learning_color;
}

// The automation output: "write" (1, 1, record).
struct output {
    object ob;
};
// The call is logged before full is looked at, so a refused write shows up in calls but not in
// writes. On success one record is copied, whatever count and size say; they are only logged. A
// null record still answers 1.
inline long output_write(output *, long count, long size, qor::parameters::automation_write *w) {
    plugdevice_standins().calls.push_back("automationoutput write " + std::to_string(count) + " " +
                                          std::to_string(size));
    if (plugdevice_standins().full) return 0;
    if (w) plugdevice_standins().writes.push_back(*w);
    return 1;
}

// A null device is logged as "none"; otherwise it must still be a live object, since its class
// name is read.
inline void clearhelptext(object *, object *device) {
    plugdevice_standins().calls.push_back(std::string("qtx_kernel clearhelptext ") + (device ? name_of(device) : "none"));
}

inline qorclass *register_device(const char *name) {
    // An already registered class is returned as it is, which lets every test run the install
    // again.
    if (qorclass *c = class_findbyname(gensym("nobox"), gensym(name), nullptr)) return c;
    using qor::kernel::as_method;
    qorclass *c = class_new(name, as_method(device_new), as_method(device_free), sizeof(device), nullptr, ARG_SYM, 0);
    // The class's own name reaches the constructor.
    class_addmethod(c, as_method(begingesture), "begingesture", 0);
    // The type list given with each message must agree with its handler's parameters: ARG_ATOMSRET
    // goes with selector, count, atoms and return atom, two ARG_LONG with two longs, and
    // ARG_DIRECT with handlers taking raw pointers or returning a plain value.
    class_addmethod(c, as_method(getparameterstate), "getparameterstate", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(getparamvalue_typemanual), "getparamvalue_typemanual", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(getdevicestate), "getdevicestate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(focus), "focus", ARG_LONG, 0);
    class_addmethod(c, as_method(deviceselected), "deviceselected", ARG_LONG, 0);
    class_addmethod(c, as_method(setparamactive), "setparamactive", ARG_LONG, ARG_LONG, 0);
    class_addmethod(c, as_method(blob_changed), "blob_changed", 0);
    class_addmethod(c, as_method(bankschanged), "bankschanged", 0);
    class_addmethod(c, as_method(tarv_requested_api), "tarv_requested_api", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fileref_changed), "fileref_changed", ARG_SYM, ARG_SYM, 0);
    class_addmethod(c, as_method(contextmenu_items), "contextmenu_items", ARG_DIRECT, 0);
    class_addmethod(c, as_method(contextmenu_action), "contextmenu_action", ARG_DIRECT, 0);
    class_addmethod(c, as_method(getlearningcolor), "getlearningcolor", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// Built on first use and not registered under a name; make_automation_output() allocates from the
// class pointer directly.
inline qorclass *output_class() {
    static qorclass *c = [] {
        using qor::kernel::as_method;
        qorclass *k = class_new("pt.automationoutput", nullptr, nullptr, sizeof(output), nullptr, 0, 0);
        class_addmethod(k, as_method(output_write), "write", ARG_DIRECT, 0);
        return k;
    }();
    return c;
}

// The plug interface: "plugcontext", "automationoutput" and "audiobuffer"
// (whose "server_getschedtime" answers 1500 ms).
struct plug_interface {
    object ob;
    t_atom_long plugcontext;
    // Borrowed: the class has no free method, so the output must outlive its use through this
    // interface and be freed separately.
    object *output;
};
inline void *automationoutput(plug_interface *x) {
    plugdevice_standins().calls.push_back("pluginterface automationoutput");
    return x->output;
}
// The interface doubles as its own audio buffer, which is why "server_getschedtime" is a method of
// the same class but logs under "audiobuffer".
inline void *audiobuffer(plug_interface *x) {
    plugdevice_standins().calls.push_back("pluginterface audiobuffer");
    return x;
}
inline void server_getschedtime(plug_interface *, double *time) {
    plugdevice_standins().calls.push_back("audiobuffer server_getschedtime");
    if (time) *time = 1500;
}

inline qorclass *interface_class() {
    static qorclass *c = [] {
        using qor::kernel::as_method;
        qorclass *k = class_new("pt.pluginterface", nullptr, nullptr, sizeof(plug_interface), nullptr, 0, 0);
        // The attribute reads the struct field through its offset, so setting the field in
        // make_plug_interface() is enough to answer it.
        class_addattr(k, attr_offset_new("plugcontext", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(plug_interface, plugcontext)));
        class_addmethod(k, as_method(automationoutput), "automationoutput", ARG_DIRECT, 0);
        class_addmethod(k, as_method(audiobuffer), "audiobuffer", ARG_DIRECT, 0);
        class_addmethod(k, as_method(server_getschedtime), "server_getschedtime", ARG_DIRECT, 0);
        return k;
    }();
    return c;
}

// The host kernel object, bound to "qtx_kernel".
struct host_kernel {
    object ob;
};
// Made once and kept, so every install binds the same object.
inline object *host_kernel_object() {
    static object *k = [] {
        using qor::kernel::as_method;
        qorclass *c = class_new("pt.qtx_kernel", nullptr, nullptr, sizeof(host_kernel), nullptr, 0, 0);
        class_addmethod(c, as_method(clearhelptext), "clearhelptext", ARG_DIRECT, 0);
        return static_cast<object *>(object_alloc(c));
    }();
    return k;
}

}  // namespace plugdevice_standin

// Run this before make_plugdevice(), which finds its class by name, and set any special answers
// afterwards, since they are reset here.
inline void install_plugdevice_standins() {
    for (const char *name : {"tarvowner", "qtx_device", "qortilde_plugdevice"})
        plugdevice_standin::register_device(name);
    gensym("qtx_kernel")->binding = plugdevice_standin::host_kernel_object();
    // Assigning a fresh record empties the lists and also restores the default answers, for
    // instance full back to 0 after a test that set it.
    plugdevice_standins() = plugdevice_record{};
}

// A plug interface with an automation output (both freed by the caller).
inline object *make_plug_interface(object *output) {
    auto *x = static_cast<plugdevice_standin::plug_interface *>(object_alloc(plugdevice_standin::interface_class()));
    x->plugcontext = 1;
    x->output = output;
    return &x->ob;
}

// A device of the class (one of the three), freed by the caller.
inline object *make_plugdevice(const char *classname) {
    // The name is passed twice: first to pick the class, then as the argument from which
    // device_new() finds that class again.
    return static_cast<object *>(object_new(gensym("nobox"), gensym(classname), gensym(classname)));
}

// An automation output (freed by the caller).
inline object *make_automation_output() {
    // Every output writes to the same shared record, so entries from two outputs can't be told
    // apart.
    return static_cast<object *>(object_alloc(plugdevice_standin::output_class()));
}

}  // namespace qor::test
