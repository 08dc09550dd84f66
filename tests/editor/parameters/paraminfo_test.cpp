// A patcher's parameters over OSC: addresses, setting by address and
// pattern in each value mode, packets checked before they are applied, the
// value bundles, the receive queue keeping the latest datagram, and a round
// trip through real UDP sockets on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/parameters/osc/paraminfo.h"
#include "param_hub_support.h"
#include "qor/qor_controller.h"
#include "qor/qor_osc.h"
#include "qor/qor_string.h"
#include "qor/qor_patcherosc.h"
#include "qor/qor_udp.h"
#include "corpus_replay.h"
#include "osc_message.h"
#include "fuzz/paraminfo_checks.h"
#include "editor/parameters/hub/param_banks.h"
#include "quiet_core_table.h"
#include "udp_capture.h"

using namespace hubtest;
using namespace qor::parameters;
using qor::kernel::bound_function;
using strings = std::vector<std::string>;

namespace {

symbol *S(const char *s) { return gensym(s); }
atom F(double v) {
    atom a;
    atom_setfloat(&a, v);
    return a;
}

// Null when nothing is bound to the symbol "qor"; SetUp asserts on that before anything else uses
// the application object.
object *app() { return static_cast<object *>(gensym("qor")->binding); }

using qor::test::osc_float_message;
std::string message(const std::string &address, float value) { return osc_float_message(address, value); }
// OSC sizes are big-endian, so the shifts run 24, 16, 8, 0 and the most significant byte goes out
// first: 4096 (0x1000) becomes 00 00 10 00.
std::string be32(uint32_t v) {
    std::string s;
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>((v >> sh) & 0xFF));
    return s;
}
// Frames elements as an OSC bundle: the 8-byte tag, an 8-byte time tag whose only set bit is the
// last one (OSC's "immediately"), then each element behind its own size. Sizes are taken as they
// come and never rounded to 4, so tests can wrap arbitrary bytes.
std::string bundle(const std::vector<std::string> &elements) {
    // The length 8 is given explicitly because the terminating NUL belongs to the tag; a string
    // built from the literal alone would stop at 7 bytes.
    std::string b("#bundle\0", 8);
    b += std::string(7, '\0') + '\1';
    for (const std::string &e : elements) b += be32(static_cast<uint32_t>(e.size())) + e;
    return b;
}

// Fixture with one patcher holding four exposed parameters of different kinds, whose addresses
// start with /synth/param. Tests change parameters through set(), dispatch() or packet() and look
// at the result through value(), which reads the parameter itself, or all_values(), which reads
// what would be sent.
class ParamInfo : public ::testing::Test {
protected:
    // The order matters: the owner class must exist before add_parameter makes boxes of it, and
    // exposure, prefix and value mode are in place before "init" runs on the paraminfo object.
    // Later tests that change exposure or names have to announce it themselves where the built
    // addresses must follow.
    void SetUp() override {
        qor::test::install_patcher_standins();
        owner_class();
        ASSERT_NE(app(), nullptr);
        patcher = qor::test::make_patcher();
        level = add_parameter(patcher, {"level", type_float, 1, 0, 0, 10});
        cutoff = add_parameter(patcher, {"cutoff", type_int, 2, 0, 0, 100});
        mode = add_parameter(patcher, {"mode", type_enum, 3, 0, 0, 1, {"a", "b", "c"}});
        blob = add_parameter(patcher, {"blob", type_blob, 4});
        // In this field 1 means exposed to OSC and 2 means not exposed. It is written directly,
        // without an attribute notification, and the hub gathers its parameters afterwards.
        for (object *o : {level, cutoff, mode, blob}) companion(o)->osc_enabled = 1;
        param_hub_gatherandswap(hub_of(patcher));
        setl("oscuseparamprefix", 1);
        setl("oscvaluemode", 1);  // Raw Only
        object_attr_setsym(patcher, S("oscprefix"), S("synth"));
        // With this setting the patcher's "oscprefix" leads every address; a stored 1 leaves it
        // out, as the address test shows.
        setl("oscprefixmode", 3);
        info = jpatcher_getparaminfo(patcher);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(object_classname(info), S("paraminfo"));
        object_method(info, S("init"));
        // Installed last, so that console lines from here on land in "heard", where the tests look
        // for the malformed-packet messages.
        scope = std::make_unique<qor::test::core_table_scope>(&heard);
    }
    // The console scope goes first, then the patcher, and the queue is drained last so that work
    // deferred while the patcher was freed does not run into the next test.
    void TearDown() override {
        scope.reset();
        object_free(patcher);
        sched_dequeue();
    }
    void setl(const char *name, long v) { object_attr_setlong(patcher, S(name), v); }
    // Reads a parameter by its long name through the named API function, without touching OSC. A
    // missing function, an error or an empty result gives NAN, which equals nothing, so a failed
    // read fails each comparison and keeps the polling loops waiting until their deadline.
    double value(const char *name) {
        long ac = 0;
        atom *av = nullptr;
        double v = NAN;
        auto get = bound_function<long (*)(object *, symbol *, long *, atom **)>("parameter_api_getvalue");
        if (get && get(patcher, S(name), &ac, &av) == 0 && ac >= 1) v = atom_getfloat(av);
        // The getter allocated the array because it was handed a null pointer, so it is freed here
        // even when the call failed or returned no atoms.
        if (av) sysmem_freeptr(av);
        return v;
    }
    // Changes the value from the patcher's side, not by an OSC address, so it works for unexposed
    // parameters too and is what sets off the outgoing bundles.
    void set(const char *name, double v) {
        atom a = F(v);
        bound_function<long (*)(object *, symbol *, long, atom *)>("parameter_api_setvalue")(patcher, S(name), 1, &a);
    }
    // Sends one float to an address, or to a pattern, and returns how many parameter settings it
    // caused; 0 means that nothing matched. The atom count travels as a pointer because
    // object_method takes pointer-sized arguments.
    long dispatch(const char *address, double v) {
        atom a = F(v);
        return reinterpret_cast<long>(object_method(info, S("dispatchqormsg"), S(address),
                                                    reinterpret_cast<void *>(1L), &a));
    }
    // Hands raw bytes to the receiver, bypassing sockets and the receive queue, so the effect can
    // be read as soon as it returns. The result counts the applied messages: 2 for a bundle of
    // two, 1 for a plain message, 0 for a rejected bundle.
    long packet(const std::string &bytes) {
        return paraminfo_FullPacket(reinterpret_cast<t_paraminfo *>(info), static_cast<long>(bytes.size()),
                                    bytes.data());
    }
    // The messages of the all-values bundle: address -> first value.
    std::map<std::string, double> all_values() {
        // The packet starts empty and is filled by the method; messages_of() then reads and frees
        // it, so it must not be used afterwards.
        t_osc_packet_data *p = osc_packet_data_alloc(0);
        object_method(info, S("getoscvaluesforallparams"), p);
        return messages_of(p);
    }
    // The same of the bundle of the parameters named.
    std::map<std::string, double> values_of(const strings &names) {
        // The names travel as symbol atoms. They are the parameters' long names, not OSC
        // addresses, while the keys of the returned map are addresses.
        std::vector<atom> a(names.size());
        for (size_t i = 0; i < names.size(); ++i) atom_setsym(&a[i], S(names[i].c_str()));
        t_osc_packet_data *p = osc_packet_data_alloc(0);
        object_method(info, S("getoscvaluesforparams"), p, reinterpret_cast<void *>(static_cast<long>(a.size())),
                      a.data());
        return messages_of(p);
    }
    // Address -> first value of each message of the packet, which it frees.
    std::map<std::string, double> messages_of(t_osc_packet_data *p) {
        // Decodes the bundle into a dictionary and copies out the first value under each address.
        // A packet of length 0 is not decoded and gives an empty map, which is how a test sees
        // that a name has no bundle.
        std::map<std::string, double> out;
        t_dictionary *d = dictionary_new();
        if (p->length > 0) osc_util_OSCBundleToDictionary(p->length, p->bytes, d);
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(d, &n, &keys);
        for (long i = 0; i < n; ++i) {
            atom a;
            dictionary_getatom(d, keys[i], &a);
            out[keys[i]->name] = atom_getfloat(&a);
        }
        // The key array is released while its dictionary still exists, and the copied names in the
        // map outlive both.
        if (keys) dictionary_freekeys(d, n, keys);
        object_free(d);
        osc_packet_data_deepfree(p);
        return out;
    }

    object *patcher = nullptr, *info = nullptr;
    object *level = nullptr, *cutoff = nullptr, *mode = nullptr, *blob = nullptr;
    // Declared before the scope that points at it, so that it is destroyed after the scope.
    qor::test::console heard;
    std::unique_ptr<qor::test::core_table_scope> scope;
};

// Traces one parameter through the address rules: patcher prefix, then /param, then the long name,
// until a custom name replaces the last two parts. Only the companion's field changes between
// checks, so paraminfo_address has to work the address out from the current settings.
TEST_F(ParamInfo, AddressesJoinPrefixParamPrefixAndNameWithBracketsEscaped) {
    auto *x = reinterpret_cast<t_paraminfo *>(info);
    EXPECT_STREQ(paraminfo_address(x, S("level"))->name, "/synth/param/level");
    // The brackets become %5B and %5D, since they are pattern characters in OSC, and the trailing
    // slash is dropped.
    companion(level)->osc_name = S("[a]/");
    EXPECT_STREQ(paraminfo_address(x, S("level"))->name, "/synth/%5Ba%5D");
    // A leading slash in a custom name is not doubled when the prefix is joined to it.
    companion(level)->osc_name = S("/x");
    EXPECT_STREQ(paraminfo_address(x, S("level"))->name, "/synth/x") << "a custom name takes no /param";
    // "<default>" is the marker for no custom name, so the address is built from the long name
    // again.
    companion(level)->osc_name = S("<default>");
    // Here 1 puts /param in the address and 2 leaves it out. With the patcher prefix off as well,
    // only "/level" remains.
    setl("oscuseparamprefix", 2);
    setl("oscprefixmode", 2 - 1);  // None
    EXPECT_STREQ(paraminfo_address(x, S("level"))->name, "/level");
}

// The time settings and "oscdefer" as the inspector shows them: "oscdefer"
// sits with the times under "Timing", where the application's own OSC
// preferences keep theirs under "OSC".
TEST_F(ParamInfo, TheTimeAndDeferSettingsCarryTheirLabels) {
    const struct {
        const char *attr, *label;
    } rows[] = {{"oscsendthreshold", "Send Time Threshold"},
                {"oscreceivethreshold", "Recieve Time Threshold"},
                {"oscreceivequantize", "Recieve Quantization"},
                {"oscdefer", "Defer OSC"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.attr);
        symbol *label = object_attr_attr_getsym(info, S(r.attr), S("label"));
        ASSERT_NE(label, nullptr);
        EXPECT_STREQ(label->name, r.label);
    }
    EXPECT_EQ(object_attr_attr_getsym(info, S("oscdefer"), S("category")), S("Timing"));
    EXPECT_EQ(object_attr_attr_getsym(info, S("oscdefer"), S("style")), S("onoff"));
    // A zero count and a null pointer ask the getter to allocate the atoms, which leaves the
    // caller to free them.
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_attr_getvalueof(info, S("oscdefer"), S("default"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 0);
    sysmem_freeptr(av);
    // The setting moves the receive queue between the main thread and the
    // scheduler.
    object_attr_setlong(info, S("oscdefer"), 1);
    EXPECT_EQ(object_attr_getlong(info, S("oscdefer")), 1);
    object_attr_setlong(info, S("oscdefer"), 0);
    EXPECT_EQ(object_attr_getlong(info, S("oscdefer")), 0);
}

TEST_F(ParamInfo, SettingByAddressFollowsTheValueMode) {
    // Each row starts from level 0 with its range of 0 to 10. A normalized 0.5 gives 5; 1.5 and -3
    // are clipped to 1 and 0 and give 10 and 0. With a stored mode of 2 the bare address is
    // refused, so the value stays 0 and the count is 0. "/syn" checks that a shortened prefix does
    // not match.
    struct row {
        long patcher_mode;  // the stored setting: mode + 1
        const char *address;
        double sent, expected;
        long calls;
    } rows[] = {
        {1, "/synth/param/level", 0.5, 0.5, 1},
        {1, "/synth/param/level/raw", 0.7, 0.7, 1},
        {1, "/synth/param/level/normalized", 0.5, 5, 1},
        {1, "/synth/param/level/normalized", 1.5, 10, 1},
        {1, "/synth/param/level/normalized", -3, 0, 1},
        {2, "/synth/param/level", 0.9, 0, 0},
        {2, "/synth/param/level/raw", 3, 3, 1},
        {2, "/synth/param/level/normalized", 0.2, 2, 1},
        {3, "/synth/param/level", 0.4, 4, 1},  // Normalized Only: the bare address takes a normalised value
        {1, "/syn/param/level", 0.3, 0, 0},
    };
    // The value is reset for every row, so a refused message is seen as 0 and not as the result of
    // the row before.
    for (const row &r : rows) {
        set("level", 0);
        setl("oscvaluemode", r.patcher_mode);
        EXPECT_EQ(dispatch(r.address, r.sent), r.calls) << r.address << " mode " << r.patcher_mode - 1;
        EXPECT_DOUBLE_EQ(value("level"), r.expected) << r.address << " mode " << r.patcher_mode - 1;
    }
    // A pattern reaches every exposed parameter; each call counts.
    setl("oscvaluemode", 1);
    // Four calls: level, cutoff, mode and blob each take the value, including the two that are not
    // plain numbers.
    EXPECT_EQ(dispatch("/synth/param/*", 2), 4);
    EXPECT_DOUBLE_EQ(value("level"), 2);
    EXPECT_DOUBLE_EQ(value("cutoff"), 2);
    // An unexposed parameter is not reached.
    companion(cutoff)->osc_enabled = 2;
    // The direct write to osc_enabled is honoured without any notification, because exposure is
    // looked at when the message is dispatched. Three parameters are left, and cutoff keeps its 2.
    EXPECT_EQ(dispatch("/synth/param/*", 1), 3);
    EXPECT_DOUBLE_EQ(value("cutoff"), 2);
}

// Shows that a bundle is applied completely or not at all, while a plain message needs no bundle
// around it.
TEST_F(ParamInfo, PacketsAreCheckedWholeBeforeAnyElementApplies) {
    const std::string a = message("/synth/param/level", 4), b = message("/synth/param/cutoff", 7);
    EXPECT_EQ(packet(bundle({a, b})), 2);
    EXPECT_DOUBLE_EQ(value("level"), 4);
    EXPECT_DOUBLE_EQ(value("cutoff"), 7);
    EXPECT_EQ(packet(message("/synth/param/level", 6)), 1) << "a plain message";
    EXPECT_DOUBLE_EQ(value("level"), 6);
    // Element lengths that lie: too long, not a multiple of 4, under 4,
    // negative, a cut-off size field. Nothing of the packet applies.
    const std::string good = message("/synth/param/level", 9);
    // Each bad packet opens with a valid element that would set level to 9. Level must still read
    // 6 afterwards, which proves that the framing was checked to the end before the first element
    // was applied.
    const std::vector<std::string> bad = {
        bundle({good}) + be32(4096) + "abcd",
        bundle({good}) + be32(6) + "abcdef\0\0",
        bundle({good}) + be32(0),
        bundle({good}) + be32(0xFFFFFFF0u) + "abcd",
        bundle({good}) + std::string("\0\0", 2),
    };
    for (const std::string &p : bad) {
        // Cleared for every packet, so that a message left by the previous one cannot satisfy the
        // check.
        heard.clear();
        EXPECT_EQ(packet(p), 0);
        EXPECT_DOUBLE_EQ(value("level"), 6);
        EXPECT_TRUE(heard.heard("malformed bundle")) << p.size();
    }
    // A size that is not a multiple of 4 is said, and a well-formed message goes on.
    heard.clear();
    // One extra byte makes the total size uneven. Only the console line is checked here, not the
    // returned count or the value.
    std::string odd = message("/synth/param/level", 3) + "x";
    packet(odd);
    EXPECT_TRUE(heard.heard("malformed bundle: size is not a multiple of 4 bytes"));
    // Garbage never reads outside the bytes given.
    for (const std::string &junk : {std::string("#bundle"), std::string("/synth/param/level"), std::string(3, '\xff'),
                                    std::string("#bundle\0\0\0\0\0\0\0\0\0", 16)})
        packet(junk);
}

TEST_F(ParamInfo, TheAllValuesBundleFollowsChangesAndExposure) {
    set("level", 3);
    set("cutoff", 40);
    // A fresh map is decoded on every call. Reading a missing address with [] would insert it as
    // 0, so absence is tested with count() before that address is touched.
    std::map<std::string, double> v = all_values();
    EXPECT_DOUBLE_EQ(v["/synth/param/level"], 3);
    EXPECT_DOUBLE_EQ(v["/synth/param/cutoff"], 40);
    EXPECT_EQ(v.count("/synth/param/mode"), 1u);
    set("level", 7);
    EXPECT_DOUBLE_EQ(all_values()["/synth/param/level"], 7) << "a change invalidates the cached bundle";
    companion(level)->osc_enabled = 2;
    // The field was written directly, so this touch is what announces the change to whoever
    // listens to the companion. Without it, the cached bundle would have no notice that level is
    // no longer exposed.
    object_attr_touch(companion(level), S("parameter_osc_enabled"));
    set("cutoff", 41);
    v = all_values();
    EXPECT_EQ(v.count("/synth/param/level"), 0u) << "exposure off removes it from later bundles";
    EXPECT_DOUBLE_EQ(v["/synth/param/cutoff"], 41);
    // Raw & Normalized: both sub-addresses, the normalised one only for numbers.
    companion(level)->osc_enabled = 1;
    // Stored settings are the mode plus one, so 5 is mode 4. Each parameter then sends under /raw,
    // and numbers also under /normalized.
    setl("oscvaluemode", 5);
    object *h = reinterpret_cast<object *>(hub_of(patcher));
    // The value mode changes the addresses themselves, so each parameter is announced to the hub
    // again to have its messages rebuilt under the new ones.
    object_notify(h, S("param_add"), companion(level));
    object_notify(h, S("param_add"), companion(mode));
    object_notify(h, S("param_add"), companion(cutoff));
    v = all_values();
    EXPECT_DOUBLE_EQ(v["/synth/param/level/raw"], 7);
    // Level is 7 in a range of 0 to 10, hence 0.7; the comparison has a tolerance because that
    // fraction has no exact binary form.
    EXPECT_NEAR(v["/synth/param/level/normalized"], 0.7, 1e-6);
    EXPECT_EQ(v.count("/synth/param/mode/raw"), 1u);
    // The enum is sent raw only, as its value is a choice and not a position in a continuous
    // range.
    EXPECT_EQ(v.count("/synth/param/mode/normalized"), 0u);
}

// A renamed parameter is known by its new name only, whichever way it is
// renamed; one renamed onto a name that another holds (and given a free one)
// leaves the holder where it was.
TEST_F(ParamInfo, ARenamedParameterIsKnownByItsNewNameAndTheHolderOfATakenNameStays) {
    using rename_fn = void (*)(object *patcher, object *owner, const char *name);
    // The three ways to rename: the attribute on the companion, the attribute on the owning box,
    // and the patcher controller's edit. The lambdas capture nothing, so they convert to the plain
    // function pointer in the table.
    const struct {
        const char *road;
        rename_fn rename;
    } roads[] = {
        {"companion", [](object *, object *o, const char *n) {
             object_attr_setsym(companion(o), S("parameter_longname"), S(n));
         }},
        {"owner", [](object *, object *o, const char *n) { object_attr_setsym(o, S("_parameter_longname"), S(n)); }},
        {"controller", [](object *patcher, object *o, const char *n) {
             atom a;
             atom_setsym(&a, S(n));
             // The controller's edit runs inside a UI event context, which is closed and checked
             // again after the attribute is set.
             eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, patcher);
             object *controller = jpatcher_get_controller(patcher);
             ASSERT_NE(controller, nullptr);
             EXPECT_EQ(jpatchercontroller_setattr(controller, 1, &o, S("_parameter_longname"), -1, 1, &a), 0);
             eventcontext_end_checked();
         }},
    };
    set("level", 3);
    set("cutoff", 40);
    // Road i renames from names[i] to names[i + 1], so three roads need four names. Alternating
    // two names also shows that a name given up by one road can be taken again by the next. Level
    // ends as "gain", which the collision below relies on.
    const char *names[] = {"level", "gain", "level", "gain"};
    for (size_t i = 0; i < std::size(roads); ++i) {
        SCOPED_TRACE(roads[i].road);
        const std::string was = names[i], now = names[i + 1];
        EXPECT_DOUBLE_EQ(all_values()["/synth/param/" + was], 3);
        roads[i].rename(patcher, level, now.c_str());
        ASSERT_STREQ(companion(level)->longname->name, now.c_str());
        std::map<std::string, double> v = all_values();
        EXPECT_DOUBLE_EQ(v["/synth/param/" + now], 3);
        EXPECT_EQ(v.count("/synth/param/" + was), 0u);
        EXPECT_TRUE(values_of({was}).empty()) << "the old name's bundle is gone";
        // Both dispatches send 3, the value level already has, so the next road still finds 3
        // under the old name whichever address is reached.
        EXPECT_EQ(dispatch(("/synth/param/" + was).c_str(), 3), 0);
        EXPECT_EQ(dispatch(("/synth/param/" + now).c_str(), 3), 1);
    }
    // Onto the name level holds now: cutoff becomes gain[1], and level stays.
    object_attr_setsym(companion(cutoff), S("parameter_longname"), S("gain"));
    // The long name that was asked for is taken, so the newcomer gets the suffix. In addresses the
    // brackets are escaped: gain[1] is sent as gain%5B1%5D, while the parameter API below still
    // uses the plain name.
    ASSERT_STREQ(companion(cutoff)->longname->name, "gain[1]");
    std::map<std::string, double> v = all_values();
    EXPECT_DOUBLE_EQ(v["/synth/param/gain"], 3) << "the holder of the name is still sent";
    EXPECT_DOUBLE_EQ(v["/synth/param/gain%5B1%5D"], 40);
    EXPECT_EQ(v.count("/synth/param/cutoff"), 0u);
    EXPECT_EQ(dispatch("/synth/param/gain", 6), 1);
    EXPECT_DOUBLE_EQ(value("gain"), 6);
    EXPECT_DOUBLE_EQ(value("gain[1]"), 40);
}

TEST_F(ParamInfo, TenDatagramsWithinOneThresholdApplyOnlyTheLast) {
    atom t[2];
    // Ten seconds is far longer than the loop below takes, so all ten datagrams fall within a
    // single interval.
    atom_setlong(t, 10000);
    atom_setsym(t + 1, S("ms"));
    object_attr_setvalueof(info, S("oscreceivethreshold"), 2, t);
    // Deferring puts the queue on the main thread, where this test can drain it with
    // sched_dequeue() at a moment of its choosing.
    object_attr_setlong(info, S("oscdefer"), 1);
    method handle = zgetfn(info, S("handledgram"));
    ASSERT_NE(handle, nullptr);
    for (int i = 1; i <= 10; ++i) {
        // The values run 0.5, 1, 1.5 up to 5. All are exact as 32-bit floats and lie within the
        // range, so the final comparison can be exact.
        const std::string m = message("/synth/param/level", static_cast<float>(i) / 2);
        t_udpdatagram *d = udpdatagram_new(static_cast<long>(m.size()));
        udpdatagram_copyto(d, m.data(), static_cast<long>(m.size()));
        // The handler is called directly, in the place of the socket's receiving thread.
        qor::kernel::fn_cast<void (*)(object *, t_udpdatagram *)>(handle)(info, d);
        // The test gives up its datagram right after the call, although the value is applied only
        // later, so the queue must not depend on the caller keeping it.
        freeobject(&d->ob);
    }
    EXPECT_DOUBLE_EQ(value("level"), 0) << "queued only, on the receiving thread";
    sched_dequeue();
    EXPECT_DOUBLE_EQ(value("level"), 5);
    // Draining the queue must leave the settings as they were, including the threshold with its
    // number and unit.
    EXPECT_EQ(object_attr_getlong(info, S("oscdefer")), 1);
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(info, S("oscreceivethreshold"), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av), 10000);
    sysmem_freeptr(av);
}

TEST_F(ParamInfo, ARoundTripOverLoopbackSetsAndSends) {
    // In: a real sender to the patcher's receiving port.
    object_attr_setlong(info, S("oscdefer"), 1);
    // Taken from the process id, 39000 to 39999, so that test processes running at the same time
    // rarely meet on one port.
    const long port = 39000 + static_cast<long>(getpid() % 1000);
    setl("oscreceiveudpport", port);
    setl("oscreceivemode", 3);
    t_udpsender *to = udpsender_new(nullptr, S("127.0.0.1"), port);
    ASSERT_NE(to, nullptr);
    const std::string m = message("/synth/param/level", 8.5f);
    t_udpdatagram *d = udpdatagram_new(static_cast<long>(m.size()));
    udpdatagram_copyto(d, m.data(), static_cast<long>(m.size()));
    // The datagram is handed over to the sender, and the test neither uses nor frees it after
    // this.
    udpsender_enqueue_dgram(to, d);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The datagram crosses real threads and sockets, so the test polls. Each turn runs the
    // deferred queue, because "oscdefer" is on and nothing else drains it here; the deadline turns
    // a lost datagram into a failure instead of a hang.
    while (value("level") != 8.5 && std::chrono::steady_clock::now() < deadline) {
        sched_dequeue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_DOUBLE_EQ(value("level"), 8.5);
    object_free(&to->ob);
    setl("oscreceivemode", 1);
    // Out: a value change leaves through the patcher's sender.
    qor::test::udp_capture capture;
    ASSERT_GT(capture.port(), 0);
    send_osc_to(patcher, capture.port());
    set("cutoff", 12);
    // wait_for() takes the total number of datagrams since the capture opened, not the number of
    // new ones, which is why the later call asks for 2 and looks at got[1].
    std::vector<std::string> got = capture.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(0, 8), std::string("#bundle\0", 8));
    EXPECT_NE(got[0].find("/synth/param/cutoff"), std::string::npos);
    EXPECT_EQ(got[0].find("/synth/param/level"), std::string::npos) << "only the parameter that changed";
    // The bundle of all values, handed to the send queue.
    t_osc_packet_data *p = osc_packet_data_alloc(0);
    object_method(info, S("getoscvaluesforallparams"), p);
    // The bytes are copied into the datagram, so the packet can be freed as soon as the datagram
    // has been handed on.
    t_udpdatagram *out = udpdatagram_new(p->length);
    udpdatagram_copyto(out, p->bytes, p->length);
    object_method(info, S("emitdgram"), out);
    osc_packet_data_deepfree(p);
    got = capture.wait_for(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("/synth/param/level"), std::string::npos);
    EXPECT_NE(got[1].find("/synth/param/cutoff"), std::string::npos);
}

// Outgoing values are thinned by the send threshold: a change leaves at
// once when a threshold interval has passed since the last datagram, and
// the changes within an interval leave as one datagram, the latest, at its
// end.
TEST_F(ParamInfo, ValuesLeaveAtMostOncePerSendThreshold) {
    qor::test::udp_capture capture;
    ASSERT_GT(capture.port(), 0);
    send_osc_to(patcher, capture.port());
    atom t[2];
    // Long enough for the three changes below to fall into one interval, and short enough for the
    // test to wait it out.
    atom_setlong(t, 200);
    atom_setsym(t + 1, S("ms"));
    object_attr_setvalueof(info, S("oscsendthreshold"), 2, t);
    // Taken before the first change, so the time measured below includes the whole interval
    // between the two datagrams.
    const auto start = std::chrono::steady_clock::now();
    set("cutoff", 12);
    std::vector<std::string> got = capture.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("/synth/param/cutoff"), std::string::npos);
    // Made one straight after another while the interval opened by 12 is still running; only 15
    // may leave.
    for (double v : {13, 14, 15}) set("cutoff", v);
    // The scheduler's turn ends the interval.
    const auto deadline = start + std::chrono::seconds(5);
    // The pending datagram leaves from the scheduler's clock, which sched_poll() drives in this
    // loop. The wait is kept to 1 ms so that the polling goes on.
    while (capture.wait_for(2, std::chrono::milliseconds(1)).size() < 2 && std::chrono::steady_clock::now() < deadline) {
        sched_poll(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    got = capture.wait_for(2, std::chrono::milliseconds(0));
    ASSERT_EQ(got.size(), 2u);
    // Ten milliseconds less than the threshold, as slack for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    // The latest value.
    t_dictionary *d = dictionary_new();
    osc_util_OSCBundleToDictionary(static_cast<long>(got[1].size()), got[1].data(), d);
    atom a;
    ASSERT_EQ(dictionary_getatom(d, S("/synth/param/cutoff"), &a), 0);
    EXPECT_DOUBLE_EQ(atom_getfloat(&a), 15);
    object_free(d);
    // Longer than one more interval, so a datagram still pending, or one sent again by mistake,
    // would have left by the time the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    sched_poll(0);
    EXPECT_EQ(capture.wait_for(3, std::chrono::milliseconds(50)).size(), 2u) << "nothing more was changed";
    setl("oscsendmode", 1);
}

// Keys in the dictionary's own order, which the tests compare as whole lists: {level, cutoff,
// mode} is the parameter order, not the alphabetical one. A null dictionary gives an empty list.
strings keys_of(t_dictionary *d) {
    strings out;
    long n = 0;
    symbol **keys = nullptr;
    if (!d) return out;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) out.push_back(keys[i]->name);
    if (keys) dictionary_freekeys(d, n, keys);
    return out;
}
// Returns null for a null parent, a missing key or an entry that is not a dictionary, so calls can
// be nested along a path and a gap anywhere ends as null. The result belongs to its parent:
// callers free only the root.
t_dictionary *sub(t_dictionary *d, const char *key) {
    object *o = nullptr;
    if (!d || dictionary_getdictionary(d, gensym(key), &o) != 0) return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}
// Turns the first value under a key into text, so that numbers, symbols and string objects are
// compared alike: 2.5 gives "2.5" and 3 gives "3". A missing key, a null dictionary or an empty
// value gives "(none)", which no expected text equals.
std::string text_of(t_dictionary *d, const char *key) {
    long ac = 0;
    atom *av = nullptr;
    if (!d || dictionary_getatoms(d, gensym(key), &ac, &av) != 0 || ac < 1) return "(none)";
    atom a = av[0];
    if (atom_gettype(&a) == ATOM_SYM) return atom_getsym(&a)->name;
    if (atom_gettype(&a) == ATOM_OBJ && atom_getobj(&a) && object_classname(atom_getobj(&a)) == gensym("string"))
        return string_getptr(reinterpret_cast<t_string *>(atom_getobj(&a)));
    char t[64];
    std::snprintf(t, sizeof t, "%g", atom_getfloat(&a));
    return t;
}

TEST_F(ParamInfo, TheDescriptionAndTheOscQueryTreeFollowTheAddresses) {
    // Hidden before the first description is asked for, so blob is missing from each list below.
    companion(blob)->osc_enabled = 2;
    set("level", 2.5);
    t_dictionary *tree = dictionary_new();
    object_method(info, S("getparamoscdictionary"), tree);
    EXPECT_EQ(keys_of(tree), (strings{"synth"}));
    t_dictionary *params = sub(sub(tree, "synth"), "param");
    EXPECT_EQ(keys_of(params), (strings{"level", "cutoff", "mode"}));
    t_dictionary *m = sub(params, "mode");
    EXPECT_EQ(text_of(m, "min"), "0");
    // The enum's bounds come from its three names, numbered 0 to 2.
    EXPECT_EQ(text_of(m, "max"), "2");
    EXPECT_FALSE(dictionary_hasentry(m, S("normalized")));
    EXPECT_TRUE(dictionary_hasentry(sub(params, "level"), S("normalized")));
    object_free(tree);

    // Asks for the tree below a path; the path and its length are passed separately, and a null
    // path with length 0 asks for the whole tree. Each call returns a new root, which the caller
    // frees.
    auto query = [&](const char *path) {
        t_dictionary *root = dictionary_new();
        object_method(info, S("oscquery"), root, nullptr, nullptr, path,
                      reinterpret_cast<void *>(static_cast<long>(path ? std::strlen(path) : 0)));
        return root;
    };
    t_dictionary *all = query(nullptr);
    // In an OSCQuery tree a container keeps its children under "CONTENTS", so every step down
    // takes two lookups.
    t_dictionary *param = sub(sub(sub(all, "synth"), "CONTENTS"), "param");
    EXPECT_EQ(text_of(param, "FULL_PATH"), "/synth/param");
    t_dictionary *level_node = sub(sub(param, "CONTENTS"), "level");
    t_dictionary *raw = sub(sub(level_node, "CONTENTS"), "raw");
    EXPECT_EQ(text_of(raw, "FULL_PATH"), "/synth/param/level/raw");
    EXPECT_EQ(text_of(raw, "TYPE"), "d");
    // OSCQuery's access values: 3 is readable and writable, 1 is read-only. The raw value can be
    // set, while the type below only describes the parameter.
    EXPECT_EQ(text_of(raw, "ACCESS"), "3");
    EXPECT_EQ(text_of(raw, "VALUE"), "2.5");
    t_dictionary *type = sub(sub(level_node, "CONTENTS"), "type");
    EXPECT_EQ(text_of(type, "TYPE"), "s");
    EXPECT_EQ(text_of(type, "ACCESS"), "1");
    EXPECT_EQ(text_of(type, "VALUE"), "float");
    EXPECT_EQ(sub(sub(sub(param, "CONTENTS"), "mode"), "CONTENTS") != nullptr, true);
    EXPECT_EQ(sub(sub(sub(sub(param, "CONTENTS"), "mode"), "CONTENTS"), "normalized"), nullptr);
    object_free(all);
    t_dictionary *below = query("/synth/param");
    // A query for a container returns its children directly in the root, without a "CONTENTS"
    // level in between.
    EXPECT_EQ(keys_of(below), (strings{"level", "cutoff", "mode"}));
    object_free(below);
    t_dictionary *none = query("/syn");
    EXPECT_TRUE(keys_of(none).empty()) << "the next character must be / or the end";
    object_free(none);

    // Custom names sharing a first segment: two keys in the description,
    // one node with two children in the OSCQuery tree. With no patcher
    // prefix the top keys are "param" and the custom names.
    setl("oscprefixmode", 2 - 1);
    companion(level)->osc_name = S("a/x");
    companion(cutoff)->osc_name = S("a/y");
    object *h = reinterpret_cast<object *>(hub_of(patcher));
    // The custom names were written directly to the companions, so the hub is told before the
    // description is asked for again.
    object_notify(h, S("param_add"), companion(level));
    tree = dictionary_new();
    object_method(info, S("getparamoscdictionary"), tree);
    EXPECT_EQ(keys_of(tree), (strings{"a/x", "a/y", "param"}));
    object_free(tree);
    all = query("/");
    t_dictionary *a = sub(all, "a");
    EXPECT_EQ(keys_of(sub(a, "CONTENTS")), (strings{"x", "y"}));
    EXPECT_EQ(text_of(a, "FULL_PATH"), "/a");
    object_free(all);
}

// Only the value messages are writable: names that merely hold the letters
// of "raw" or "normalized" describe read-only messages.
TEST_F(ParamInfo, OnlyTheValueNodesOfTheOscQueryTreeAreWritable) {
    companion(level)->osc_name = S("rawness");
    companion(cutoff)->osc_name = S("normalizedgain");
    object *h = reinterpret_cast<object *>(hub_of(patcher));
    object_notify(h, S("param_add"), companion(level));
    object_notify(h, S("param_add"), companion(cutoff));
    t_dictionary *root = dictionary_new();
    object_method(info, S("oscquery"), root, nullptr, nullptr, nullptr, nullptr);
    // For each parameter, a descriptive leaf must be read-only while the real value leaves are
    // writable. Matching "raw" anywhere in the path would wrongly make /synth/rawness/longname
    // writable.
    const struct {
        const char *parameter, *leaf, *access;
    } rows[] = {{"rawness", "longname", "1"}, {"rawness", "raw", "3"}, {"rawness", "normalized", "3"},
                {"normalizedgain", "type", "1"}, {"normalizedgain", "raw", "3"}};
    t_dictionary *top = sub(sub(root, "synth"), "CONTENTS");
    for (const auto &r : rows)
        EXPECT_EQ(text_of(sub(sub(sub(top, r.parameter), "CONTENTS"), r.leaf), "ACCESS"), r.access)
            << r.parameter << "/" << r.leaf;
    object_free(root);
}

// A custom OSC name "param" names the same key as the level of the prefixed
// parameters: whichever comes first in the parameter order, the level keeps
// the key and every prefixed parameter is described in it.
TEST_F(ParamInfo, ACustomNameParamLeavesThePrefixedLevelWhole) {
    // The custom parameter's own address becomes /synth/param, exactly the container of the
    // others. Mode comes after level in the parameter order and level comes first, so the two rows
    // cover the key being claimed after and before the container is made.
    const struct {
        const char *custom;
        strings described;
    } rows[] = {{"mode", {"level", "cutoff", "blob"}}, {"level", {"cutoff", "mode", "blob"}}};
    object *h = reinterpret_cast<object *>(hub_of(patcher));
    for (const auto &r : rows) {
        // Undoes the custom name of the previous row, so that only one parameter claims the key at
        // a time.
        for (object *o : {level, cutoff, mode, blob}) companion(o)->osc_name = S("<default>");
        object *custom = std::strcmp(r.custom, "mode") == 0 ? mode : level;
        companion(custom)->osc_name = S("param");
        object_notify(h, S("param_add"), companion(custom));
        t_dictionary *tree = dictionary_new();
        object_method(info, S("getparamoscdictionary"), tree);
        EXPECT_EQ(keys_of(sub(sub(tree, "synth"), "param")), r.described) << r.custom;
        object_free(tree);
        t_osc_packet_data *p = osc_packet_data_alloc(0);
        object_method(info, S("getparamoscbundle"), p);
        // A packet is binary and holds NULs, so its length is given; the fallback keeps
        // std::string from being built on a null pointer when nothing was filled in.
        const std::string bytes(p->bytes ? p->bytes : "", static_cast<size_t>(p->length));
        EXPECT_NE(bytes.find("/synth/param/blob/type"), std::string::npos) << r.custom;
        osc_packet_data_deepfree(p);
    }
}

// A box whose value is an integer, as an int parameter's box reports it.
struct t_int_owner {
    // The object header must come first, since the kernel handles the box through a pointer to it.
    object ob;
    t_atom_long value;
};
// atom_alloc provides the array when the caller brought none, and the caller then frees it, as
// value() does. The value is reported as an integer atom, which is the property the test is about.
long int_owner_getvalueof(t_int_owner *x, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setlong(*av, x->value);
    *ac = 1;
    return 0;
}
// An empty list leaves the value alone. A float is converted: set("steps", 7) sends 7.0 and the
// box stores the integer 7.
long int_owner_setvalueof(t_int_owner *x, long ac, atom *av) {
    if (ac > 0 && av) x->value = atom_getlong(av);
    return 0;
}
void int_owner_free(t_int_owner *) {}
void *int_owner_new(symbol *s, long, atom *) {
    qorclass *c = class_findbyname(S("box"), s, nullptr);
    return c ? object_alloc(c) : nullptr;
}
void int_owner_class() {
    // The class stays registered for the life of the process, so a second call must not register
    // it again.
    if (class_findbyname(S("box"), S("pinfo.intowner"), nullptr)) return;
    qorclass *c = class_new("pinfo.intowner", as_method(int_owner_new), as_method(int_owner_free), sizeof(t_int_owner), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(int_owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(int_owner_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_parameter_init(c);  // made a parameter class here, as the library's box classes are
    class_register(S("box"), c);
}

// A value that arrives as an integer is described as one ("i"): here the
// box's own value of a parameter that is not a number, which is handed on
// as the box reports it (a number parameter's value is a float, "d").
TEST_F(ParamInfo, AnIntegerValueIsDescribedAsAnInteger) {
    int_owner_class();
    // The parameter is declared as a blob, so its value is passed on as the box reports it and is
    // not turned into a float as a number parameter's is.
    object *steps = add_parameter(patcher, {"steps", type_blob, 5}, "pinfo.intowner");
    ASSERT_NE(steps, nullptr);
    companion(steps)->osc_enabled = 1;
    param_hub_gatherandswap(hub_of(patcher));
    object_notify(reinterpret_cast<object *>(hub_of(patcher)), S("param_add"), companion(steps));
    set("steps", 7);
    t_dictionary *root = dictionary_new();
    object_method(info, S("oscquery"), root, nullptr, nullptr, "/synth/param",
                  reinterpret_cast<void *>(static_cast<long>(std::strlen("/synth/param"))));
    t_dictionary *raw = sub(sub(sub(root, "steps"), "CONTENTS"), "raw");
    ASSERT_NE(raw, nullptr) << "the parameter's node";
    EXPECT_EQ(text_of(raw, "TYPE"), "i");
    EXPECT_EQ(text_of(raw, "VALUE"), "7");
    // The contrast: cutoff is an int parameter, yet its value is described as a double.
    EXPECT_EQ(text_of(sub(sub(sub(root, "cutoff"), "CONTENTS"), "raw"), "TYPE"), "d");
    object_free(root);
}

// Arbitrary bytes as a packet, as the element of a bundle and as a saved
// "parameterbanks" dictionary: each in a block of exactly its size, so
// that a read past the end is caught under the address sanitizer.
object *g_fuzzed_info = nullptr;
t_param_hub *g_fuzzed_hub = nullptr;

// Feeds the same bytes down three roads: as a whole packet, as one element of a well-framed
// bundle, and as JSON for saved banks. An empty result means that the checks held; otherwise the
// text names the broken rule.
std::string take_bytes(const std::uint8_t *data, std::size_t size) {
    auto *t = reinterpret_cast<t_paraminfo *>(g_fuzzed_info);
    std::vector<char> exact(data, data + size);
    paraminfo_FullPacket(t, static_cast<long>(size), exact.data());
    // The size field is truthful here, so the bytes get past the framing check and reach the
    // message parser inside.
    std::string framed = bundle({std::string(reinterpret_cast<const char *>(data), size)});
    std::vector<char> wrapped(framed.begin(), framed.end());
    paraminfo_FullPacket(t, static_cast<long>(wrapped.size()), wrapped.data());
    std::string text(reinterpret_cast<const char *>(data), size);
    // Bytes that are not JSON give no dictionary and skip this road. The text is read as a C
    // string and therefore ends at the first NUL.
    if (t_dictionary *d = dictionary_fromjson(text.c_str())) {
        param_banks_fromdictionary(g_fuzzed_hub, d);
        object_free(d);
        // Banks are numbered without gaps, so the count and the length of the list must agree
        // whatever indexes were loaded.
        if (param_banks_getbankcount(g_fuzzed_hub) != static_cast<long>(linklist_getsize(param_banks_getbanks(g_fuzzed_hub))))
            return "bank numbering has a gap";
    }
    return "";
}

TEST_F(ParamInfo, CorpusBytesAreTakenWithoutReadingPastThem) {
    g_fuzzed_info = info;
    g_fuzzed_hub = hub_of(patcher);
    qor::test::replay_corpus("osc", take_bytes);
    // Worked through: x takes 0; y asks for 5, so 1 to 4 are filled with unnamed banks; z has a
    // negative index and is appended as 6; w's index is a string, so it is skipped. Seven banks
    // remain.
    const char *json =
        R"({"0":{"index":0,"name":"x","parameters":["level"]},"1":{"index":5,"name":"y","buttons":["mode"]},)"
        R"("2":{"index":-4,"name":"z","parameters":["level"]},"3":{"index":"1","name":"w"}})";
    EXPECT_EQ(take_bytes(reinterpret_cast<const std::uint8_t *>(json), std::strlen(json)), "");
    strings indexes;
    t_linklist *l = param_banks_getbanks(g_fuzzed_hub);
    for (long i = 0; i < linklist_getsize(l); ++i) {
        auto *b = static_cast<t_param_bank *>(linklist_getindex(l, i));
        // Index and name are joined, so a filler bank shows as a bare number and a loaded one as
        // "5y".
        indexes.push_back(std::to_string(b->index) + b->name->name);
    }
    // Gaps are filled; a negative saved index appends, as a new bank's does;
    // an index that is not an integer is skipped.
    EXPECT_EQ(indexes, (strings{"0x", "1", "2", "3", "4", "5y", "6z"}));
}

// The fuzz target's inputs, each road chosen by the input's first byte:
// datagrams to this patcher's parameters (under the target's prefix), and
// saved banks loaded with a patcher of the target's own.
TEST_F(ParamInfo, TheFuzzCorpusKeepsTheParametersInRange) {
    // The replayed datagrams are addressed under this prefix; with the fixture's "synth" they
    // would match no parameter.
    object_attr_setsym(patcher, S("oscprefix"), S("fz"));
    qor::fuzz::paraminfo_fuzzed_patcher() = patcher;
    qor::test::replay_corpus("paraminfo", qor::fuzz::paraminfo_check);
    // Cleared because the patcher is freed in TearDown, and the shared pointer outlives this test.
    qor::fuzz::paraminfo_fuzzed_patcher() = nullptr;
    // NAN fails both comparisons, so a value that cannot be read fails the test as well as one out
    // of range.
    EXPECT_TRUE(value("level") >= 0 && value("level") <= 10) << value("level");
}

// The machine's first non-loopback IPv4 address, or "".
std::string outside_address() {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs *i = list; i && found.empty(); i = i->ifa_next) {
        // Interfaces without an address have a null ifa_addr, which has to be tested before the
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        auto *a = reinterpret_cast<sockaddr_in *>(i->ifa_addr);
        // The address is stored in network order; after ntohl the top byte is the first number,
        // and 127 is the whole loopback block, not just 127.0.0.1.
        if ((ntohl(a->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &a->sin_addr, text, sizeof text)) found = text;
    }
    freeifaddrs(list);
    return found;
}

// Sends to the machine's own outside address, which a socket bound to loopback does not receive,
// so one machine is enough to tell the two bindings apart.
TEST_F(ParamInfo, OtherMachinesReachTheParametersOnlyWhenTheUserOpensThem) {
    const std::string outside = outside_address();
    if (outside.empty()) GTEST_SKIP() << "no network interface besides loopback";
    object_attr_setlong(info, S("oscdefer"), 1);
    // Set explicitly, so that the result does not depend on a preference left by an earlier test.
    object_attr_setlong(app(), S("oscreceiveallinterfaces"), 0);
    const long port = 40000 + static_cast<long>(getpid() % 1000);
    setl("oscreceiveudpport", port);
    setl("oscreceivemode", 3);
    // Uses a plain socket for each datagram, independent of the library's own sender, so only the
    // receiving side is under test.
    auto send = [&](const std::string &host, float v) {
        const std::string m = message("/synth/param/level", v);
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        sendto(s, m.data(), m.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
        close(s);
    };
    // Runs the deferred queue until level has the wanted value or the time is up, and reports
    // which. Refusals are given a short limit, since they always use all of it; expected arrivals
    // get a long one, which they normally leave early.
    auto settle = [&](double want, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (value("level") != want && std::chrono::steady_clock::now() < deadline) {
            sched_dequeue();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return value("level") == want;
    };
    // Every send carries a different value, so a datagram that arrives late cannot be taken for
    // the one being waited for.
    send(outside, 3);
    EXPECT_FALSE(settle(3, std::chrono::milliseconds(300))) << "bound to loopback by default";
    send("127.0.0.1", 4);
    EXPECT_TRUE(settle(4, std::chrono::seconds(5)));
    // Turned on: the open receiver is bound again at once.
    object_attr_setlong(app(), S("oscreceiveallinterfaces"), 1);
    send(outside, 5);
    EXPECT_TRUE(settle(5, std::chrono::seconds(5)));
    // Turns the preference off again while the receiver is open, which must bind it back to
    // loopback; it also leaves the application-wide setting as this test first set it.
    object_attr_setlong(app(), S("oscreceiveallinterfaces"), 0);
    send(outside, 6);
    EXPECT_FALSE(settle(6, std::chrono::milliseconds(300)));
    setl("oscreceivemode", 1);
}

}  // namespace
