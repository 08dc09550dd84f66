// The receiver's lists: single-key commands and their instructions, the
// recent lists (always empty) and opening a file by its kind, and the
// computed menus it fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "patcher_standins.h"
#include "probe_objects.h"
#include "qor/qor_app.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace qor::test;

namespace {

// Equal strings give the same symbol, so the tests compare symbols by pointer and never by text.
symbol *Y(const char *s) { return gensym(s); }

// Packs four characters with the first in the highest byte: "TEXT" becomes 0x54455854. The casts
// to unsigned char keep a character above 127 from sign-extending over its neighbours.
t_fourcc code(const char *c) {
    return (t_fourcc(static_cast<unsigned char>(c[0])) << 24) | (static_cast<unsigned char>(c[1]) << 16) |
           (static_cast<unsigned char>(c[2]) << 8) | static_cast<unsigned char>(c[3]);
}

// Looked up anew on every call through the binding of "qor", so the receiver must be bound before
// a test sends anything.
object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

// Sends the receiver a message of words; a word of digits is a number.
atom send(const char *selector, std::vector<std::string> words) {
    std::vector<atom> av(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        char *end = nullptr;
        const long n = std::strtol(words[i].c_str(), &end, 10);
        // The whole word has to parse: strtol leaves end on the first character it did not use, so
        // "255" becomes a number and "one.qorpat" a symbol. The test for an empty word is needed
        // because strtol also stops on the terminator there, which would turn "" into 0.
        if (!words[i].empty() && *end == 0)
            atom_setlong(&av[i], n);
        else
            atom_setsym(&av[i], Y(words[i].c_str()));
    }
    // The reply starts as a number no test expects. A method that writes no reply therefore yields
    // neither a symbol nor an object, and the helpers below can tell that apart from a real
    // answer.
    atom rv;
    atom_setlong(&rv, -12345);
    object_method_typed(receiver(), Y(selector), static_cast<long>(av.size()), av.data(), &rv);
    return rv;
}

// The reply for a defined key is an object atom that carries the address of the entry's atoms,
// which callers index directly and do not free. A reply of another type, such as the symbol sent
// for an unknown key, becomes null.
atom *lookup(const char *context, const char *key) {
    atom rv = send("lookupcommand", {context, key});
    return atom_gettype(&rv) == ATOM_OBJ ? reinterpret_cast<atom *>(atom_getobj(&rv)) : nullptr;
}

// The fallback text keeps a reply of the wrong type distinct from "", which is the answer for a
// key without instructions.
std::string instructions(const char *context, const char *key) {
    atom rv = send("lookupcommandinstructions", {context, key});
    return atom_gettype(&rv) == ATOM_SYM ? atom_getsym(&rv)->name : "<not a symbol>";
}

// The keys and instructions listed for a context in a class name space.
std::vector<std::string> listed(const char *space, const char *context) {
    // Starts at -1 so that a call which returns 0 but leaves the count unwritten fails the
    // comparison below.
    long count = -1;
    symbol **keys = nullptr, **texts = nullptr;
    const long n = interface_getkeycommands(Y(space), Y(context), &count, &keys, &texts);
    EXPECT_EQ(n, count);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i) out.push_back(std::string(keys[i]->name) + " - " + texts[i]->name);
    // With nothing listed no arrays are made, so there is nothing to free. Otherwise the caller
    // frees both arrays, but not the symbols they point to.
    if (n) {
        sysmem_freeptr(keys);
        sysmem_freeptr(texts);
    }
    return out;
}

// The static initialiser runs once, so the class is registered a single time however many tests
// ask for it. It lives in a name space other than "box", which is what lets the listing tests see
// the filter at work.
qorclass *spaced_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_kc_known", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("test_kc_space"), k);
        return k;
    }();
    return c;
}

// What the stand-ins of later layers were asked, as "service detail".
std::vector<std::string> &standins_heard() {
    static std::vector<std::string> heard;
    return heard;
}
// Reached through a void pointer in a symbol's binding, so the parameter list here must be kept in
// step with the caller by hand.
void record_standin(const char *service, const char *detail) {
    standins_heard().push_back(std::string(service) + " " + detail);
}

class standin_scope {
public:
    standin_scope() : previous_(Y("##qor_standin##")->binding) {
        // The list is shared by the whole process, so it is emptied here to keep an earlier
        // scope's records out of this one.
        standins_heard().clear();
        Y("##qor_standin##")->binding = reinterpret_cast<void *>(record_standin);
    }
    ~standin_scope() { Y("##qor_standin##")->binding = previous_; }

private:
    void *previous_;
};

// A probe bound to a name that logs the selectors it gets.
struct probe {
    // Must stay the first member, because a pointer to the probe is used as an object pointer and
    // the other way round.
    object ob;
};
// Nothing empties this list, so a test that expects it empty relies on no probe having been sent a
// message earlier in the process.
std::vector<std::string> &probe_heard() {
    static std::vector<std::string> heard;
    return heard;
}
// Bound to "anything", it receives selectors for which the class has no method of its own. The
// arguments are dropped and the selector alone is kept.
void probe_anything(probe *, symbol *s, long, atom *) { probe_heard().push_back(s->name); }
object *make_probe(const char *name) {
    static qorclass *c = [] {
        qorclass *k = class_new("test_rl_probe", nullptr, nullptr, sizeof(probe), nullptr, 0);
        class_addmethod(k, as_method(probe_anything), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<object *>(object_alloc(c));
    // The binding makes the name a target for messages and for lines of a preference file. The
    // caller clears it before freeing the object.
    Y(name)->binding = x;
    return x;
}

// Makes a command whose menu items come from the receiver's answer to enummsg; message is what a
// chosen item sends.
t_jcommand *listing_command(const char *message, const char *enummsg) {
    return jcommand_new(Y(message), Y(message), Y("qor"), Y("qor"), Y(enummsg), nullptr, nullptr, nullptr, 0, 0,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

// The menu refers to its command by name alone, as its single argument, so the tests make the
// command before the menu.
t_jmenu *menu_of(const char *id, const char *command) {
    atom a;
    atom_setsym(&a, Y(command));
    return jmenu_new(Y(id), Y(id), Y(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 1, &a);
}

}  // namespace

// --- Key commands --------------------------------------------------------------------------

TEST(KeyCommands, DefinitionsEntriesAndInstructions) {
    // A key and a context without an action leave no entry behind.
    send("definecommand", {"q", "test_kc_ctx"});
    EXPECT_EQ(lookup("test_kc_ctx", "q"), nullptr);
    // Asks again without the helper, which folds every reply that is not an object into null. The
    // real answer for an unknown key is the empty symbol, and a request that lacks the key gets
    // the same.
    atom rv = send("lookupcommand", {"test_kc_ctx", "q"});
    ASSERT_EQ(atom_gettype(&rv), ATOM_SYM);
    EXPECT_EQ(atom_getsym(&rv), Y(""));
    rv = send("lookupcommand", {"test_kc_ctx"});
    EXPECT_EQ(atom_getsym(&rv), Y(""));

    send("definecommand", {"z", "test_kc_ctx", "zoomkey"});
    // An entry is a row of atoms: the first is a number for the sort of action, 0 for zoomkey here
    // and 2 for insertobj below, and the third is the action's name.
    atom *zoom = lookup("test_kc_ctx", "z");
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(atom_getlong(zoom), 0);
    EXPECT_EQ(atom_getlong(zoom + 1), 0);
    EXPECT_EQ(atom_getsym(zoom + 2), Y("zoomkey"));

    send("definecommand", {"n", "test_kc_ctx", "insertobj", "test_kc_newobj", "7"});
    // The words after the action start at the fourth atom, so "insertobj test_kc_newobj 7" has the
    // class name at index 3 and 7, still a number, at index 4.
    atom *insert = lookup("test_kc_ctx", "n");
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(atom_getlong(insert), 2);
    EXPECT_EQ(atom_getsym(insert + 3), Y("test_kc_newobj"));
    EXPECT_EQ(atom_getlong(insert + 4), 7);
    // The reverse search goes from a class name to its key. For a class no key inserts it gives
    // null, not the empty symbol that lookupcommand answers.
    EXPECT_EQ(interface_lookupinsertobj(Y("test_kc_newobj")), Y("n"));
    EXPECT_EQ(interface_lookupinsertobj(Y("test_kc_unknown")), nullptr);

    // Instructions attach to existing entries only; a new definition drops them.
    send("definecommandinstructions", {"test_kc_ctx", "n", "new", "object"});
    send("definecommandinstructions", {"test_kc_ctx", "x", "nothing here"});
    send("definecommandinstructions", {"test_kc_ctx", "z"});
    // The two words were joined with a space. The "x" below was never defined, so its instructions
    // were dropped, and "z" was given no words.
    EXPECT_EQ(instructions("test_kc_ctx", "n"), "new object");
    EXPECT_EQ(instructions("test_kc_ctx", "x"), "");
    EXPECT_EQ(instructions("test_kc_ctx", "z"), "");
    send("definecommand", {"n", "test_kc_ctx", "insertobj", "test_kc_other"});
    // A new definition makes a new entry, so the old pointer is compared here but no longer read
    // through.
    EXPECT_NE(lookup("test_kc_ctx", "n"), insert);
    EXPECT_EQ(atom_getsym(lookup("test_kc_ctx", "n") + 3), Y("test_kc_other"));
    EXPECT_EQ(instructions("test_kc_ctx", "n"), "");
    // A digit key arrives as a number and is found as one.
    send("definecommand", {"1", "test_kc_ctx", "nothing"});
    EXPECT_NE(lookup("test_kc_ctx", "1"), nullptr);
}

// The keys the program ships insert boxes of the classes it has: "n" an
// object box; "m" would insert a message box, a class not made here, and is
// not defined (it made a box that named no object).
TEST(KeyCommands, TheShippedKeysInsertOnlyClassesThatExist) {
    atom *n = lookup("patcher", "n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(atom_getsym(n + 3), Y("newobj"));
    // Checked only while the class is absent, so the test still holds once a message box class is
    // made.
    if (!class_getifloaded(Y("box"), Y("message"), nullptr)) EXPECT_EQ(lookup("patcher", "m"), nullptr);
    EXPECT_NE(lookup("patcher", "k"), nullptr) << "keys that insert nothing stay";
}

TEST(KeyCommands, ListedInCaseInsensitiveOrderAndFilteredByClassNameSpace) {
    // Registers the class first; without it the key "b" would name an unknown class and drop out
    // of the filtered list.
    spaced_class();
    EXPECT_EQ(listed("box", "test_kl_none"), std::vector<std::string>{});
    send("definecommand", {"b", "test_kl", "insertobj", "test_kc_known"});
    send("definecommand", {"A", "test_kl", "zoomkey"});
    send("definecommand", {"c", "test_kl", "keycommandmenu"});
    send("definecommand", {"D", "test_kl", "insertobj", "test_kc_unregistered"});
    send("definecommand", {"e", "test_kl", "nothing"});
    send("definecommandinstructions", {"test_kl", "b", "known box"});
    // Plain byte order would give A, D, b, c, e. The "box" name space is not filtered, so "D" is
    // listed although its class is registered nowhere, and so is "e", which does nothing.
    EXPECT_EQ(listed("box", "test_kl"),
              (std::vector<std::string>{"A - ", "b - known box", "c - ", "D - ", "e - "}));
    // In another name space an insertobj key is listed if its class is registered there, which
    // keeps "b" and drops "D". The zoomkey and keycommandmenu actions pass without a class, while
    // "nothing" does not.
    EXPECT_EQ(listed("test_kc_space", "test_kl"), (std::vector<std::string>{"A - ", "b - known box", "c - "}));
    EXPECT_EQ(interface_keycommand_enabled(lookup("test_kl", "D"), Y("test_kc_space")), 0);
    EXPECT_EQ(interface_keycommand_enabled(lookup("test_kl", "D"), Y("box")), 1);
    EXPECT_EQ(interface_keycommand_enabled(lookup("test_kl", "e"), Y("test_kc_space")), 0);
    // Without anything enabled, no arrays are made.
    send("definecommand", {"x", "test_kl_only", "nothing"});
    long count = -1;
    // The address of count serves as a marker that is never read through. Finding it unchanged
    // afterwards shows that the call wrote no array pointer, not even null.
    symbol **keys = reinterpret_cast<symbol **>(&count), **texts = keys;
    EXPECT_EQ(interface_getkeycommands(Y("test_kc_space"), Y("test_kl_only"), &count, &keys, &texts), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(keys, reinterpret_cast<symbol **>(&count));
}

// --- Recent items --------------------------------------------------------------------------

TEST(RecentItems, StayEmptyRunOnlyTheirOwnPreferenceLinesAndOpenFilesByKind) {
    // The preference file is read on the first enumeration; only the
    // receiver's recent lines may run from it.
    const std::string settings = std::string(std::getenv("XDG_DATA_HOME")) + "/Hollowmere/" + fs::read_symlink("/proc/self/exe").filename().string() +
                                 "/Settings";
    fs::create_directories(settings);
    object *p = make_probe("##recent_probe##");
    // Has to be written before any recent list is enumerated, since the file is read just once.
    // The stream is a temporary, so it is closed and its text is on disk when the statement ends.
    std::ofstream(settings + "/recentitems.txt", std::ios::trunc)
        << "qor recentfile TEXT /tmp/one.qorpat 0;\n##recent_probe## hello;\nqor recentproject mPrj /tmp/two;\n";
    console heard;
    core_table_scope scope{&heard};
    // Stays 1 until the file has been read. Making the menu further down causes the first
    // enumeration, after which the same call gives 0, so this check depends on no earlier listing
    // in the process.
    EXPECT_EQ(recent_initializing(), 1);
    qorpatcher_recent_add("played.qorpat", 0, 0, 0);
    t_jcommand *c = listing_command("openrecent", "listrecent");
    t_jmenu *m = menu_of("test_recent_menu", "openrecent");
    EXPECT_EQ(recent_initializing(), 0);
    EXPECT_EQ(jmenu_getitemcount(m), 0);
    EXPECT_TRUE(probe_heard().empty());
    EXPECT_TRUE(heard.heard("recentitems.txt: refused the line \"##recent_probe## hello\""));
    // The two lines for the receiver pass without a refusal, yet they add no item to the list.
    EXPECT_FALSE(heard.heard("qor recentfile"));
    jmenu_invalidate(m, nullptr);
    EXPECT_EQ(jmenu_getitemcount(m), 0);

    // Nothing is sent for an empty list, and no array is made.
    send("sendrecentlist", {"##recent_probe##"});
    send("sendrecentprojectlist", {"##recent_probe##"});
    // This name has no binding, so the message has no target to reach.
    send("sendrecentlist", {"##recent_nobody##"});
    EXPECT_TRUE(probe_heard().empty());
    for (const char *message : {"openrecent", "listrecentprojects", "not_a_recent_list"}) {
        long count = -1;
        atom *atoms = nullptr;
        // An unknown message is answered just like an empty list: a count of 0 and a null array.
        EXPECT_EQ(recent_getlist(Y(message), &count, &atoms), 0) << message;
        EXPECT_EQ(count, 0) << message;
        EXPECT_EQ(atoms, nullptr) << message;
    }
    // With no recent items there is nothing for either message to open; both simply have to
    // return.
    send("openrecent", {"x", "5", "0"});
    send("recentbyname", {"one.qorpat"});

    standin_scope standins;
    // The type decides first. With type 0 the lesson suffix is not enough and nothing opens, while
    // "TEXT" with that suffix opens a lesson. "mLsn" does so whatever the suffix, and "mPrj" goes
    // to the project loader.
    recent_openfile("nothing.qorlesson", 0, 0);
    recent_openfile("tour.qorlesson", 0, code("TEXT"));
    recent_openfile("plain.mlsn", 0, code("mLsn"));
    recent_openfile("project", 0, code("mPrj"));
    EXPECT_EQ(standins_heard(), (std::vector<std::string>{"lesson_open tour.qorlesson", "lesson_open plain.mlsn",
                                                          "project_load project"}));
    jmenu_free(m);
    jcommand_free(c);
    // Cleared before the probe is freed, so the name never points at a dead object.
    Y("##recent_probe##")->binding = nullptr;
    freeobject(p);
}

// --- Computed menus ----------------------------------------------------------------------

TEST(MenuEnumerations, ColoursFontsAndThePreferenceEditorCommand) {
    listing_command("test_en_colors", "listcolors");
    t_jmenu *colours = menu_of("test_en_colours", "test_en_colors");
    EXPECT_EQ(jmenu_getitemcount(colours), 17);
    listing_command("test_en_fonts", "listfonts");
    t_jmenu *fonts = menu_of("test_en_fontmenu", "test_en_fonts");
    EXPECT_EQ(jmenu_getitemcount(fonts), 0);

    console heard;
    core_table_scope scope{&heard};
    // No such editor is listed, so the console line is what gets checked. It prints the id in
    // hexadecimal: 255 appears as ff.
    send("editor", {"Some Editor", "255", "0"});
    EXPECT_TRUE(heard.heard("prefeditors_fromcmd cmd ff"));
    jmenu_free(colours);
    jmenu_free(fonts);
}

// The colour set files: the program's interface folder, then those the user
// saved in the Settings folder (a suffix is taken off only when the format is
// registered); no other files.
TEST(MenuEnumerations, ColourSetFilesComeFromTheInterfacesAndTheUsersFolder) {
    const std::string settings = std::string(std::getenv("XDG_DATA_HOME")) + "/Hollowmere/" +
                                 fs::read_symlink("/proc/self/exe").filename().string() + "/Settings";
    // XDG_DATA_HOME must be set, as the path is built straight from it. The folder part named
    // after the running program keeps the files of different test programs apart.
    fs::create_directories(settings + "/customized-interfaces");
    for (const char *file : {"mine.qorcolors", "notes.txt"})
        std::ofstream(settings + "/customized-interfaces/" + file, std::ios::trunc) << "{}";
    listing_command("loadcolorfile", "listcolorfiles");
    t_jmenu *m = menu_of("test_colorfiles", "loadcolorfile");
    std::vector<std::string> entries;
    // Platform menu items count from 1, whereas jmenu_getitem counts from 0.
    for (long i = 1; i <= jm_itemcount(m->platform); ++i) {
        char text[512] = "";
        jm_gettext(m->platform, i, text);
        entries.emplace_back(text);
    }
    // The colour format is not registered in this test, so the entry keeps its suffix.
    EXPECT_EQ(entries, (std::vector<std::string>{"mine.qorcolors"})) << "the program's folder holds no colour sets";
    jmenu_free(m);
}

// --- Folder menus ------------------------------------------------------------------------

namespace {

// The menu as "text" entries, a submenu as "text/" followed by its own
// entries as "text/entry".
void walk_shown(t_jm *m, const std::string &prefix, std::vector<std::string> &out) {
    // A null menu ends the loop at once. A submenu contributes its own line before its entries: a
    // folder "group" that holds "two" gives "group/" and then "group/two".
    for (long i = 1; m && i <= jm_itemcount(m); ++i) {
        char text[512] = "";
        jm_gettext(m, i, text);
        if (t_jm *sub = jm_getsubmenu(m, i)) {
            out.push_back(prefix + text + "/");
            walk_shown(sub, prefix + text + "/", out);
        } else {
            out.push_back(prefix + text);
        }
    }
}
// Reads the platform menu, so the tests compare what a user would see and not the item records
// behind it.
std::vector<std::string> shown(t_jmenu *m) {
    std::vector<std::string> out;
    walk_shown(m->platform, "", out);
    return out;
}

// Packages for the menus: a folder each under the test's folder, and the
// package table bound for the length of the test.
class FolderMenus : public folder_test {
protected:
    // An empty table takes the place of the bound one, so packages from outside the test cannot
    // add to its menus.
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_standins();
        previous_ = Y("##qor_packages##")->binding;
        table_ = dictionary_new();
        Y("##qor_packages##")->binding = table_;
    }
    void TearDown() override {
        // The old table is bound again before the test's own is freed. Freeing the table also
        // frees the records that package() put into it, and menus go before the commands that fill
        // them.
        Y("##qor_packages##")->binding = previous_;
        object_free(table_);
        for (t_jmenu *m : menus_) jmenu_free(m);
        for (t_jcommand *c : commands_) jcommand_free(c);
        // The patchers a test opened and freed leave their views, which the
        // window layer would close.
        close_orphan_views();
    }
    // Writes the file and the folders above it.
    void put(const std::string &name, const std::string &bytes = "{}") {
        fs::create_directories(fs::path(path(name)).parent_path());
        write(name, bytes);
    }
    // Returns the path id of a folder and creates it if needed. Calling it for a folder that
    // exists changes nothing, so it also serves to look up an id.
    t_path folder(const std::string &name) {
        fs::create_directories(path(name));
        char leaf[QOR_PATH_CHARS];
        t_path id = 0;
        EXPECT_EQ(path_frompathname(path(name).c_str(), &id, leaf), 0);
        return id;
    }
    // A package record; extra holds further keys.
    t_dictionary *package(const char *name, long enable = 1) {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, Y("name"), Y(name));
        dictionary_appendlong(d, Y("vol"), folder(name));
        dictionary_appendlong(d, Y("enable"), enable);
        // From here the table owns the record. Tests may still add keys through the returned
        // pointer but must not free it. The order of these calls is the package order the menus
        // are checked against.
        dictionary_appenddictionary(table_, Y(name), reinterpret_cast<object *>(d));
        return d;
    }
    // The counter keeps menu ids apart when a test lists the same message twice, as in
    // "fm_template_1" and "fm_template_2". The command of the newest menu is always
    // commands_.back().
    t_jmenu *listed_menu(const char *message, const char *enummsg) {
        const std::string id = std::string("fm_") + message + "_" + std::to_string(++made_);
        commands_.push_back(listing_command(message, enummsg));
        menus_.push_back(menu_of(id.c_str(), message));
        return menus_.back();
    }
    // The index counts from 0. The id is what a chosen item sends back as the second word of its
    // message.
    t_atom_long id_of(t_jmenu *m, long index) { return jmenu_getitem(m, index)->id; }

    t_dictionary *table_ = nullptr;
    void *previous_ = nullptr;
    std::vector<t_jmenu *> menus_;
    std::vector<t_jcommand *> commands_;
    int made_ = 0;
};

// The top patchers that are open, oldest first.
std::vector<object *> open_patchers() {
    // The callback is a plain function pointer and cannot capture, so the list travels through the
    // void pointer. Returning 0 lets the walk go on to the next patcher.
    std::vector<object *> out;
    patcher_eachdo(
        [](object *p, void *list) -> long {
            static_cast<std::vector<object *> *>(list)->push_back(p);
            return 0;
        },
        &out);
    return out;
}

}  // namespace

TEST_F(FolderMenus, TemplatesComeInPackageOrderFromEnabledPackagesWithTheFolder) {
    put("Alpha/templates/one.qorpat");
    put("Alpha/templates/group/two.qorpat");
    package("Alpha");
    put("Beta/templates/off.qorpat");
    package("Beta", 0);
    package("Gamma");  // no templates folder
    put("Delta/templates/three.qorpat");
    package("Delta");
    t_jmenu *m = listed_menu("template", "listtemplates");
    // Items stand directly in the menu with no package name above them, and a folder inside
    // templates becomes a submenu.
    EXPECT_EQ(shown(m), (std::vector<std::string>{"group/", "group/two", "one", "three"}));
    t_jcommand *c = commands_.back();
    EXPECT_EQ(jcommand_iswatchingpath(c, folder("Alpha/templates")), 1);
    EXPECT_EQ(jcommand_iswatchingpath(c, folder("Delta/templates")), 1);
    // A disabled package is not watched either, so changes in its folder do not touch this menu.
    EXPECT_EQ(jcommand_iswatchingpath(c, folder("Beta/templates")), 0);
    // Listing again neither doubles the items nor the watchers.
    jmenu_invalidate(m, nullptr);
    EXPECT_EQ(shown(m), (std::vector<std::string>{"group/", "group/two", "one", "three"}));

    // In safe mode there are no package folders.
    qor_safemode_set(1);
    t_jmenu *safe = listed_menu("template", "listtemplates");
    // The menu is listed while it is being made, so safe mode can end before the count is checked,
    // and a failed check cannot leave it on.
    qor_safemode_set(0);
    EXPECT_EQ(jmenu_getitemcount(safe), 0);
}

TEST_F(FolderMenus, ExamplesLeaveOutLibFoldersAndOtherFilesAndOpenVisibly) {
    const std::string examples = std::string(std::getenv("XDG_DATA_HOME")) + "/Hollowmere/" +
                                 fs::read_symlink("/proc/self/exe").filename().string() + "/Examples";
    fs::create_directories(examples + "/lib");
    fs::create_directories(examples + "/synths");
    const std::string patcher = R"({"patcher": {"boxes": []}})";
    std::ofstream(examples + "/first.qorpat") << patcher;
    std::ofstream(examples + "/readme.txt") << "not listed";
    std::ofstream(examples + "/lib/helper.qorpat") << patcher;
    std::ofstream(examples + "/synths/fm.qorpat") << patcher;
    t_jmenu *m = listed_menu("example", "listexamples");
    EXPECT_EQ(shown(m), (std::vector<std::string>{"first", "synths/", "synths/fm"}));

    // The chosen example is loaded and shown.
    const size_t before = open_patchers().size();
    // Counts are compared with the number open before, since patchers may be left from elsewhere.
    // The list is oldest first, so the new one is at the back.
    send("example", {"first", std::to_string(id_of(m, 0)), "0"});
    std::vector<object *> now = open_patchers();
    ASSERT_EQ(now.size(), before + 1);
    object *opened = now.back();
    object *view = jpatcher_get_firstview(opened);
    ASSERT_NE(view, nullptr) << "shown in a view of its own";
    EXPECT_EQ(object_attr_getlong(view, Y("listwindow")), 1) << "an example is a window like any other";
    // An id that is no longer in the table opens nothing.
    send("example", {"gone", "999999", "0"});
    EXPECT_EQ(open_patchers().size(), before + 1);
    object_free(opened);
}

TEST_F(FolderMenus, ExtrasOpenOnceAndStayOutOfTheWindowMenu) {
    const std::string patcher = R"({"patcher": {"boxes": []}})";
    put("Tools/extras/Meter.qorpat", patcher);
    put("Tools/extras/notes.txt", "not listed");
    package("Tools");
    put("Docs/extras/Tour.qorpat", patcher);
    package("Docs");
    t_jmenu *m = listed_menu("extrapackage", "listextras_packages");
    EXPECT_EQ(shown(m), (std::vector<std::string>{"Meter", "Tour"}));

    const size_t before = open_patchers().size();
    send("extrapackage", {"Meter", std::to_string(id_of(m, 0)), "0"});
    std::vector<object *> now = open_patchers();
    ASSERT_EQ(now.size(), before + 1);
    object *view = jpatcher_get_firstview(now.back());
    ASSERT_NE(view, nullptr);
    // The opposite of an example, whose view has 1 here: this value is what keeps an extra out of
    // the window menu.
    EXPECT_EQ(object_attr_getlong(view, Y("listwindow")), 0);
    // Chosen again, or by its file name, the open one is shown again.
    send("extrapackage", {"Meter", std::to_string(id_of(m, 0)), "0"});
    send("extrabyname", {"Meter.qorpat"});
    EXPECT_EQ(open_patchers().size(), before + 1);
    send("extrabyname", {"Tour.qorpat"});
    EXPECT_EQ(open_patchers().size(), before + 2);
    // There is no increment because freeing a patcher takes it out of the list and the next one
    // moves to the same index. With two opened above before, the size falls from before + 2 to
    // before and the loop ends.
    for (size_t i = before; i < open_patchers().size();) object_free(open_patchers()[i]);
}

// The four snippet kinds over one folder: a snippet goes by its type, a file
// of the kind itself is listed under the kind, and a snippet without a type,
// or one that cannot be read, is an ordinary box snippet.
TEST_F(FolderMenus, SnippetsAreSortedIntoTheirKindsAndWaitForTheEndOfStartUp) {
    // The type is spliced between two raw strings, so snippet("velk") gives {"patcher":
    // {"snippetinfo": {"type": "velk"}, "boxes": []}}.
    const auto snippet = [](const char *type) {
        return std::string(R"({"patcher": {"snippetinfo": {"type": ")") + type + R"("}, "boxes": []}})";
    };
    put("Kit/snippets/plain.qorsnip", R"({"patcher": {"boxes": []}})");
    put("Kit/snippets/broken.qorsnip", "{ not json");
    put("Kit/snippets/patch.qorpat", R"({"patcher": {"boxes": []}})");
    put("Kit/snippets/tone.qorsnip", snippet("treskaudio"));
    put("Kit/snippets/shade.qorsnip", snippet("treskbrizel"));
    put("Kit/snippets/web.qorsnip", snippet("velk"));
    put("Kit/snippets/page.velkpat", "{}");
    put("Kit/snippets/notes.txt", "not a snippet");
    package("Kit");
    struct kind_case {
        const char *kind;
        std::vector<std::string> items;
    };
    // The kind is the tail of both message names. It differs from the type written in the file:
    // "treskaudio" is listed under "dsp.tresk" and "treskbrizel" under "brz.tresk".
    const kind_case kCases[] = {
        {"box", {"broken.qorsnip", "patch.qorpat", "plain.qorsnip"}},
        {"dsp.tresk", {"tone.qorsnip"}},
        {"brz.tresk", {"shade.qorsnip"}},
        {"velk", {"page.velkpat", "web.qorsnip"}},
    };
    console heard;
    core_table_scope scope{&heard};
    for (const kind_case &k : kCases) {
        const std::string command = std::string("pastefrom_") + k.kind;
        const std::string enummsg = std::string("listclippings_") + k.kind;
        // During start-up nothing is listed.
        eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);
        t_jmenu *early = listed_menu(command.c_str(), enummsg.c_str());
        eventcontext_end();
        EXPECT_EQ(jmenu_getitemcount(early), 0) << k.kind;

        t_jmenu *m = listed_menu(command.c_str(), enummsg.c_str());
        std::vector<std::string> expected{"Kit/"};
        for (const std::string &item : k.items) expected.push_back("Kit/" + item);
        std::vector<std::string> got = shown(m);
        // The order within the group is not part of the test, so the entries are sorted while
        // "Kit/" stays in front. An empty result is sorted from its beginning, since stepping one
        // past it would be out of range.
        std::sort(got.begin() + (got.empty() ? 0 : 1), got.end());
        EXPECT_EQ(got, expected) << k.kind;
        // Listed again, the group keeps one copy of each.
        jmenu_invalidate(m, nullptr);
        jmenu_enumerate(m, commands_.back());
        got = shown(m);
        std::sort(got.begin() + (got.empty() ? 0 : 1), got.end());
        EXPECT_EQ(got, expected) << k.kind << " again";
        // The group is a menu of its own, registered under a name made of the package, the kind
        // and the folder's id. TearDown knows just the outer menus, so the group is freed here.
        jmenu_free(jmenu_lookup(Y(("enumeratepath_Kit_" + std::string(k.kind) + "_" +
                                   std::to_string(static_cast<int>(folder("Kit")))).c_str())));
    }
}

TEST_F(FolderMenus, TutorialsComeFromDocumentationPackagesAndOpenTheirHomePatcher) {
    t_dictionary *docs = package("Guide");
    t_dictionary *extra = dictionary_new();
    dictionary_appendlong(extra, Y("isDocumentation"), 1);
    dictionary_appenddictionary(docs, Y("package_extra"), reinterpret_cast<object *>(extra));
    dictionary_appendsym(docs, Y("homepatcher"), Y("guide_home_fm.qorpat"));
    t_dictionary *nohome = package("Manual");
    t_dictionary *extra2 = dictionary_new();
    dictionary_appendlong(extra2, Y("isDocumentation"), 1);
    dictionary_appenddictionary(nohome, Y("package_extra"), reinterpret_cast<object *>(extra2));
    t_dictionary *tool = package("Tool");
    // A home patcher alone does not make a tutorial: this package lacks the documentation mark.
    // "Manual" has the mark but no home patcher, so "Guide" is the one left to list.
    dictionary_appendsym(tool, Y("homepatcher"), Y("tool_home.qorpat"));
    put("Guide/guide_home_fm.qorpat", R"({"patcher": {"boxes": []}})");
    char leaf[QOR_PATH_CHARS];
    t_path guide = 0;
    ASSERT_EQ(path_frompathname(path("Guide").c_str(), &guide, leaf), 0);
    // The record holds a bare file name, so its folder has to be on the search path for the
    // patcher to be found. It is taken off again at the end.
    path_addpath(guide, 0, 0);

    t_jmenu *m = listed_menu("opentutorial", "listtutorials");
    EXPECT_EQ(shown(m), std::vector<std::string>{"Guide"});
    const size_t before = open_patchers().size();
    // A message for a package without a home patcher opens nothing.
    send("opentutorial", {"Manual"});
    EXPECT_EQ(open_patchers().size(), before);
    send("opentutorial", {"Guide"});
    std::vector<object *> now = open_patchers();
    ASSERT_EQ(now.size(), before + 1);
    send("opentutorial", {"Guide"});
    EXPECT_EQ(open_patchers().size(), before + 1) << "opened once";
    object_free(now.back());
    path_removepath(guide);
}

TEST_F(FolderMenus, PreferenceEditorsLeaveOutAudioStatusAndOpenOnce) {
    const std::string patcher = R"({"patcher": {"boxes": []}})";
    put("found/preference-editors/Audio Status.qorpat", patcher);
    put("found/preference-editors/MIDI Setup.qorpat", patcher);
    const t_path found = folder("found");
    path_addpath(found, 1, 0);
    t_jmenu *m = listed_menu("editor", "listeditors");
    // The suffix is replaced by three dots in the title, and the message below sends that title
    // along with the id.
    EXPECT_EQ(shown(m), std::vector<std::string>{"MIDI Setup..."});
    // An ASSERT, because the first item's id is read next and an empty menu has none.
    ASSERT_EQ(jmenu_getitemcount(m), 1);
    const size_t before = open_patchers().size();
    console heard;
    core_table_scope scope{&heard};
    send("editor", {"MIDI Setup...", std::to_string(id_of(m, 0)), "0"});
    send("editor", {"MIDI Setup...", std::to_string(id_of(m, 0)), "0"});
    std::vector<object *> now = open_patchers();
    ASSERT_EQ(now.size(), before + 1);
    ASSERT_NE(jpatcher_get_firstview(now.back()), nullptr) << "shown";
    object_free(now.back());
    path_removepath(found);
}
