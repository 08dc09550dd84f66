// MIDI and key mappings of parameters: source names, the router, learning
// and replacing, the engine's answers to renamed, re-ranged and removed
// parameters, the event path (pickup, relative encoders, steps, triggers),
// MIDI feedback, the dictionary and file forms, and the "mappings" box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/parameters/mapping/parameter_map.h"
#include "kernel/model/object_model.h"
#include "corpus_replay.h"
#include "fuzz/qormap_roundtrip.h"
#include "midi_ports.h"
#include "param_hub_support.h"
#include "probe_objects.h"
#include "qor/qor_controller.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_json.h"
#include "qor/qor_path.h"
#include "qor/qor_interfaces.hpp"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace hubtest;
using namespace qor::parameters;
using qor::kernel::bound_function;

namespace {

// Checks mappings from MIDI and keys to parameters through the functions the engine files under
// their names, as fn() looks them up. A test makes parameters in a fresh patcher, adds mappings
// from JSON, sends events through midi() or key(), and then reads the parameter's value or the
// whole set as saved() writes it. Events go to one router for the whole process, while mappings
// and undo steps belong to the patcher, so the fixture resets the shared state. Further fixtures
// add a scheduler with output ports for feedback and a scratch folder for files.
symbol *S(const char *s) { return gensym(s); }

// Looks a function up by its name and casts it to F, so the alias given has to match the engine's
// signature exactly. A name that is not filed is reported together with the name.
template <typename F>
F fn(const char *name) {
    F f = bound_function<F>(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

using readable_fn = symbol *(*)(symbol *, symbol *);
using keysym_fn = symbol *(*)(long, long);
using fromkey_fn = long (*)(symbol *);
using dict_fn = long (*)(object *, t_dictionary *);
using update_fn = long (*)(object *, t_dictionary *, t_dictionary *);
using ismapped_fn = long (*)(object *, symbol *, symbol *);
using count_fn = long (*)(object *, symbol *);
using deletemap_fn = long (*)(object *, symbol *, symbol *);
using enabled_fn = long (*)(object *, symbol *, long);
using ismapping_fn = long (*)(object *, symbol **);
using midievent_fn = void (*)(t_midi_eventnotification *);
using curve_fn = double (*)(t_parameter_mapinfo *, double);
using trigger_fn = long (*)(t_parameter_mapinfo *, double, double *);
using append_fn = long (*)(object *, t_dictionary *);
using from_fn = long (*)(object *, t_dictionary *, long);
using file_fn = long (*)(object *, symbol *);
using updatemap_fn = long (*)(object *, t_parameter_mapinfo *, t_parameter_mapinfo *);
using setvalue_fn = long (*)(object *, symbol *, long, atom *);
using getvalue_fn = long (*)(object *, symbol *, long *, atom **);

// Writes a dictionary as compact JSON. All white space is removed, inside strings too, so the
// expected texts carry none and the names used with it should not either. The text is copied
// before the writer is freed.
std::string json_of(t_dictionary *d) {
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    jsonwriter_getoutput(w, &h);
    std::string s = h && *h ? *h : "";
    object_free(reinterpret_cast<object *>(w));
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }),
            s.end());
    return s;
}

// The box every view reports as the learning focus, and what the views
// heard of mapping mode.
object *g_focus = nullptr;
// One entry for each call, as the on value and the kind: "1 midi" when MIDI mapping starts, "0
// null" when it ends without a kind.
std::vector<std::string> g_modes;

void *view_focus(object *) { return g_focus; }
void *view_mappingenabled(object *, long on, symbol *type, double *) {
    g_modes.push_back(std::to_string(on) + " " + (type ? type->name : "null"));
    return nullptr;
}

// The base of the mapping tests: a patcher with a view and its undo controller, and short helpers
// that wrap the engine's functions. A view is needed because the engine asks it for the focused
// box while learning and tells it about mapping mode.
class Mapping : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        // The view class is shared by all tests of the process, so the two methods are added to it
        // once and not for each test.
        static const bool methods = [] {
            qorclass *c = qor::test::patcher_standin::view_class();
            class_addmethod(c, qor::kernel::as_method(view_focus), "getlearningfocusbox", ARG_DIRECT, 0);
            class_addmethod(c, qor::kernel::as_method(view_mappingenabled), "mappingenabled", ARG_DIRECT, 0);
            return true;
        }();
        (void)methods;
        // Both are globals, and without the reset a box from an earlier test's freed patcher could
        // still be taken for the focus.
        g_focus = nullptr;
        g_modes.clear();
        patcher = qor::test::make_patcher();
        view = qor::test::make_view(patcher);
        controller = jpatcher_get_controller(patcher);
        // The 14-bit memory of the router starts empty for each test.
        midi(0, 0, 0);
    }
    void TearDown() override {
        // The view goes before the patcher it shows. The calls to sched_dequeue afterwards run
        // what was deferred, so that nothing is left waiting for the next test.
        if (view) object_free(view);
        object_free(patcher);
        for (int i = 0; i < 4; ++i) sched_dequeue();
    }

    object *param(const char *name, long type = 0, double lo = 0, double hi = 1, std::vector<std::string> items = {}) {
        return add_parameter(patcher, {name, type, 0, 0, lo, hi, items});
    }
    // Reads a parameter by its long name. When it can't be read the answer is NAN, which equals
    // nothing, so any comparison with it fails instead of passing on a stray 0. The atoms are
    // allocated by the call and freed here.
    double value(const char *name) {
        long ac = 0;
        atom *av = nullptr;
        double v = NAN;
        if (fn<getvalue_fn>("parameter_api_getvalue")(patcher, S(name), &ac, &av) == 0 && ac >= 1) v = atom_getfloat(av);
        if (av) sysmem_freeptr(av);
        return v;
    }
    void set(const char *name, double v) {
        atom a;
        atom_setfloat(&a, v);
        fn<setvalue_fn>("parameter_api_setvalue")(patcher, S(name), 1, &a);
    }
    // Adds one mapping from its JSON form and returns the engine's code, 0 for success. The
    // dictionary stays ours and is freed in any case. Added this way the mapping leaves no undo
    // step, so a test's first undo meets its own edit.
    long map(const std::string &json) {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        const long r = fn<dict_fn>("parameter_map_docreate_direct")(patcher, d);
        object_free(d);
        return r;
    }
    // Hands an event straight to the router, without a port's parser. The tests use kind 1 for
    // notes, 3 for controllers and 6 for bends, where d1 is the low and d2 the high seven bits.
    // The channel counts from 0, and the port index has to match the port in a source name that
    // carries one.
    static void midi(long kind, long d1, long d2, long channel = 0, short portindex = 0, t_midiportinfo *port = nullptr) {
        t_midi_eventnotification e{static_cast<unsigned char>(kind), static_cast<unsigned char>(d1),
                                   static_cast<unsigned char>(d2), channel, port, portindex};
        bound_function<midievent_fn>("parameter_map_global_midievent")(&e);
    }
    // Sends a key press or release the way the program's event notifier does. The four numbers are
    // the character, the key code, the modifiers and the code for special keys, -7 for backspace;
    // the router may match a press by code or by character.
    void key(long character, long keycode, long modifiers, long code, bool down = true) {
        t_atom_long ev[4] = {character, keycode, modifiers, code};
        object_notify(static_cast<object *>(S("##eventnotifier##")->binding), S(down ? "key" : "keyup"), ev);
    }
    bool mapped(const char *type, const char *name) {
        return fn<ismapped_fn>("parameter_map_ismapped")(patcher, S(type), S(name)) != 0;
    }
    // The patcher's whole mapping set as compact JSON, in the engine's own order of kinds and
    // mappings. The tests compare it before and after an edit. Without any mapping it is "{}".
    std::string saved() {
        t_dictionary *d = dictionary_new();
        fn<append_fn>("parameter_map_appendtodictionary")(patcher, d);
        std::string s = json_of(d);
        object_free(d);
        return s;
    }
    // The box of an object, as g_focus needs it: learning works on the box in focus, not on the
    // object inside.
    object *box_of(object *o) {
        object *b = nullptr;
        object_obex_lookup(o, S("#B"), &b);
        return b;
    }

    object *patcher = nullptr;
    object *view = nullptr;
    object *controller = nullptr;
};

// --- Source names ----------------------------------------------------------------------------------

TEST(MappingNames, MidiNamesReadAndParseBothWays) {
    // Stored names count channels from 0 and shown ones from 1, and a port number becomes a
    // letter: channel 17 on port 2 reads "/18/b". A name that fits no pattern comes back
    // unchanged.
    auto readable = fn<readable_fn>("parameter_map_readablesrcname_fromsrcname");
    const struct {
        const char *name, *text;
    } reads[] = {{"7.ctrl.0.chan.midi", "CC#7/1"},
                 {"60.note.17.chan.2.port.midi", "NOTE#60/18/b"},
                 {"7.ctrl14.0.chan.3.port.midi", "CC14#7/1/c"},
                 {"bend.4.chan.midi", "BEND/5"},
                 {"bend.0.chan.1.port.midi", "BEND/1/a"},
                 {"garbage", "garbage"}};
    for (const auto &r : reads) EXPECT_STREQ(readable(S("midi"), S(r.name))->name, r.text) << r.name;

    t_parameter_map_source *unused = nullptr;
    (void)unused;
    // The MIDI source's "setreadablename", through the Mappings window's road.
    auto from = [](const char *text) -> std::string {
        // The source is made by name if that gives an object; otherwise the bare instance below is
        // used. "setreadablename" is the same method on either road, and the object is freed after
        // the answer is taken, since symbols outlive it.
        object *src = static_cast<object *>(object_new_typed(S("nobox"), S("parameter_map_source_midi"), 0, nullptr));
        symbol *r = nullptr;
        if (src) {
            r = static_cast<symbol *>(object_method(src, S("setreadablename"), S(text)));
            object_free(src);
        } else {
            // The class is made without a constructor: call its method directly.
            qorclass *c = class_findbyname(S("nobox"), S("parameter_map_source_midi"), nullptr);
            object *o = c ? static_cast<object *>(object_alloc(c)) : nullptr;
            if (o) {
                r = static_cast<symbol *>(object_method(o, S("setreadablename"), S(text)));
                object_free(o);
            }
        }
        return r ? r->name : "(refused)";
    };
    // A text without a channel means the first one, so "CC#7" gives channel 0. The limits are a
    // controller number up to 127 and a channel from 1: 128, 0 and 321 are refused. Letter case
    // counts: "bend" alone is accepted in small letters, and with a channel the word is written in
    // capitals.
    const struct {
        const char *text, *name;
    } parses[] = {{"CC#7", "7.ctrl.0.chan.midi"},
                  {"CC#128/1", "(refused)"},
                  {"CC#7/0", "(refused)"},
                  {"CC#7/321", "(refused)"},
                  {"CC#-7/1", "(refused)"},
                  {"CC14#7/1/c", "7.ctrl14.0.chan.3.port.midi"},
                  {"NOTE#60/18/b", "60.note.17.chan.2.port.midi"},
                  {"bend", "bend.0.chan.midi"},
                  {"BEND", "(refused)"},
                  {"BEND/2", "bend.1.chan.midi"},
                  {"cc#7", "(refused)"}};
    for (const auto &p : parses) EXPECT_EQ(from(p.text), p.name) << p.text;
}

TEST(MappingNames, KeyNamesReadWithModifiersAndTheSpecialKeyTable) {
    auto readable = fn<readable_fn>("parameter_map_readablesrcname_fromsrcname");
    // A name by code carries the modifiers as bits and then the code. Modifiers 3 read
    // "Cmd+Shift+" and 8 reads "Alt+"; with 0 only the key's own name is shown.
    EXPECT_STREQ(readable(S("key"), S("0.modifiers.-7.code.key"))->name, "<backspace>");
    EXPECT_STREQ(readable(S("key"), S("3.modifiers.-2.code.key"))->name, "Cmd+Shift+<space>");
    EXPECT_STREQ(readable(S("key"), S("32.char.key"))->name, "<space>");
    EXPECT_STREQ(readable(S("key"), S("97.char.key"))->name, "a");
    EXPECT_STREQ(readable(S("key"), S("nonsense"))->name, "nonsense");
    auto code = fn<fromkey_fn>("parameter_map_source_keycode_fromreadablesym");
    EXPECT_EQ(code(S("<numpad_nextrack>")), -53);
    EXPECT_EQ(code(S("<numpad_prevtrack>")), -54);
    EXPECT_EQ(code(S("<fn2>")), -18);
    EXPECT_EQ(code(S("<fn15>")), -31);
    // 0xffff is the answer for a text that is no known key. It can't be mistaken for a special
    // key, whose codes are negative.
    EXPECT_EQ(code(S("<nosuchkey>")), 0xffff);
    auto character = fn<fromkey_fn>("parameter_map_source_key_fromreadablesym");
    EXPECT_EQ(character(S("<backspace>")), 127);
    // The numeric pad's 0 is asked for here as a character and has none, so the answer is the same
    // 0xffff; backspace does have one, 127.
    EXPECT_EQ(character(S("<numpad0>")), 0xffff);
    EXPECT_STREQ(fn<keysym_fn>("parameter_map_source_keycode_readablesym")(-53, 8)->name, "Alt+<numpad_nextrack>");
}

// The router registers the MIDI and key sources as it is made; another one
// made by name finds both taken, says so for each and registers nothing, so
// that the sources the engines use stay the first router's.
TEST(MappingNames, ASecondRegistrationOfASourceTypeIsRefusedAndSaidOnTheConsole) {
    object *second = nullptr;
    // The second router is made inside the capture, because both refusals are posted while it is
    // being constructed.
    const std::string posted = qor::test::posts_of([&] {
        second = static_cast<object *>(object_new_typed(S("nobox"), S("parameter_map_global"), 0, nullptr));
    });
    ASSERT_NE(second, nullptr);
    EXPECT_NE(posted.find("parameter mapping source midi already registered"), std::string::npos) << posted;
    EXPECT_NE(posted.find("parameter mapping source key already registered"), std::string::npos) << posted;
    using verify_fn = long (*)(symbol *);
    // Asked while the refused router still exists: both kinds have to be known and names still
    // readable, so the refusal has left the first registration in place.
    auto verify = fn<verify_fn>("parameter_map_global_verify_srctype");
    EXPECT_NE(verify(S("midi")), 0);
    EXPECT_NE(verify(S("key")), 0);
    EXPECT_STREQ(fn<readable_fn>("parameter_map_readablesrcname_fromsrcname")(S("midi"), S("7.ctrl.0.chan.midi"))->name,
                 "CC#7/1");
    object_free(second);
}

// What the keyboard source makes of a typed key text, as a Source cell of
// the Mappings window hands it over.
TEST(MappingNames, TypedKeyTextsBecomeCharOrCodeSourceNames) {
    qorclass *c = class_findbyname(S("nobox"), S("parameter_map_source_key"), nullptr);
    ASSERT_NE(c, nullptr);
    // Allocated without a constructor: "setreadablename" works on the text alone, so a bare
    // instance is enough here.
    object *src = static_cast<object *>(object_alloc(c));
    ASSERT_NE(src, nullptr);
    auto name = [&](const char *text) -> std::string {
        auto *r = static_cast<symbol *>(object_method(src, S("setreadablename"), S(text)));
        return r ? r->name : "(none)";
    };
    // A single character gives a name by character, a special key or a text with modifiers gives
    // one by code. "Alt+a" therefore becomes code 65, the capital letter's number, not 97. The
    // piano emoji is U+1F3B9, whose first UTF-16 unit is 0xD83C, or 55356. An empty text gives no
    // name.
    const struct {
        const char *text, *name;
    } cases[] = {{"a", "97.char.key"},
                 {"Z", "90.char.key"},
                 {"\xc3\xa9", "233.char.key"},
                 {"\xf0\x9f\x8e\xb9", "55356.char.key"},  // the first of its two UTF-16 units
                 {"<backspace>", "0.modifiers.-7.code.key"},
                 {"<fn2>", "0.modifiers.-18.code.key"},
                 {"Cmd+Shift+<space>", "3.modifiers.-2.code.key"},
                 {"Alt+a", "8.modifiers.65.code.key"},
                 {"", "(none)"}};
    for (const auto &k : cases) EXPECT_EQ(name(k.text), k.name) << k.text;
    // A name read back gives the same source name.
    auto readable = fn<readable_fn>("parameter_map_readablesrcname_fromsrcname");
    // Reading a name and parsing the result has to return the same name; otherwise opening a
    // Source cell and leaving it unchanged would alter the mapping.
    for (const char *n : {"3.modifiers.-2.code.key", "97.char.key", "0.modifiers.-7.code.key"})
        EXPECT_EQ(name(readable(S("key"), S(n))->name), n);
    object_free(src);
}

// --- The router ------------------------------------------------------------------------------------

TEST_F(Mapping, AFourteenBitPairDeliversTheCoarseValueThenTheFineOne) {
    // Controller 7 is mapped twice, as a plain controller and as the coarse half of a 14-bit one.
    // The fine half of a pair comes 32 numbers higher, as controller 39, which also has a plain
    // mapping of its own.
    param("coarse");
    param("fine");
    param("lone");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"7.ctrl.0.chan.midi","dstname":"coarse","min":0.0,"max":1.0})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"7.ctrl14.0.chan.midi","dstname":"fine","min":0.0,"max":1.0})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"39.ctrl.0.chan.midi","dstname":"lone","min":0.0,"max":1.0})"), 0);
    // The coarse half alone moves the plain mapping, to 64/127. The 14-bit mapping stays at 0
    // until its second half has come.
    midi(3, 7, 64);
    EXPECT_NEAR(value("coarse"), 64 / 127.0, 1e-9);
    EXPECT_NEAR(value("fine"), 0, 1e-12);
    midi(3, 39, 10);
    // Both halves together: (64 * 128 + 10) / 16383, about 0.5006. The router has to remember the
    // coarse 64 from the previous event for this.
    EXPECT_NEAR(value("fine"), (64 * 128 + 10) / 16383.0, 1e-9);
    EXPECT_NEAR(value("lone"), 0, 1e-12) << "the fine half of a pair is no 39.ctrl event";
    midi(1, 60, 100);  // a note forgets the pair
    // With the pair forgotten, 39 is an ordinary controller again and 127 takes "lone" to its
    // maximum.
    midi(3, 39, 127);
    EXPECT_NEAR(value("lone"), 1, 1e-12);
}

TEST_F(Mapping, NoteOnWithVelocityZeroIsANoteOffAndPortsNameTheSource) {
    param("gate");
    param("ported");
    // Trigger 1 follows the key: the maximum while it is held, the minimum after its release. That
    // makes the note-off visible in the value.
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"60.note.0.chan.midi","dstname":"gate","trigger":1})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"61.note.17.chan.2.port.midi","dstname":"ported","trigger":1})"), 0);
    midi(1, 60, 90);
    EXPECT_EQ(value("gate"), 1);
    midi(1, 60, 0);
    EXPECT_EQ(value("gate"), 0);
    // Same note and channel, but port index 0. The mapping names port 2, so nothing may move
    // before the index matches.
    midi(1, 61, 90, 17, 0);
    EXPECT_EQ(value("ported"), 0) << "the same note on port index 0 is another source";
    midi(1, 61, 90, 17, 2);
    EXPECT_EQ(value("ported"), 1);
}

TEST_F(Mapping, MidiThroughTheSchedulersParserReachesTheMapping) {
    qor::test::midi_ports ports;
    t_midiportinfo *in = ports.in("keys", 1, 'a');
    param("level");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"7.ctrl.2.chan.1.port.midi","dstname":"level"})"), 0);
    // Status 0xB2 is a controller message on channel 2 counted from 0, which is the channel in the
    // mapping's source name. The full value 127 becomes 1.
    const unsigned char bytes[] = {0xB2, 7, 127};
    sched_midipacket_scheduler_impl(&in->parse, bytes, 3, nullptr, 1, 0);
    EXPECT_EQ(value("level"), 1);
    // With the flag cleared, the value 0 sent next would pull the parameter down to 0 if it were
    // still mapped; staying at 1 shows that it was not.
    in->mapping = 0;
    const unsigned char low[] = {0xB2, 7, 0};
    sched_midipacket_scheduler_impl(&in->parse, low, 3, nullptr, 1, 0);
    EXPECT_EQ(value("level"), 1) << "a port without its mapping flag maps nothing";
}

// --- Learning and the engine's edits ---------------------------------------------------------------

TEST_F(Mapping, LearningTakesTheFullRangeAndRelearningReplacesTheSourceInOneUndoStep) {
    object *o = param("cutoff", 0, 20, 2000);
    // The focus has to be set before the event arrives, as the event is learned for the box the
    // view reports at that moment.
    g_focus = box_of(o);
    ASSERT_EQ(fn<enabled_fn>("parameter_map_mappingenabled")(patcher, S("midi"), 1), 0);
    EXPECT_EQ(g_modes, std::vector<std::string>{"1 midi"});
    set("cutoff", 440);
    midi(3, 10, 5);
    ASSERT_TRUE(mapped("midi", "cutoff"));
    // A learned mapping takes the parameter's own range, here 20 to 2000, and flags 2. The other
    // settings keep their defaults and are not written.
    EXPECT_EQ(saved(), R"({"parameter_map":{"midi":{"cutoff":{"srcname":"10.ctrl.0.chan.midi","min":20.0,"max":2000.0,"flags":2}}}})");
    EXPECT_DOUBLE_EQ(value("cutoff"), 440) << "a learning event sets nothing";
    // Narrow the mapping, then learn another controller: only the source changes.
    t_dictionary *id = dictionary_fromjson(R"({"srctype":"midi","dstname":"cutoff"})");
    // An update names the mapping by kind and parameter in one dictionary and gives its new
    // settings in the other. Both dictionaries stay with the caller.
    t_dictionary *nd = dictionary_fromjson(R"({"srcname":"10.ctrl.0.chan.midi","min":100.0,"max":200.0,"flags":2,"pickup":1})");
    ASSERT_EQ(fn<update_fn>("parameter_map_doupdate_direct")(patcher, id, nd), 0);
    object_free(id);
    object_free(nd);
    // Relearning takes only the source from the event: the narrowed range of 100 to 200 and the
    // pickup setting stay as they are.
    midi(3, 11, 5);
    EXPECT_EQ(saved(),
              R"({"parameter_map":{"midi":{"cutoff":{"srcname":"11.ctrl.0.chan.midi","min":100.0,"max":200.0,"flags":2,"pickup":1}}}})");
    ASSERT_NE(controller, nullptr);
    jpatchercontroller_undo(controller);
    EXPECT_EQ(saved(), R"({"parameter_map":{"midi":{"cutoff":{"srcname":"10.ctrl.0.chan.midi","min":100.0,"max":200.0,"flags":2,"pickup":1}}}})")
        << "one undo brings the old mapping back";
    // The direct update left no undo step of its own, so this second undo goes back past the first
    // learning and the mapping is gone.
    jpatchercontroller_undo(controller);
    EXPECT_FALSE(mapped("midi", "cutoff"));
    // Off: the controller drives the parameter again, and the views heard it.
    fn<enabled_fn>("parameter_map_mappingenabled")(patcher, S("key"), 0);
    // An off call ends mapping mode whatever kind it names: MIDI was being learned, the call says
    // "key", and the views still hear that the mode has ended.
    EXPECT_EQ(g_modes.back(), "0 null");
    EXPECT_EQ(fn<ismapping_fn>("parameter_map_ismapping")(patcher, nullptr), 0);
}

TEST_F(Mapping, BackspaceInMappingModeDeletesTheFocusedParametersMapping) {
    object *o = param("drive");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"1.ctrl.0.chan.midi","dstname":"drive"})"), 0);
    g_focus = box_of(o);
    fn<enabled_fn>("parameter_map_mappingenabled")(patcher, S("midi"), 1);
    // The same key as "<backspace>" in the name table: character 127 and code -7. In mapping mode
    // it is taken as a command for the focused box and not learned as a source, even though the
    // kind being learned is MIDI.
    key(127, 22, 0, -7);
    EXPECT_FALSE(mapped("midi", "drive"));
    fn<enabled_fn>("parameter_map_mappingenabled")(patcher, S("midi"), 0);
}

TEST_F(Mapping, KeyMappingsByCodeWinOverTheSameKeyByCharacter) {
    param("bycode");
    param("bychar");
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"0.modifiers.65.code.key","dstname":"bycode","trigger":1})"), 0);
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"97.char.key","dstname":"bychar","trigger":1})"), 0);
    // The press carries both the character a and the key code 65, so either mapping would fit. The
    // code is tried first, and once a mapping has taken the press the character is not tried.
    key('a', 65, 0, 0);
    EXPECT_EQ(value("bycode"), 1);
    EXPECT_EQ(value("bychar"), 0) << "a press applied by code is not offered by character";
    // Code 66 has no mapping, so the same character now reaches the mapping by character.
    key('a', 66, 0, 0);
    EXPECT_EQ(value("bychar"), 1);
}

TEST_F(Mapping, RenamedParametersKeepTheirMappingsAndRemovedOnesLoseThem) {
    object *a = param("alpha");
    param("beta");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"1.ctrl.0.chan.midi","dstname":"alpha"})"), 0);
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"97.char.key","dstname":"alpha"})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"2.ctrl.0.chan.midi","dstname":"beta"})"), 0);
    // Mappings refer to their parameter by its long name, so a rename has to move them. The old
    // name must answer unmapped, and mappings of both kinds must follow to the new one.
    object_attr_setsym(companion(a), S("parameter_longname"), S("gamma"));
    EXPECT_FALSE(mapped("midi", "alpha"));
    EXPECT_TRUE(mapped("midi", "gamma"));
    EXPECT_TRUE(mapped("key", "gamma"));
    midi(3, 1, 127);
    EXPECT_EQ(value("gamma"), 1) << "the renamed mapping still drives its parameter";
    // An object replaced inside an edit keeps its mappings for its successor.
    object_attr_setlong(companion(a), S("parameter_bogus"), 3);
    EXPECT_TRUE(mapped("midi", "gamma"));
    object_attr_setlong(companion(a), S("parameter_bogus"), 0);
    jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(box_of(a)));
    for (int i = 0; i < 4; ++i) sched_dequeue();  // boxes are freed after the event that deletes them
    EXPECT_FALSE(mapped("midi", "gamma"));
    EXPECT_FALSE(mapped("key", "gamma"));
    EXPECT_TRUE(mapped("midi", "beta"));
    // One MIDI mapping is left, that of "beta": the removal took only the mappings of the
    // parameter that went.
    EXPECT_EQ(fn<count_fn>("parameter_map_mapcount_forsource")(patcher, S("midi")), 1);
}

TEST_F(Mapping, NarrowingTheRangeResetsAMappingAndWideningLeavesIt) {
    object *o = param("freq", 0, 0, 100);
    // Minimum above maximum makes an inverted mapping. Both mappings lie inside the range 0 to 100
    // at first, and they take different paths when the range changes.
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"1.ctrl.0.chan.midi","dstname":"freq","min":90.0,"max":10.0})"), 0);
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"97.char.key","dstname":"freq","min":20.0,"max":30.0})"), 0);
    atom r[2];
    atom_setfloat(r, 0);
    atom_setfloat(r + 1, 200);
    // Widening to 0 to 200 still holds 90 and 10, so the mapping keeps its numbers and isn't
    // stretched along with the range.
    object_attr_setvalueof(companion(o), S("parameter_range"), 2, r);
    EXPECT_NE(saved().find(R"("min":90.0,"max":10.0)"), std::string::npos) << saved();
    atom_setfloat(r, 15);
    atom_setfloat(r + 1, 50);
    // The new range is 15 to 50. The MIDI mapping's 90 and 10 lie outside it, so it is reset to
    // the full range, turned round as 50 to 15. The key mapping's 20 to 30 fits and stays.
    object_attr_setvalueof(companion(o), S("parameter_range"), 2, r);
    const std::string s = saved();
    EXPECT_NE(s.find(R"("min":50.0,"max":15.0)"), std::string::npos) << "inverted stays inverted: " << s;
    EXPECT_NE(s.find(R"("min":20.0,"max":30.0)"), std::string::npos) << "inside the new range: " << s;
}

TEST_F(Mapping, DeletingAnUnmappedParameterAndAnUnchangedUpdateAnswerTheirCodes) {
    param("p");
    // 255 means that there was nothing to delete. The same code comes further down for a parameter
    // that is mapped, but by the other kind.
    EXPECT_EQ(fn<deletemap_fn>("parameter_map_deletemap_forsource")(patcher, S("midi"), S("p")), 255);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"1.ctrl.0.chan.midi","dstname":"p"})"), 0);
    EXPECT_EQ(fn<deletemap_fn>("parameter_map_deletemap_forsource")(patcher, S("key"), S("p")), 255);
    // The serial number of the newest undo step. If it is the same after an edit, the edit
    // recorded nothing.
    const t_atom_long serial = jpatchercontroller_topserialnumber(controller);
    // The record has to equal the stored mapping in its settings, defaults included: maximum 1,
    // scale 1 and active 1. The fields left out are 0.
    t_parameter_mapinfo m{};
    m.patcher = patcher;
    m.srctype = S("midi");
    m.srcname = S("1.ctrl.0.chan.midi");
    m.dstname = S("p");
    m.max = 1;
    m.scale = 1;
    m.active = 1;
    t_parameter_mapinfo n = m;
    // Old and new records are equal, so the update answers -1 and changes nothing. A single
    // differing field, steps 4 below, turns it into a real edit that answers 0.
    EXPECT_EQ(fn<updatemap_fn>("parameter_map_updatemap")(patcher, &m, &n), -1);
    EXPECT_EQ(jpatchercontroller_topserialnumber(controller), serial) << "nothing was recorded";
    n.steps = 4;
    EXPECT_EQ(fn<updatemap_fn>("parameter_map_updatemap")(patcher, &m, &n), 0);
    EXPECT_NE(saved().find(R"("steps":4.0)"), std::string::npos);
    jpatchercontroller_undo(controller);
    EXPECT_EQ(saved().find("steps"), std::string::npos);
    EXPECT_EQ(fn<deletemap_fn>("parameter_map_deletemap_forsource")(patcher, S("midi"), S("p")), 0);
    EXPECT_FALSE(mapped("midi", "p"));
    // The deletion is an undo step of its own, so one undo brings the mapping back.
    jpatchercontroller_undo(controller);
    EXPECT_TRUE(mapped("midi", "p"));
}

// Each edit of a mapping, undone, gives back exactly the mappings that were
// there, each in its place in its kind's list and the kinds in their order;
// redone, the edit's own result again.
TEST_F(Mapping, UndoGivesBackEveryEditedMappingAsItWasAndInItsPlace) {
    // Four parameters and one with another range give a set in which mappings have neighbours on
    // both sides, so a mapping put back in the wrong place changes the saved text. "a" has a
    // mapping of each kind, and "a" and "c" share a MIDI source.
    for (const char *name : {"a", "b", "c", "d"}) param(name);
    param("wide", 0, 20, 2000);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"1.ctrl.0.chan.midi","dstname":"a","flags":2})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"2.ctrl.0.chan.midi","dstname":"b","flags":2})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"1.ctrl.0.chan.midi","dstname":"c","flags":2})"), 0);
    // A range the parameter's own does not hold: undoing an update that
    // fitted it in puts it back as it was.
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"3.ctrl.0.chan.midi","dstname":"wide","min":0.0,"max":1.0})"), 0);
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"97.char.key","dstname":"a"})"), 0);
    // Builds a record that names a stored mapping with all its settings. The default flags 2 fit
    // the mappings made with flags 2; the "wide" mapping was made without flags and passes 0.
    auto record = [&](const char *type, const char *src, const char *dst, double lo = 0, double hi = 1, int32_t flags = 2) {
        t_parameter_mapinfo m{};
        m.patcher = patcher;
        m.srctype = S(type);
        m.srcname = S(src);
        m.dstname = S(dst);
        m.min = lo;
        m.max = hi;
        m.scale = 1;
        m.flags = flags;
        m.active = 1;
        return m;
    };
    // The fourth argument says what the symbol names: 1 for a new parameter, 0 for a new source,
    // which is given as readable text such as "CC#9".
    auto srcdst = fn<long (*)(object *, t_parameter_mapinfo *, symbol *, long, t_parameter_mapinfo **)>(
        "parameter_map_updatesrcdst");
    auto active = fn<long (*)(object *, t_parameter_mapinfo *, long)>("parameter_map_active");
    auto updatemap = fn<updatemap_fn>("parameter_map_updatemap");
    auto deletemaps = fn<long (*)(object *, t_linklist *)>("parameter_map_deletemaps");
    // The list holds pointers into the vector, which was passed by value and lives until the
    // deletion has finished. Several mappings given together make one edit.
    auto remove = [&](std::vector<t_parameter_mapinfo> ms) {
        t_linklist *list = linklist_new();
        for (t_parameter_mapinfo &m : ms) linklist_append(list, &m);
        const long r = deletemaps(patcher, list);
        object_free(list);
        return r;
    };
    const struct {
        const char *what;
        std::function<long()> edit;
    } edits[] = {
        {"a new parameter", [&] {
             t_parameter_mapinfo m = record("midi", "2.ctrl.0.chan.midi", "b");
             return srcdst(patcher, &m, S("d"), 1, nullptr);
         }},
        {"the parameter of another mapping",
         [&] {
             // "a" already has a MIDI mapping from the same source, so pointing the mapping of "c"
             // at it touches two mappings. Undo has to restore both.
             t_parameter_mapinfo m = record("midi", "1.ctrl.0.chan.midi", "c");
             return srcdst(patcher, &m, S("a"), 1, nullptr);
         }},
        {"a new source", [&] {
             t_parameter_mapinfo m = record("midi", "1.ctrl.0.chan.midi", "a");
             return srcdst(patcher, &m, S("CC#9"), 0, nullptr);
         }},
        {"a range fitted into the parameter's", [&] {
             t_parameter_mapinfo o = record("midi", "3.ctrl.0.chan.midi", "wide", 0, 1, 0), n = o;
             // The parameter runs from 20 to 2000, so 0 to 5 can't be stored as it is and is
             // fitted in. Undo must give back 0 to 1 although that lies outside the range too.
             n.max = 5;
             return updatemap(patcher, &o, &n);
         }},
        {"the first deleted", [&] { return remove({record("midi", "1.ctrl.0.chan.midi", "a")}); }},
        {"two deleted", [&] {
             // Given in the opposite order to the stored one, so restoring them simply in the
             // order of the list would put them in the wrong places.
             return remove({record("midi", "2.ctrl.0.chan.midi", "b"), record("midi", "1.ctrl.0.chan.midi", "a")});
         }},
        {"every MIDI mapping deleted", [&] {
             return remove({record("midi", "1.ctrl.0.chan.midi", "a"), record("midi", "2.ctrl.0.chan.midi", "b"),
                            record("midi", "1.ctrl.0.chan.midi", "c"), record("midi", "3.ctrl.0.chan.midi", "wide", 0, 1, 0)});
         }},
    };
    const std::string start = saved();
    // The edits run one after another on the same patcher. A round ends with an undo, and the last
    // check stops the test if the set is not the starting one, as the next edit's record would no
    // longer fit.
    for (const auto &e : edits) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(e.edit(), 0);
        const std::string after = saved();
        EXPECT_NE(after, start);
        jpatchercontroller_undo(controller);
        EXPECT_EQ(saved(), start) << "undone";
        jpatchercontroller_redo(controller);
        EXPECT_EQ(saved(), after) << "redone";
        jpatchercontroller_undo(controller);
        ASSERT_EQ(saved(), start);
    }
    // Naming the parameter or the source a mapping has already changes
    // nothing and leaves nothing to undo.
    const t_atom_long serial = jpatchercontroller_topserialnumber(controller);
    // The same values are named again: parameter, source and on switch. All three calls answer 0,
    // since being there already is no failure, but neither the set nor the serial number may move.
    t_parameter_mapinfo m = record("midi", "1.ctrl.0.chan.midi", "a");
    EXPECT_EQ(srcdst(patcher, &m, S("a"), 1, nullptr), 0);
    EXPECT_EQ(srcdst(patcher, &m, S("CC#1"), 0, nullptr), 0);
    EXPECT_EQ(active(patcher, &m, 1), 0);
    EXPECT_EQ(saved(), start);
    EXPECT_EQ(jpatchercontroller_topserialnumber(controller), serial);
    // Switching a mapping off and on is no undo step of its own.
    EXPECT_EQ(active(patcher, &m, 0), 0);
    // The switch changes the saved set but not the serial number: it takes effect without becoming
    // undoable.
    EXPECT_NE(saved(), start) << "switched off";
    EXPECT_EQ(jpatchercontroller_topserialnumber(controller), serial);
    EXPECT_EQ(active(patcher, &m, 1), 0);
    EXPECT_EQ(saved(), start) << "switched on";
}

// --- The event path -----------------------------------------------------------------------------------

TEST_F(Mapping, PickupWaitsForTheControllerToMeetTheParameter) {
    param("pick");
    set("pick", 0.5);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"1.ctrl.0.chan.midi","dstname":"pick","pickup":1})"), 0);
    // The parameter stands at 0.5, or 63.5 on the controller's scale. 25 and 38 are both below it,
    // so the controller has not met it yet and nothing moves.
    midi(3, 1, 25);
    midi(3, 1, 38);
    EXPECT_DOUBLE_EQ(value("pick"), 0.5);
    // From 38 to 80 the controller passes 63.5 without ever sending it. Crossing counts as
    // meeting, so the value is taken over at 80/127, about 0.63.
    midi(3, 1, 80);  // one jump over the parameter's position
    EXPECT_NEAR(value("pick"), 80 / 127.0, 1e-9);
    midi(3, 1, 10);
    EXPECT_NEAR(value("pick"), 10 / 127.0, 1e-9) << "once picked up it follows";
}

TEST_F(Mapping, ScalePickupMovesTheParameterProportionally) {
    param("scaled");
    set("scaled", 0.5);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"bend.0.chan.midi","dstname":"scaled","pickup":2})"), 0);
    // Bend values as near 0.2 and 0.3 as fourteen bits come.
    const long w1 = 3277, w2 = 4915;
    // Low seven bits first, then the high seven: 3277 is sent as 77 and 25. The first event only
    // tells where the controller stands, so the value stays.
    midi(6, w1 & 127, w1 >> 7);
    EXPECT_DOUBLE_EQ(value("scaled"), 0.5);
    midi(6, w2 & 127, w2 >> 7);
    const double k = w1 / 16383.0, i = w2 / 16383.0;
    // The controller covers (0.3 - 0.2) / (1 - 0.2), an eighth of its way to the top, so the
    // parameter covers an eighth of its own: 0.5 + 0.5 / 8 = 0.5625. The looser second check
    // allows for the rounding of the bend values.
    EXPECT_NEAR(value("scaled"), 0.5 + 0.5 * (i - k) / (1 - k), 1e-9);
    EXPECT_NEAR(value("scaled"), 0.5625, 1e-3);
}

// On a curved mapping the controller takes over where the curve puts the
// parameter, without a jump, and keeps it as it moves on.
TEST_F(Mapping, PickupOnACurvedMappingTakesOverWithoutAJump) {
    // With exponent 2 the value 0.25 stands at position 0.5, with exponent 0.5 at 0.0625.
    // Comparing the controller's position with the value itself would take over in the wrong place
    // and jump.
    const struct {
        long pickup;
        const char *scale;
    } rows[] = {{1, "2.0"}, {2, "2.0"}, {1, "0.5"}};
    int n = 0;
    for (const auto &r : rows) {
        const std::string name = "curve" + std::to_string(++n);
        param(name.c_str());
        set(name.c_str(), 0.25);
        ASSERT_EQ(map(R"({"srctype":"midi","srcname":")" + std::to_string(n) + R"(.ctrl.0.chan.midi","dstname":")" +
                      name + R"(","pickup":)" + std::to_string(r.pickup) + R"(,"scale":)" + r.scale + "}"),
                  0);
        const double e = std::atof(r.scale);
        double last = 0.25;
        for (long v = 0; v <= 127; v += 4) {
            midi(3, n, v);
            const double now = value(name.c_str());
            // The bound leaves room for the curve's own movement: a step of 4 near the top of the
            // squared curve moves the value by about 0.063. A jump at the takeover would be
            // larger.
            EXPECT_LE(std::fabs(now - last), 0.07) << name << " jumps at " << v;
            last = now;
        }
        // The loop counts in fours and ends at 124, so the last value is 124/127 raised to the
        // exponent and not 1.
        EXPECT_NEAR(value(name.c_str()), std::pow(124 / 127.0, e), 1e-9) << name << " follows the controller";
    }
}

// Where the controller last stood at the end it moves towards (or the
// mapping's range is a single value), the proportional step divides by
// nothing: the parameter still never leaves the mapping's range.
TEST_F(Mapping, ScalePickupKeepsTheParameterWithinTheMapping) {
    // The moves put the controller on the limits on purpose: the first row starts at 64, where its
    // maximum of 64/127 lies, the second has a range of one value, and the third repeats 127 and
    // 0.
    const struct {
        const char *json;
        double start, lo, hi;
        std::vector<long> moves;
    } rows[] = {
        {R"("min":0.0,"max":0.50393700787401574)", 0.1, 0.0, 64 / 127.0, {64, 70, 90}},
        {R"("min":0.5,"max":0.5,"scale":3.0)", 0.3, 0.5, 0.5, {10, 20, 30, 100, 5}},
        {R"("min":0.3,"max":0.7)", 0.5, 0.3, 0.7, {127, 127, 0, 0, 127}},
    };
    int n = 0;
    for (const auto &r : rows) {
        const std::string name = "scale" + std::to_string(++n);
        param(name.c_str());
        set(name.c_str(), r.start);
        ASSERT_EQ(map(R"({"srctype":"midi","srcname":")" + std::to_string(n) + R"(.ctrl.0.chan.midi","dstname":")" +
                      name + R"(","pickup":2,)" + r.json + "}"),
                  0);
        for (long v : r.moves) {
            midi(3, n, v);
            const double now = value(name.c_str());
            // A value still at its start is let through: the controller may not have taken over
            // yet, and in the second row the start, 0.3, lies outside the range. Once the value
            // has moved it has to be inside.
            if (now != r.start)
                EXPECT_TRUE(now >= r.lo - 1e-12 && now <= r.hi + 1e-12) << name << " at " << v << ": " << now;
        }
    }
}

TEST_F(Mapping, RelativeEncodersStepFromTheCurrentValue) {
    param("wide", 0, 0, 127);
    param("narrow", 0, 20, 100);
    param("rel2", 0, 0, 127);
    // Two encoder conventions. With relative 2 the value 64 is the centre, more moves up and less
    // moves down. With relative 1 small numbers move up and those just below 128 move down.
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"1.ctrl.0.chan.midi","dstname":"wide","min":0.0,"max":127.0,"relative":2,"flags":2})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"2.ctrl.0.chan.midi","dstname":"narrow","min":20.0,"max":100.0,"relative":2,"flags":2})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"3.ctrl.0.chan.midi","dstname":"rel2","min":0.0,"max":127.0,"relative":1,"flags":2})"), 0);
    set("wide", 50);
    set("narrow", 50);
    set("rel2", 50);
    // The rows build on each other: a value starts where the last event left it. One off the
    // centre moves the value by 1 and two off by 4, so 66 takes 50 to 54 and 62 takes it back. The
    // step is in the parameter's units, as the narrower range from 20 to 100 also moves by 1.
    const struct {
        long cc, value;
        const char *param;
        double expected;
    } rows[] = {{1, 66, "wide", 54}, {1, 62, "wide", 50}, {1, 64, "wide", 50}, {2, 65, "narrow", 51},
                {3, 66, "rel2", 50},  // outside the first convention's values: ignored
                {3, 2, "rel2", 54},    {3, 127, "rel2", 53}};
    for (const auto &r : rows) {
        midi(3, r.cc, r.value);
        EXPECT_NEAR(value(r.param), r.expected, 1e-9) << r.param << " " << r.value;
    }
}

// An inverted or curved mapping steps from where the value stands on it:
// each step moves the value on towards the mapping's maximum, never back.
TEST_F(Mapping, RelativeStepsOnInvertedAndCurvedMappingsMoveOnFromTheValue) {
    // The step is 1 in the mapping's span, taken along the controller's position. With 0 to 100
    // and scale 2, the value 50 stands at position 0.7071; a hundredth further is 0.7171, whose
    // square gives 51.424. With 100 to 20 the value falls by 1 an event, since the maximum is the
    // lower end.
    const struct {
        const char *settings;
        std::vector<double> values;
    } rows[] = {
        {R"("min":100.0,"max":20.0)", {49, 48, 47}},
        {R"("min":0.0,"max":100.0,"scale":2.0)", {51.4242135623731, 52.8684271247462, 54.332640687119294}},
        {R"("min":100.0,"max":0.0,"scale":0.5)", {49.00980486407215, 48.03847577293367, 47.08497377870818}},
    };
    int n = 0;
    for (const auto &r : rows) {
        const std::string name = "enc" + std::to_string(++n);
        param(name.c_str(), 0, 0, 127);
        ASSERT_EQ(map(R"({"srctype":"midi","srcname":")" + std::to_string(n) + R"(.ctrl.0.chan.midi","dstname":")" +
                      name + R"(","relative":2,"flags":2,)" + r.settings + "}"),
                  0);
        set(name.c_str(), 50);
        for (double expected : r.values) {
            // 65 is one above the centre and the same for all rows, so the differences between
            // their results come from the range and the curve alone.
            midi(3, n, 65);
            EXPECT_NEAR(value(name.c_str()), expected, 1e-6) << r.settings;
        }
    }
}

TEST_F(Mapping, StepsAndTheCurveShapeThePosition) {
    auto curve = fn<curve_fn>("parameter_map_default_mapping");
    t_parameter_mapinfo m{};
    m.max = 1;
    m.scale = 1;
    // Steps round the position to the nearest one: 0.6 * 4 = 2.4 gives 2 of 4, or 0.5, and 0.63 *
    // 4 = 2.52 gives 3 of 4. A single step answers the maximum even at 0.01. Steps 0 leaves the
    // position alone: scale 2 squares 0.5 to 0.25, and 10 to 0 at 0.25 gives 7.5.
    const struct {
        int64_t steps;
        double scale, min, max, x, expected;
    } rows[] = {{4, 1, 0, 1, 0.6, 0.5},  {4, 1, 0, 1, 0.63, 0.75}, {4, 1, 0, 4, 0.6, 2},   {1, 1, 0, 1, 0.01, 1},
                {0, 2, 0, 1, 0.5, 0.25}, {0, 1, 10, 0, 0.25, 7.5}, {0, 1, 0, 1, 1e-17, 0}};
    for (const auto &r : rows) {
        m.steps = r.steps;
        m.scale = r.scale;
        m.min = r.min;
        m.max = r.max;
        EXPECT_DOUBLE_EQ(curve(&m, r.x), r.expected) << r.steps << " " << r.x;
    }
}

TEST_F(Mapping, TriggerModesToggleCycleAndIgnoreReleases) {
    param("toggle");
    param("choice", 2, 0, 2, {"a", "b", "c"});
    auto trigger = fn<trigger_fn>("parameter_map_default_trigger");
    // Zeroed, so its trigger mode is 0, the one that toggles. The function is given the parameter
    // by patcher and name and reads its present value from there.
    t_parameter_mapinfo t{};
    t.patcher = patcher;
    t.dstname = S("toggle");
    t.max = 1;
    // Starts at a value that is neither toggle result, so an answer that was not written shows up.
    double out = -1;
    set("toggle", 0.2);
    // Toggling goes by where the value stands now: at 0.2 it is in the lower part and the press
    // answers the maximum, at 0.7 it answers the minimum. The function only computes the result;
    // the parameter itself isn't set.
    EXPECT_EQ(trigger(&t, 1, &out), 0);
    EXPECT_EQ(out, 1);
    set("toggle", 0.7);
    EXPECT_EQ(trigger(&t, 1, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(trigger(&t, 0, &out), -1) << "a release does nothing";
    t_parameter_mapinfo c = t;
    c.dstname = S("choice");
    // Mode 2 goes on by one item and wraps at the maximum: from 2 to 0, then from 0 to 1.
    c.trigger = 2;
    c.max = 2;
    set("choice", 2);
    EXPECT_EQ(trigger(&c, 1, &out), 0);
    EXPECT_EQ(out, 0);
    set("choice", 0);
    EXPECT_EQ(trigger(&c, 1, &out), 0);
    EXPECT_EQ(out, 1);
    // Through a key: press toggles, release leaves it.
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"120.char.key","dstname":"toggle"})"), 0);
    set("toggle", 0.2);
    // The same toggle through the whole event path, where the answer is applied: 0.2 becomes 1.
    // The release that follows is delivered as well and must not toggle it back.
    key('x', 7, 0, 0);
    EXPECT_EQ(value("toggle"), 1);
    key('x', 7, 0, 0, false);
    EXPECT_EQ(value("toggle"), 1);
}

// Mapped values arrive inside the mapping's event context.
std::vector<long> g_contexts;
// Hears the hub's notifications and notes, for a changed value, the variant of every enclosing
// context of kind 16. It walks the whole chain, because other contexts may have been opened inside
// the mapping's.
void context_probe(object *, symbol *, symbol *msg, void *, void *) {
    if (msg != gensym("parameter_valuemodified")) return;
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
        if (c->kind == 16) g_contexts.push_back(static_cast<long>(c->variant));
}

TEST_F(Mapping, MappedValuesApplyInsideTheirEventContext) {
    param("ctx");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"5.ctrl.0.chan.midi","dstname":"ctx"})"), 0);
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"121.char.key","dstname":"ctx","trigger":1})"), 0);
    // The class is made on first use and kept in a static, so it is registered once.
    static qorclass *c = [] {
        qorclass *k = class_new("mapping.contextprobe", nullptr, nullptr, sizeof(object), nullptr, 0, 0);
        class_addmethod(k, qor::kernel::as_method(context_probe), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    object *probe = static_cast<object *>(object_alloc(c));
    object *hub = reinterpret_cast<object *>(hub_of(patcher));
    // Attached to the hub, since that is what sends "parameter_valuemodified". Notifications come
    // while the value is being set, when the context is still open.
    object_attach_byptr(probe, hub);
    g_contexts.clear();
    midi(3, 5, 100);
    key('y', 9, 0, 0);
    // Detached before it is freed, so that the hub has no freed listener to notify.
    object_detach_byptr(probe, hub);
    object_free(probe);
    // In the order sent: the controller event gives 2817 and the key press 2818, so a listener can
    // tell the two kinds apart. One entry for each shows that the contexts are not nested.
    EXPECT_EQ(g_contexts, (std::vector<long>{2817, 2818}));
}

// --- Feedback --------------------------------------------------------------------------------------

class MappingFeedback : public Mapping {
protected:
    // Gives the patcher a scheduler whose clock the test moves by hand, starting at 1000 ms. It is
    // stored on the patcher without ownership and made the current one, and the one before is
    // remembered. Feedback is sent from it, so nothing goes out until run() is called.
    void SetUp() override {
        Mapping::SetUp();
        scheduler_is_run_by_pluginterface(scheduler);
        scheduler_settime(scheduler, 1000);
        object_obex_storeflags(patcher, gensym("#S"), static_cast<object *>(scheduler), OWNFLAG_KEEP);
        before = scheduler_set(scheduler);
    }
    void TearDown() override {
        // The patcher and what it has waiting go first, while their scheduler still exists. Then
        // the former scheduler becomes current again, and only then is this one freed.
        Mapping::TearDown();
        scheduler_set(before);
        object_free(static_cast<object *>(scheduler));
    }
    // Takes the time since the start, not since the last call, so the numbers in a test have to
    // rise.
    void run(double ms) { scheduler_run(scheduler, 1000 + ms); }
    void *scheduler = scheduler_new(nullptr, nullptr, nullptr);
    void *before = nullptr;
    qor::test::midi_ports ports;
};

TEST_F(MappingFeedback, MappedValuesGoBackToFeedbackPortsByKind) {
    // Only a port with its mapping flag set is sent feedback. The second port has it cleared and
    // must not turn up in any of the lists below.
    t_midiportinfo *out = ports.out("surface", 1, 'a');
    out->mapping = 1;
    t_midiportinfo *quiet = ports.out("quiet", 2, 'b', 16);
    quiet->mapping = 0;
    param("c7");
    param("n60");
    param("pb");
    param("c14");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"7.ctrl.0.chan.midi","dstname":"c7"})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"60.note.2.chan.midi","dstname":"n60","trigger":1})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"bend.0.chan.midi","dstname":"pb"})"), 0);
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"12.ctrl14.0.chan.midi","dstname":"c14"})"), 0);
    set("c7", 0.5);
    run(1);
    // Status 176 is a controller on channel 0, then the number 7, then 0.5 * 127 = 63.5 rounded to
    // 64. take() also empties the record, so the next check sees only its own bytes.
    EXPECT_EQ(ports.take(), (std::vector<std::string>{"surface:176", "surface:7", "surface:64"}));
    set("n60", 1);
    run(2);
    // 146 is a note-on on channel 2 counted from 0. A note at its maximum is sent with velocity
    // 64.
    EXPECT_EQ(ports.take(), (std::vector<std::string>{"surface:146", "surface:60", "surface:64"}));
    set("pb", 0.25);
    run(3);
    // 0.25 * 16383 is 4095.75, rounded to 4096, and is sent as the low seven bits, 0, and the high
    // seven, 32.
    const long w = std::lround(0.25 * 16383);
    EXPECT_EQ(ports.take(), (std::vector<std::string>{"surface:224", "surface:" + std::to_string(w & 127),
                                                      "surface:" + std::to_string((w >> 7) & 127)}));
    set("c14", 1);
    run(4);
    // A 14-bit controller is sent as two messages, the coarse half on 12 and the fine half 32
    // higher, on 44. The full value makes both halves 127.
    EXPECT_EQ(ports.take(), (std::vector<std::string>{"surface:176", "surface:12", "surface:127", "surface:176",
                                                      "surface:44", "surface:127"}));
}

// Exponents of 0 and below (the Mappings window takes any) send values
// within the data bytes' range: the top as the top, never wrapped past it.
TEST_F(MappingFeedback, OddExponentsSendValuesWithinTheDataRange) {
    t_midiportinfo *out = ports.out("surface", 1, 'a');
    out->mapping = 1;
    // Feedback turns the curve round to find the controller's position. With exponent -1 the value
    // 0.5 would stand at 2, twice the top, so the position is held at the end and 127 is sent. The
    // 14-bit row needs this for both halves, sent on 9 and 41.
    const struct {
        const char *source;
        double scale, value;
        std::vector<std::string> sent;
    } rows[] = {
        {"7.ctrl.0.chan.midi", 0.0, 1.0, {"surface:176", "surface:7", "surface:127"}},
        {"8.ctrl.0.chan.midi", -1.0, 0.5, {"surface:176", "surface:8", "surface:127"}},
        {"9.ctrl14.0.chan.midi", -1.0, 0.5,
         {"surface:176", "surface:9", "surface:127", "surface:176", "surface:41", "surface:127"}},
    };
    int n = 0;
    for (const auto &r : rows) {
        const std::string name = "odd" + std::to_string(++n);
        param(name.c_str());
        ASSERT_EQ(map(R"({"srctype":"midi","srcname":")" + std::string(r.source) + R"(","dstname":")" + name +
                      R"(","scale":)" + std::to_string(r.scale) + "}"),
                  0);
        set(name.c_str(), r.value);
        run(n);
        EXPECT_EQ(ports.take(), r.sent) << r.source << " " << r.scale;
    }
}

TEST_F(MappingFeedback, IncomingEventsAnswerAfterTheControllerRestsAndNeverOnAnotherPortsChannels) {
    // The last argument is the port's first channel: 0 here and 16 for the second port, so channel
    // 18 belongs to the second.
    t_midiportinfo *first = ports.out("first", 1, 'a', 0);
    first->mapping = 1;
    t_midiportinfo *second = ports.out("second", 2, 'b', 16);
    second->mapping = 1;
    param("level");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"7.ctrl.18.chan.midi","dstname":"level"})"), 0);
    midi(3, 7, 127, 18);
    ports.take();  // the hub's own value change may answer at once
    // A received controller value is echoed only after a pause, so that a motor fader or a knob
    // isn't worked against while it is being moved: nothing by 100 ms, the answer by 250 ms.
    run(100);
    EXPECT_TRUE(ports.take().empty()) << "not while the controller moves";
    run(250);
    // Channel 18 is the second port's third channel: the first port, whose
    // channels are 0-15, gets nothing (its status byte would change kind).
    EXPECT_EQ(ports.take(), (std::vector<std::string>{"second:178", "second:7", "second:127"}));
}

// --- Dictionaries and files ------------------------------------------------------------------------

TEST_F(Mapping, TheStoredFormWritesOnlyWhatDiffersFromTheDefaults) {
    param("a");
    param("b");
    // The range 0 to 127 is kept as given although the parameter runs from 0 to 1: reading a
    // mapping does not fit its range to the parameter.
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"7.ctrl.0.chan.midi","dstname":"a","min":0,"max":127})"), 0);
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"97.char.key","dstname":"b","toggle":1,"steps":4,"scale":2.0,"active":0,"flags":1})"), 0);
    // Source and range are written for every mapping, the rest only where it differs. "toggle" in
    // the input comes out as "trigger", and the mapping's on switch appears because it is off.
    EXPECT_EQ(saved(), R"({"parameter_map":{"midi":{"a":{"srcname":"7.ctrl.0.chan.midi","min":0.0,"max":127.0}},)"
                       R"("key":{"b":{"srcname":"97.char.key","min":0.0,"max":1.0,"scale":2.0,"steps":4.0,"flags":1,"active":0,"trigger":1}}}})");
    // Read back, the set is the same.
    t_dictionary *d = dictionary_new();
    fn<append_fn>("parameter_map_appendtodictionary")(patcher, d);
    ASSERT_EQ(fn<from_fn>("parameter_map_fromdictionary_direct")(patcher, d, 1), 0);
    object_free(d);
    EXPECT_NE(saved().find(R"("steps":4.0)"), std::string::npos);
}

TEST_F(Mapping, BadEntriesInASetAreSkippedAndTheRestIsRead) {
    param("good");
    param("worse");
    // An entry is dropped as a whole if something in it can't be used: steps below 0, a list in
    // place of a dictionary, a minimum too large for a double. So are an unknown kind and a kind
    // that holds a number. None of these stops the reading, which still answers 0.
    t_dictionary *d = dictionary_fromjson(
        R"({"parameter_map":{"midi":{"good":{"srcname":"1.ctrl.0.chan.midi"},"worse":{"srcname":"2.ctrl.0.chan.midi","steps":-1},)"
        R"("bad":[1,2],"odd":{"srcname":"3.ctrl.0.chan.midi","min":1e999}},"nosuchtype":{"good":{"srcname":"x"}},"key":7}})");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(fn<from_fn>("parameter_map_fromdictionary_direct")(patcher, d, 0), 0);
    object_free(d);
    EXPECT_EQ(saved(), R"({"parameter_map":{"midi":{"good":{"srcname":"1.ctrl.0.chan.midi","min":0.0,"max":1.0}}}})");
    // A document without mappings keeps the engine's.
    t_dictionary *none = dictionary_fromjson(R"({"boxes":[]})");
    fn<from_fn>("parameter_map_fromdictionary_direct")(patcher, none, 0);
    object_free(none);
    EXPECT_TRUE(mapped("midi", "good"));
}

// Flags and the on switch beyond what a mapping holds read as absent, as
// the numbers a mapping can hold read as they are.
TEST_F(Mapping, FlagsAndSwitchesBeyondTheirFieldsReadAsAbsent) {
    param("far");
    // The flags 1e30 fit no 32-bit field, so they are treated as not given and the default isn't
    // written, while trigger 1 of the same entry is read. -2147483648 is the lowest 32-bit number
    // and is kept.
    t_dictionary *d = dictionary_fromjson(
        R"({"parameter_map":{"key":{"far":{"srcname":"97.char.key","flags":1e30,"active":-1e300,"trigger":1}},)"
        R"("midi":{"far":{"srcname":"1.ctrl.0.chan.midi","flags":-2147483648,"active":256}}}})");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(fn<from_fn>("parameter_map_fromdictionary_direct")(patcher, d, 1), 0);
    object_free(d);
    EXPECT_EQ(saved(), R"({"parameter_map":{"key":{"far":{"srcname":"97.char.key","min":0.0,"max":1.0,"trigger":1}},)"
                       R"("midi":{"far":{"srcname":"1.ctrl.0.chan.midi","min":0.0,"max":1.0,"flags":-2147483648,"active":0}}}})");
}

// Adds a scratch folder and makes it the default one, so that a name without a folder is saved
// there and a test can look at the file.
class MappingFiles : public Mapping {
protected:
    void SetUp() override {
        Mapping::SetUp();
        folder = qor::test::scratch_folder("qormap");
        std::filesystem::create_directories(folder);
        path_frompathname(folder.c_str(), &dir, name);
        old_default = path_getdefault();
        path_setdefault(dir, 0);
    }
    void TearDown() override {
        // The old default comes back before the folder is deleted, so that the process is never
        // left with a default folder that does not exist.
        path_setdefault(old_default, 0);
        Mapping::TearDown();
        std::filesystem::remove_all(folder);
    }
    // Returns a saved file without its white space, in the same form as saved(). A file that is
    // missing reads as an empty text, which is not the "{}" of an empty set.
    std::string read(const std::string &file) {
        std::ifstream in(folder + "/" + file);
        std::stringstream s;
        s << in.rdbuf();
        std::string t = s.str();
        t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }),
                t.end());
        return t;
    }
    std::string folder;
    t_path dir = 0, old_default = 0;
    char name[2048] = "";
};

TEST_F(MappingFiles, SavingNamesTheFileQormapInTheDefaultFolder) {
    param("vol");
    auto save = fn<file_fn>("parameter_map_savemappings");
    // A patcher without mappings is saved too: it gives a file with an empty dictionary and no
    // error. The name has no ending, so ".qormap" is added.
    EXPECT_EQ(save(patcher, S("empty")), 0);
    EXPECT_EQ(read("empty.qormap"), "{}");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"7.ctrl.0.chan.midi","dstname":"vol","flags":2})"), 0);
    // Another ending is replaced, not extended: the file is set.qormap, and the last check makes
    // sure that set.txt was not written as well.
    EXPECT_EQ(save(patcher, S("set.txt")), 0);
    EXPECT_EQ(read("set.qormap"),
              R"({"parameter_map":{"midi":{"vol":{"srcname":"7.ctrl.0.chan.midi","min":0.0,"max":1.0,"flags":2}}}})");
    EXPECT_FALSE(std::filesystem::exists(folder + "/set.txt"));
}

TEST_F(MappingFiles, LoadingDropsAbsentParametersAndUndoRestoresTheOldSet) {
    param("here");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"9.ctrl.0.chan.midi","dstname":"here"})"), 0);
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before it is loaded.
    std::ofstream(folder + "/load.qormap")
        << R"({"parameter_map":{"midi":{"here":{"srcname":"1.ctrl.0.chan.midi"},"gone":{"srcname":"2.ctrl.0.chan.midi"}}}})";
    ASSERT_EQ(fn<file_fn>("parameter_map_loadmappings")(patcher, S((folder + "/load.qormap").c_str())), 0);
    // "gone" names no parameter of this patcher and is left out, while "here" takes its new source
    // from the file. Loading replaces the old set as one step, which the undo below takes back
    // whole.
    EXPECT_EQ(saved(), R"({"parameter_map":{"midi":{"here":{"srcname":"1.ctrl.0.chan.midi","min":0.0,"max":1.0}}}})");
    jpatchercontroller_undo(controller);
    EXPECT_EQ(saved(), R"({"parameter_map":{"midi":{"here":{"srcname":"9.ctrl.0.chan.midi","min":0.0,"max":1.0}}}})");
}

TEST_F(MappingFiles, LoadingIntoAPatcherWithoutMappingsIsUndoneToNone) {
    param("here");
    std::ofstream(folder + "/first.qormap") << R"({"parameter_map":{"midi":{"here":{"srcname":"1.ctrl.0.chan.midi"}}}})";
    ASSERT_EQ(fn<file_fn>("parameter_map_loadmappings")(patcher, S((folder + "/first.qormap").c_str())), 0);
    const std::string loaded = saved();
    EXPECT_TRUE(mapped("midi", "here"));
    jpatchercontroller_undo(controller);
    // There was no set before the load, so undo has to end with none, not with an empty
    // "parameter_map" entry. Redo then brings back the loaded set without being told the file
    // again.
    EXPECT_EQ(saved(), "{}");
    jpatchercontroller_redo(controller);
    EXPECT_EQ(saved(), loaded);
}

// --- The "mappings" box ----------------------------------------------------------------------------

TEST_F(MappingFiles, TheBoxSwitchesModesAndItsFileAttributeKeepsTheNameAndReadsIt) {
    param("knob");
    std::ofstream(folder + "/boxed.qormap") << R"({"parameter_map":{"key":{"knob":{"srcname":"107.char.key"}}}})";
    t_jbox *b = qor::test::make_newobj(patcher, "mappings");
    ASSERT_NE(b, nullptr);
    object *o = jbox_get_object(&b->b_ob);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(object_classname(o), S("mappings"));
    atom a[2];
    atom_setlong(a, 1);
    // The box's message switches mapping mode for the whole patcher, so it can be read back from
    // the engine and not only from the box.
    object_method_typed(o, S("midi"), 1, a, nullptr);
    symbol *type = nullptr;
    EXPECT_EQ(fn<ismapping_fn>("parameter_map_ismapping")(patcher, &type), 1);
    EXPECT_EQ(type, S("midi"));
    atom_setlong(a, 0);
    object_method_typed(o, S("key"), 1, a, nullptr);
    EXPECT_EQ(fn<ismapping_fn>("parameter_map_ismapping")(patcher, nullptr), 0) << "key 0 ends any mode";
    atom_setsym(a, S("on"));
    // Sent while the mode is off, so a symbol wrongly taken for a number other than 0 would show
    // as a mode that is on.
    object_method_typed(o, S("midi"), 1, a, nullptr);
    EXPECT_EQ(fn<ismapping_fn>("parameter_map_ismapping")(patcher, nullptr), 0) << "a symbol does nothing";
    atom_setsym(a, S((folder + "/boxed.qormap").c_str()));
    object_attr_setvalueof(o, S("file"), 1, a);
    EXPECT_EQ(object_attr_getsym(o, S("file")), atom_getsym(a)) << "the name is kept for the saved patcher";
    // Taken after the attribute is set but before the queue runs: the name is stored at once and
    // the file is read later, so the comparison below covers the reading itself.
    const t_atom_long serial = jpatchercontroller_topserialnumber(controller);
    for (int i = 0; i < 8; ++i) sched_dequeue();
    EXPECT_TRUE(mapped("key", "knob"));
    EXPECT_EQ(jpatchercontroller_topserialnumber(controller), serial) << "reading the box's file is no edit";
    // "read" with the same file is one.
    object_method_typed(o, S("read"), 1, a, nullptr);
    EXPECT_NE(jpatchercontroller_topserialnumber(controller), serial);
}

// A file dialog that notes what it was asked and answers the file the test
// chose (or is cancelled).
class noting_dialog final : public interface_dialog {
public:
    // Notes the request, with "?" if anything but the one mappings type was offered, and then
    // gives the prepared answer. The engine's arguments are checked in this way without a dialog
    // on screen.
    short open_dialog(char *name, t_path *path, t_fourcc *, const t_fourcc *types, short n) override {
        asked.push_back(std::string("open ") + (n == 1 && types[0] == kType ? "qMap" : "?"));
        return answer(name, path);
    }
    void *saveas_promptset(const char *) override { return nullptr; }
    void saveas_autoextension(bool) override {}
    void saveas_setselectedtype(t_fourcc) override {}
    short saveasdialog_extended(char *name, t_path *path, t_fourcc *, const t_fourcc *types, short n) override {
        // The proposed name is noted before answer() writes the chosen one into the same buffer.
        asked.push_back(std::string("save ") + name + (n == 1 && types[0] == kType ? " qMap" : " ?"));
        return answer(name, path);
    }
    short saveasdialog_extended_filetypelist(char *, t_path *, t_filetype *, t_filetypelist *) override { return 1; }
    short getfolder(t_path *) override { return 1; }
    void dialog_setkey(t_fourcc) override {}
    // Stands for the user: with no file chosen it answers 1, a cancel, and leaves name and folder
    // untouched. Otherwise it fills in both and answers 0.
    short answer(char *name, t_path *path) {
        if (file.empty()) return 1;
        std::strcpy(name, file.c_str());
        *path = folder;
        return 0;
    }
    static constexpr t_fourcc kType = ('q' << 24) | ('M' << 16) | ('a' << 8) | 'p';
    std::vector<std::string> asked;
    std::string file;
    t_path folder = 0;
};

TEST_F(MappingFiles, MissingNamesAndFoldersAskTheUserAndACancelChangesNothing) {
    param("vol");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"7.ctrl.0.chan.midi","dstname":"vol"})"), 0);
    noting_dialog dialog;
    // From here on the engine's dialogs go to this local object. The default interface is
    // registered again before the test ends, so nothing is left pointing at it.
    set_dialog_interface(&dialog);
    auto save = fn<file_fn>("parameter_map_savemappings");
    auto load = fn<file_fn>("parameter_map_loadmappings");
    // Six ways to have no usable file: an empty name, a folder that does not exist, a null name, a
    // file that can't be found, and a folder's own path for saving and for loading. Each one opens
    // a single dialog, and the cancel comes back as a code other than 0.
    EXPECT_NE(save(patcher, S("")), 0);
    EXPECT_NE(save(patcher, S("/no/such/folder/x.qormap")), 0);
    EXPECT_NE(load(patcher, nullptr), 0);
    EXPECT_NE(load(patcher, S("nowhere-to-be-found.qormap")), 0);
    EXPECT_NE(save(patcher, S((folder + "/").c_str())), 0);
    EXPECT_NE(load(patcher, S((folder + "/").c_str())), 0);
    EXPECT_EQ(dialog.asked, (std::vector<std::string>{"save Untitled.qormap qMap", "save Untitled.qormap qMap",
                                                      "open qMap", "open qMap", "save Untitled.qormap qMap",
                                                      "open qMap"}));
    EXPECT_FALSE(std::filesystem::exists(folder + "/.qormap")) << "a folder's name names no file";
    EXPECT_TRUE(mapped("midi", "vol"));
    // A chosen file is written.
    dialog.file = "chosen.qormap";
    // The folder's path number, as a real dialog returns it next to the bare file name. Saving
    // with a null name then writes the chosen file.
    dialog.folder = dir;
    EXPECT_EQ(save(patcher, nullptr), 0);
    register_qorcore_interface();
    EXPECT_NE(read("chosen.qormap").find("7.ctrl.0.chan.midi"), std::string::npos);
}

// A Mappings window that counts its making and what it was asked.
struct t_recording_window {
    object ob;
    // Null until "makepatcherview" has been called. The engine reads it through "getpatcherview"
    // to tell whether the window is already shown, and the window frees it.
    object *view;
};
int g_windows_made = 0;
std::vector<std::string> g_window_calls;
// Counts the windows made, which is how the test sees whether a second double click makes another
// one.
void *window_new(symbol *, long, atom *) {
    qorclass *c = class_findbyname(gensym("nobox"), gensym("parameter_map_window"), nullptr);
    ++g_windows_made;
    return c ? object_alloc(c) : nullptr;
}
void *window_getview(t_recording_window *x) { return x->view; }
void window_free(t_recording_window *x) {
    if (x->view) object_free(x->view);
}
// Puts a probe object in place of a real view, so the next "getpatcherview" answers something
// other than null without anything being drawn.
void *window_makeview(t_recording_window *x) {
    g_window_calls.push_back("makepatcherview");
    x->view = &qor::test::make_probe(7)->ob;
    return nullptr;
}
void *window_clear(t_recording_window *) {
    g_window_calls.push_back("clear");
    return nullptr;
}
// Notes only the number of rows handed over. The list belongs to the caller and is not kept.
void *window_rows(t_recording_window *, t_linklist *list) {
    g_window_calls.push_back("addsomerows " + std::to_string(linklist_getsize(list)));
    return nullptr;
}

TEST_F(Mapping, TwoDoubleClicksOpenOneWindowFilledWithTheMappings) {
    // The name may already belong to the real window class. That one is moved aside before the
    // recording class is registered under the same name, which the engine looks up when it opens
    // the window.
    qor::test::displace_class("nobox", "parameter_map_window");
    qorclass *c = class_new("parameter_map_window", qor::kernel::as_method(window_new), qor::kernel::as_method(window_free),
                            sizeof(t_recording_window), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, qor::kernel::as_method(window_getview), "getpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(window_makeview), "makepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(window_clear), "clear", ARG_DIRECT, 0);
    class_addmethod(c, qor::kernel::as_method(window_rows), "addsomerows", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    param("a");
    param("b");
    ASSERT_EQ(map(R"({"srctype":"midi","srcname":"1.ctrl.0.chan.midi","dstname":"a"})"), 0);
    ASSERT_EQ(map(R"({"srctype":"key","srcname":"97.char.key","dstname":"b"})"), 0);
    t_jbox *b = qor::test::make_newobj(patcher, "mappings");
    ASSERT_NE(b, nullptr);
    object *o = jbox_get_object(&b->b_ob);
    // Reset after the set-up, so that only the two double clicks are counted.
    g_windows_made = 0;
    g_window_calls.clear();
    object_method(o, S("dblclick"));
    object_method(o, S("dblclick"));
    EXPECT_EQ(g_windows_made, 1);
    // The first click fills the new window with both mappings, one of each kind, and then shows
    // it. The second finds the window with its view, so it refills the rows but asks for no
    // further view.
    EXPECT_EQ(g_window_calls,
              (std::vector<std::string>{"clear", "addsomerows 2", "makepatcherview", "clear", "addsomerows 2"}));
}

TEST(MappingCorpus, MappingsFilesAndTypedNamesOfTheFuzzCorpusReadBackAsWritten) {
    // Runs the same round-trip check the fuzzer uses over its stored inputs, so that an input once
    // added to the corpus is tried again in ordinary test runs.
    qor::test::replay_corpus("qormap", qor::fuzz::qormap_roundtrip);
}

}  // namespace
