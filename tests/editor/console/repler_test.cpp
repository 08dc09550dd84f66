// The command-line box: Return, the shared history, its own words,
// documentation questions and the shortcut bar.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/console/repler.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

namespace {

using qor::editor::console::t_repler;
using qor::editor::console::t_shortcut;
using qor::test::as_method;
using qor::test::posts_of;

symbol *S(const char *s) { return gensym(s); }

object *new_patcher() { return static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr)); }

// Hands back the object inside the box, or null when no box could be made. The patcher owns it:
// freeing the patcher ends the pointer's life as well.
t_repler *new_repler(object *patcher) {
    auto *b = reinterpret_cast<t_jbox *>(newobject_sprintf(patcher, "@qorclass repler @patching_rect 0 0 400 60"));
    return b ? reinterpret_cast<t_repler *>(jbox_get_object(&b->b_ob)) : nullptr;
}

object *textfield(t_repler *x) { return jbox_get_textfield(&x->box); }
std::string text(t_repler *x) {
    const char *t = static_cast<const char *>(object_method(textfield(x), S("getptr")));
    return t ? t : "";
}
void type(t_repler *x, const char *t) { textfield_settext(textfield(x), t); }

// Calls the box's key filter directly, as the view would before the text field sees a key. The
// filter gets pointers to local copies, so whatever it writes there is dropped. A result of 0
// means the key was consumed, 1 that it goes on to the text field.
long key(t_repler *x, long character, long modifiers = 0) {
    long code = 0;
    using keyfn = long (*)(object *, object *, long *, long *, long *);
    auto fn = reinterpret_cast<keyfn>(zgetfn(&x->box.b_ob, S("keyfilter")));
    return fn(&x->box.b_ob, nullptr, &code, &modifiers, &character);
}

// Replaces the whole text before pressing Return (13), so what an earlier step left in the field
// never gets into the line.
long enter(t_repler *x, const char *line, long modifiers = 0) {
    type(x, line);
    return key(x, 13, modifiers);
}

std::vector<std::string> bar(t_repler *x) {
    std::vector<std::string> keys;
    for (t_shortcut *s : *x->shortcuts) keys.push_back(s->key->name);
    return keys;
}

std::string hilited(t_repler *x) { return x->hilited ? x->hilited->key->name : ""; }

void init(t_repler *x, t_dictionary *state = nullptr) {
    object_method(&x->box.b_ob, S("init"), nullptr, 0, state);
}

// No message symbol is given, so the first word of the line is the message: "add foo" sends add
// with the argument foo. This goes straight to the box, past the dispatcher and its "_" prefix.
void send(t_repler *x, const char *line) { object_method_parse(&x->box.b_ob, nullptr, line, nullptr); }

// Hears "repler_enter" and keeps the line it came with.
struct enter_listener {
    object ob;
    // Not owned: the vector belongs to the test and must outlive the listener's attachment.
    std::vector<std::string> *lines;
};
t_qor_err enter_listener_notify(enter_listener *x, symbol *, symbol *msg, object *, void *data) {
    // The message is checked before data is touched, because only for "repler_enter" is it treated
    // as a string object.
    if (msg == S("repler_enter")) x->lines->push_back(string_getptr(static_cast<t_string *>(data)));
    return 0;
}
enter_listener *make_listener(std::vector<std::string> *lines) {
    // A function-local static, so the class is registered once per process however many listeners
    // are made.
    static qorclass *c = [] {
        qorclass *k = class_new("repltest_listener", nullptr, nullptr, sizeof(enter_listener), nullptr, 0);
        class_addmethod(k, as_method(enter_listener_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *l = static_cast<enter_listener *>(object_alloc(c));
    // Has to be set before the listener is attached, since the notify method follows this pointer
    // without a check.
    l->lines = lines;
    return l;
}

// Gives each test its own patcher and box. The order of the two members matters, as x is made
// inside patcher. TearDown frees whatever patcher holds by then, so a test that frees it early
// must store a new one, and must renew x too before using the box again.
class Repler : public ::testing::Test {
protected:
    object *patcher = new_patcher();
    t_repler *x = new_repler(patcher);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use x without
    // checking it.
    void SetUp() override { ASSERT_TRUE(x); }
    void TearDown() override { object_free(patcher); }
};

// Runs first: the history is the process's own.
TEST_F(Repler, HistoryKeepsLinesNewestFirstAndWalksThem) {
    std::vector<std::string> lines;
    enter_listener *l = make_listener(&lines);
    object_attach_byptr_register(l, x, S("box"));
    for (const char *line : {"a", "b", "c", "c"}) EXPECT_EQ(enter(x, line), 0) << "Return is consumed";
    // The second "c" is announced like the others, though the history below holds it once:
    // listeners hear each Return, not each new entry.
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "c"}));
    // Detached before it is freed, because the box lives on and more lines are entered below.
    object_detach_byptr(l, x);
    object_free(l);

    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(key(x, 30), 1) << "Up goes on to the text field";
        shown.push_back(text(x));
    }
    // Four Ups over three entries: c, b, a, and then the walk stays on the oldest instead of
    // wrapping or clearing the line.
    EXPECT_EQ(shown, (std::vector<std::string>{"c", "b", "a", "a"}));

    // The history stays c, b, a, and the walk starts again at its newest end, so one Down leads
    // past "c" to an empty line.
    enter(x, "c");  // the line equals the newest entry
    key(x, 31);
    EXPECT_EQ(text(x), "");
    // A revealed row's text is the line but no entry: Down brings the newest back.
    t_string *revealed = string_new("revealed");
    object_method(&x->box.b_ob, S("revealaction"), revealed);
    // Freed before the text is read, so the check below holds only if the field keeps its own
    // characters.
    object_free(revealed);
    EXPECT_EQ(text(x), "revealed");
    key(x, 31);
    EXPECT_EQ(text(x), "c");
}

TEST_F(Repler, HistoryIsSavedOnFreeBoundedAndOwnerOnly) {
    const std::string big(5000, 'y');
    enter(x, big.c_str());
    for (int i = 0; i < 1100; ++i) enter(x, ("line " + std::to_string(i)).c_str());
    // Freeing the patcher frees the box, and that is what puts the history into the preferences.
    // The new patcher only gives TearDown something to free.
    object_free(patcher);
    patcher = new_patcher();
    t_dictionary *prefs = simpleprefs_dictionary();
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(prefs, S("repl_history"), &ac, &av), 0);
    EXPECT_EQ(ac, 1000);
    EXPECT_STREQ(atom_getsym(av)->name, "line 1099");
    // The file is written from the main thread's queue, then by the
    // settings writer; reading it back through the library waits for that.
    for (int i = 0; i < 20; ++i) qor::test::serve_posts();
    char folder[QOR_PATH_CHARS] = "", leaf[QOR_PATH_CHARS];
    t_path settings = 0;
    t_dictionary *written = nullptr;
    ASSERT_EQ(path_nameconform("Support:/Settings", folder, 0, QOR_PATHTYPE_NATIVE), 0);
    ASSERT_EQ(path_frompathname(folder, &settings, leaf), 0);
    ASSERT_EQ(dictionary_read("qorsimplepreferences.json", settings, &written), 0);
    object_free(written);
    std::string native;
    // stat needs a native path, while the library works with path ids, so the file is searched for
    // by name beneath HOME.
    for (const auto &e : std::filesystem::recursive_directory_iterator(std::getenv("HOME")))
        if (e.path().filename() == "qorsimplepreferences.json") native = e.path().string();
    ASSERT_FALSE(native.empty());
    struct stat st {};
    ASSERT_EQ(::stat(native.c_str(), &st), 0) << native;
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner and nothing
    // to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Repler, BoxBasics) {
    // Made directly, without the patcher that new_repler passes along, a box is refused with null.
    EXPECT_EQ(object_new_typed(S("box"), S("repler"), 0, nullptr), nullptr);
    symbol *name = nullptr;
    object_method(&x->box.b_ob, S("postname"), &name);
    ASSERT_TRUE(name);
    EXPECT_STREQ(name->name, ">");

    double margins[4] = {};
    long n = 4;
    object_attr_getdouble_array(textfield(x), S("textmargins"), n, margins);
    EXPECT_EQ(std::vector<double>(margins, margins + 4), (std::vector<double>{32, 35, 7, 12}));

    // Measures through the library, so the expected sizes below follow the fonts of the machine
    // instead of being fixed numbers.
    auto line_height = [](const char *family, double size) {
        t_jfont *f = jfont_create(family, 0, 0, size);
        t_jfont_metrics m{};
        jfont_extents(f, &m);
        jfont_destroy(f);
        return m.height;
    };
    object_method_parse(&x->box.b_ob, S("setfont"), "Arial 20", nullptr);
    EXPECT_EQ(object_attr_getfloat(x, S("fontsize")), 20);
    object_method_parse(&x->box.b_ob, S("setfont"), "\"\" 0", nullptr);  // keeps both
    EXPECT_EQ(object_attr_getfloat(x, S("fontsize")), 20);
    EXPECT_EQ(object_attr_getsym(x, S("fontname")), S("Arial"));
    // The new font reaches the text margins through the layout done here, so they are read again
    // only after it.
    object_method(&x->box.b_ob, S("resized"));
    double w = 0, h = 0;
    // The prompt is measured in Lato at 26 although the box is set to Arial 20: the left margin
    // follows the prompt's own font, at 2.75 times the width of ">".
    t_jfont *prompt = jfont_create("Lato", 0, 0, 26);
    jfont_text_measure(prompt, ">", &w, &h);
    jfont_destroy(prompt);
    object_attr_getdouble_array(textfield(x), S("textmargins"), n, margins);
    EXPECT_DOUBLE_EQ(margins[0], 2.75 * w);
    EXPECT_DOUBLE_EQ(margins[1], line_height("Lato", 20) + 20);
    double height = 0;
    object_method(&x->box.b_ob, S("getheight"), &height);
    // The same sum as the top margin just checked (Lato line plus 20), one line of Arial 20, and
    // 12, the fourth margin read at the start.
    EXPECT_DOUBLE_EQ(height, line_height("Lato", 20) + 10 + line_height("Arial", 20) + 10 + 12);
}

TEST_F(Repler, ShortcutsOfInitAndTheirOrder) {
    init(x);
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "+"}));
    send(x, "add foo");
    // Adding a word twice leaves one shortcut, and a new one goes in before "+", which stays last.
    send(x, "add foo");
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "foo", "+"}));
    // The built-in shortcuts are permanent: del passes over them without a change, while foo,
    // added by hand, can be removed.
    for (const char *word : {"_", "?", "qor", "+"}) send(x, (std::string("del ") + word).c_str());
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "foo", "+"}));
    send(x, "del foo");
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "+"}));

    // A target that comes later and answers permanent lands after "+".
    qorclass *perm = class_new("repltest_permanent", nullptr, nullptr, sizeof(object), nullptr, 0);
    // The target describes itself by writing through the pointers it is given: a description, and
    // 1 in the last one to be permanent. The two symbol pointers are left untouched.
    class_addmethod(perm, as_method(+[](object *, symbol *, symbol **, symbol **, const char **d, char *p) {
                        *d = "Later";
                        *p = 1;
                    }),
                    "getshortcutinfo", ARG_DIRECT, 0);
    class_register(S("nobox"), perm);
    auto *later = static_cast<object *>(object_alloc(perm));
    auto *global = static_cast<t_hashtab *>(S("##repler_globaltargets##")->binding);
    // Nothing is sent to the box between this and the check, so it has to follow the table by
    // itself; bar only reads the list.
    hashtab_store(global, S("later"), later);
    EXPECT_EQ(bar(x).back(), "later");
    EXPECT_EQ(*x->shortcuts->back()->description, "Later");
    hashtab_chuckkey(global, S("later"));
    EXPECT_EQ(bar(x).back(), "later") << "a permanent shortcut stays when its target leaves";
    object_free(later);
}

TEST_F(Repler, ClicksMoveTheHighlightedPrefix) {
    init(x);
    send(x, "add foo");
    send(x, "add bar");
    // Looks the place up at each click, because adding or removing a shortcut can move the others.
    // An unknown key gives a point outside the box, which hits no shortcut.
    auto centre = [&](const char *k) {
        for (t_shortcut *s : *x->shortcuts)
            if (std::string(s->key->name) == k) return t_pt{s->x + s->width / 2, s->y + s->height / 2};
        return t_pt{-100, -100};
    };
    // The method is fetched and cast to its real signature because the point is passed by value.
    auto click = [&](const char *k) {
        using mousefn = void (*)(object *, object *, t_pt, long);
        reinterpret_cast<mousefn>(zgetfn(&x->box.b_ob, S("mousedown")))(&x->box.b_ob, nullptr, centre(k), 0);
    };
    type(x, "1 2");
    // The highlighted word is a prefix of the text: foo is put before "1 2", bar then takes foo's
    // place, and a second click on bar removes it, which leaves "1 2" again.
    click("foo");
    EXPECT_EQ(text(x), "foo 1 2");
    EXPECT_EQ(hilited(x), "foo");
    click("bar");
    EXPECT_EQ(text(x), "bar 1 2");
    EXPECT_EQ(hilited(x), "bar");
    click("bar");
    EXPECT_EQ(text(x), "1 2");
    EXPECT_EQ(hilited(x), "");

    click("foo");
    type(x, "foo bar");
    // Removing the highlighted shortcut also takes its word off the front of the text, so "foo
    // bar" becomes "bar". The bar in the text is plain text here, so nothing is highlighted
    // afterwards.
    send(x, "del foo");
    EXPECT_EQ(text(x), "bar");
    EXPECT_EQ(hilited(x), "");

    // zap was no shortcut before: Shift-Return makes the first word of the line the highlighted
    // one and leaves the whole line in the field.
    enter(x, "zap 1 2", 2);  // Shift-Return
    EXPECT_EQ(hilited(x), "zap");
    EXPECT_EQ(text(x), "zap 1 2");
}

TEST_F(Repler, ShortcutStateRoundTripsAndIsBounded) {
    init(x);
    send(x, "add foo");
    send(x, "add bar");
    // Highlights bar, so that the saved state has a highlighted shortcut to bring back.
    enter(x, "bar 5", 2);
    t_dictionary *state = dictionary_new();
    object_method(&x->box.b_ob, S("appendtodictionary"), state);
    object_free(patcher);
    patcher = new_patcher();
    x = new_repler(patcher);
    init(x, state);
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "foo", "bar", "+"}));
    EXPECT_EQ(hilited(x), "bar");
    // Only the highlighted word returns, followed by a space ready for typing; the 5 was part of
    // the line and is not in the state.
    EXPECT_EQ(text(x), "bar ");
    object_free(state);

    // One more than the bound of 1000. The sum below adds up the saved flags, so the built-in
    // shortcuts, which init adds as well, do not count.
    std::vector<atom> many(1001);
    for (size_t i = 0; i < many.size(); ++i) atom_setsym(&many[i], S(("s" + std::to_string(i)).c_str()));
    state = dictionary_new();
    dictionary_appendatoms(state, S("shortcuts"), 1001, many.data());
    object_free(patcher);
    patcher = new_patcher();
    x = new_repler(patcher);
    init(x, state);
    object_free(state);
    long saved = 0;
    for (t_shortcut *s : *x->shortcuts) saved += s->saved;
    EXPECT_EQ(saved, 1000);
}

TEST_F(Repler, OwnWordsReachTheBoxThroughTheDispatcher) {
    init(x);
    // The dispatcher is found through the binding of a symbol. It receives the patcher, the box
    // and the line; a leading "_" sends the rest to the box itself, so "_ add foo" does what "add
    // foo" does when sent directly.
    auto *dispatcher = static_cast<object *>(S("##genericrepl##")->binding);
    const std::string posted = posts_of([&] {
        object_method(dispatcher, S("exec"), patcher, x, "_ help", nullptr, nullptr, nullptr);
        object_method(dispatcher, S("exec"), patcher, x, "_ add foo", nullptr, nullptr, nullptr);
    });
    EXPECT_NE(posted.find("commands are: add <button> or del <button>"), std::string::npos) << posted;
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "foo", "+"}));

    // The controllee is "<p>": a line "<p> < w" reads w back into it.
    object *target = nullptr;
    object_attr_setobj(x, S("controllee"), patcher);
    object_method(&x->box.b_ob, S("target"), S("<p>"), &target);
    EXPECT_EQ(target, patcher);
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "foo", "<p>", "+"}));
    object_attr_setobj(x, S("controllee"), nullptr);
    object_method(&x->box.b_ob, S("target"), S("<p>"), &target);
    // target still held the patcher from the call before, so null here shows that the box writes
    // its answer even when it finds nothing.
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "foo", "+"}));

    // A controllee that goes first is forgotten with its "<p>".
    object *other = new_patcher();
    object_attr_setobj(x, S("controllee"), other);
    EXPECT_EQ(x->controllee, other);
    object_free(other);
    EXPECT_EQ(x->controllee, nullptr);
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "foo", "+"}));
}

TEST_F(Repler, PatcherTargetsComeAndGo) {
    init(x);
    object *other = new_patcher();
    object_attr_setobj(x, S("controllee"), other);
    object *table = nullptr;
    ASSERT_EQ(object_obex_lookup(other, S("##patcher_repltab##"), &table), 0);
    auto *t = reinterpret_cast<t_hashtab *>(table);
    // The box itself serves as the target, which saves making another class that answers
    // getshortcutinfo.
    hashtab_store(t, S("synth"), &x->box.b_ob);  // answers getshortcutinfo: a shortcut is offered
    object *found = nullptr;
    // The part before the dot is the name looked up, so "synth.voice" finds the entry stored as
    // synth.
    object_method(&x->box.b_ob, S("target"), S("synth.voice"), &found);
    EXPECT_EQ(found, &x->box.b_ob);
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "<p>", "synth", "+"}));
    hashtab_chuckkey(t, S("synth"));
    object_method(&x->box.b_ob, S("target"), S("synth"), &found);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(bar(x), (std::vector<std::string>{"_", "man", "?", "qor", "<p>", "+"}));
    object_free(other);
    EXPECT_EQ(x->controllee, nullptr);
}

// Reference pages that know one class.
class reference_pages : public qor::test::quiet_qorcore_interface {
public:
    // Owns the whole page: the nested dictionaries are handed over to it, so the destructor frees
    // this one alone.
    t_dictionary *info = nullptr;
    reference_pages() {
        info = dictionary_new();
        dictionary_appendstring(info, S("digest"), "Output a bang regularly");
        t_dictionary *methods = dictionary_new();
        t_dictionary *bang = dictionary_new();
        dictionary_appendstring(bang, S("digest"), "Start the metronome");
        dictionary_appenddictionary(methods, S("bang"), reinterpret_cast<object *>(bang));
        dictionary_appenddictionary(info, S("methods"), reinterpret_cast<object *>(methods));
        t_dictionary *attributes = dictionary_new();
        t_dictionary *interval = dictionary_new();
        // The attribute has its text under "description", the methods under "digest"; the expected
        // answers need both keys to be read.
        dictionary_appendstring(interval, S("description"), "Time between bangs");
        dictionary_appenddictionary(attributes, S("interval"), reinterpret_cast<object *>(interval));
        dictionary_appenddictionary(info, S("attributes"), reinterpret_cast<object *>(attributes));
    }
    ~reference_pages() override { object_free(info); }
    // Lends the same dictionary on each call and keeps ownership. Null for other names is what
    // leads to the "no documentation" answer.
    t_dictionary *object_refpage_get_class_info_fromclassname(symbol *name) override {
        return name == gensym("metro") ? info : nullptr;
    }
};

TEST_F(Repler, DocumentationQuestions) {
    init(x);
    auto *dispatcher = static_cast<object *>(S("##genericrepl##")->binding);
    auto ask = [&](const char *line) {
        return posts_of([&] { object_method(dispatcher, S("exec"), patcher, x, line, nullptr, nullptr, nullptr); });
    };
    // Declared before the scope that installs it, so the scope is destroyed first and the table no
    // longer refers to the pages when they go.
    reference_pages pages;
    qor::test::core_table_scope scope(&pages);
    struct row {
        const char *line;
        const char *posted;
    } rows[] = {
        {"? metro", "metro: Output a bang regularly\n"},
        {"man metro", "metro: Output a bang regularly\n"},
        {"? whatis metro bang", "metro - bang (method): Start the metronome\n"},
        {"? metro interval nothing", "metro - interval (attribute): Time between bangs\n"},
        {"_ doc what is metro", "metro: Output a bang regularly\n"},
        {"_ doc whatis metro bang", "metro - bang (method): Start the metronome\n"},
        {"_ doc metro", "metro: Output a bang regularly\n"},
        {"? gizmo", "no documentation available for gizmo\n"},
        {"?", ""},
        {"_ doc how is metro", ""},
    };
    // Compares the complete output, so an extra post fails too. A leading "whatis" or "what is" is
    // skipped, the next word picks the class and the one after it a method or attribute; "nothing"
    // in the fourth row is ignored. An unknown class gets an answer, but a bare "?" and "how is"
    // post nothing.
    for (const row &r : rows) EXPECT_EQ(ask(r.line), r.posted) << r.line;
}

}  // namespace
