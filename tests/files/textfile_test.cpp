// The textfile: suffixes, the patcher dictionary form, temporary files,
// reading and locating, and the editor's save and close protocol with an
// owner that may refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nobox_names.h"
#include "folder_fixture.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "stand_in_patchers.h"

namespace {

using qor::test::as_method;
using qor::test::folder_test;

// --- A text editor that keeps what it is sent ------------------------------------------------------

struct test_editor {
    // The object header comes first, so one pointer serves both as the test_editor and as the
    // object that textfile_geteditor is compared with. Adding a field before it would break those
    // casts.
    object ob;
    object *owner;
    symbol *title;
    char scratch, visible, dirty;
    // The strings are held by pointer because object_alloc hands out plain memory and runs no C++
    // constructors. editor_new makes both and editor_free deletes them, so a member with a
    // constructor of its own would need the same treatment.
    std::string *text;
    std::vector<std::string> *log;
};

// The tests never make an editor themselves. textfile_open causes one to be made, and this is how
// a test gets hold of it: editor_new stores the newest one here and editor_free clears it again.
test_editor *g_last_editor = nullptr;

// Null text is stored as an empty string. The log entry names only the encoding, such as "settext
// utf-8", so a test that cares about the content has to look at e->text as well.
void editor_settext(test_editor *e, const char *text, symbol *encoding) {
    *e->text = text ? text : "";
    e->log->push_back(std::string("settext ") + (encoding ? encoding->name : "?"));
}
// Hands out a fresh copy on each call, one byte longer than the text so that the closing zero is
// copied too. The editor keeps no pointer to it, so the buffer belongs to the caller.
void editor_gettext(test_editor *e, char **out) {
    *out = static_cast<char *>(sysmem_newptr(static_cast<long>(e->text->size() + 1)));
    std::memcpy(*out, e->text->c_str(), e->text->size() + 1);
}
void editor_filename(test_editor *e, const char *name, void *path) {
    // The folder arrives as a number carried in a pointer argument. It is turned back into a
    // number for the log, which lets a test compare the entry with std::to_string(folder_).
    e->log->push_back(std::string("filename ") + name + " " +
                      std::to_string(static_cast<long>(reinterpret_cast<t_ptr_int>(path))));
}
void editor_note(test_editor *e, const char *what) { e->log->push_back(what); }
void editor_openwindow(test_editor *e) { editor_note(e, "openwindow"); }
void editor_wclose(test_editor *e) { editor_note(e, "wclose"); }
void editor_newlines(test_editor *e, const char *chars) { e->log->push_back(std::string("newlines ") + chars); }
void editor_free(test_editor *e) {
    delete e->text;
    delete e->log;
    // Another editor may have been made since this one, and then the pointer already belongs to
    // that one and must stay.
    if (g_last_editor == e) g_last_editor = nullptr;
}

// Declared ahead because the two need each other: editor_class registers this function as the
// constructor, and the constructor allocates from editor_class.
void *editor_new(object *owner, t_atom_long flags);

qorclass *editor_class() {
    // The static initialiser registers the class on the first call and later calls return the same
    // class, so editor_new may call this freely.
    static qorclass *c = [] {
        qorclass *k = class_new("textfile_test_editor", as_method(editor_new), as_method(editor_free), sizeof(test_editor), nullptr,
                                ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(test_editor, title)));
        for (const char *name : {"scratch", "visible", "dirty"}) {
            // Picks the offset that goes with the name; a name that is neither "scratch" nor
            // "visible" gets the offset of dirty. A further name in the list above needs its own
            // branch here, or it would silently share dirty's byte.
            const long offset = std::strcmp(name, "scratch") == 0   ? offsetof(test_editor, scratch)
                                : std::strcmp(name, "visible") == 0 ? offsetof(test_editor, visible)
                                                                    : offsetof(test_editor, dirty);
            class_addattr(k, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, offset));
        }
        class_addmethod(k, as_method(editor_settext), "settext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_gettext), "gettext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_filename), "filename", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_openwindow), "openwindow", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_wclose), "wclose", ARG_DIRECT, 0);
        class_addmethod(k, as_method(editor_newlines), "setnewlinechars", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        // Besides its own class name the class is filed under "jed". The tests rely on
        // textfile_open ending up with this class, since they then look for the new editor in
        // g_last_editor.
        qor::test::file_under_nobox_name(k, "jed");
        return k;
    }();
    return c;
}

// Made by name with its owner and flags as a direct call, as the text editor is.
void *editor_new(object *owner, t_atom_long) {
    auto *e = static_cast<test_editor *>(object_alloc(editor_class()));
    e->owner = owner;
    e->title = nullptr;
    // The value -1 marks an attribute nobody has written yet. A test that expects scratch to be 0
    // after textfile_open therefore proves that the textfile set it.
    e->scratch = e->visible = e->dirty = -1;
    e->text = new std::string;
    e->log = new std::vector<std::string>;
    g_last_editor = e;
    return e;
}

// --- An owner with the textfile's owner methods ----------------------------------------------------

struct test_owner {
    object ob;
    // Its offset is given to class_obexoffset_set in owner_class. Without that slot
    // object_obex_store could not attach the patcher under "#P", which the closing test depends
    // on.
    void *obex;
    long cansave_answer;            // what "textfile_edcansave" answers
    long didread_answer;            // what "textfile_didread" answers
    std::vector<std::string> *read; // the text each "textfile_didread" found
    long closed;                    // "textfile_edclose" calls
};

// Asks the textfile for its text during the notification, so the list shows what an owner can
// already see at that moment. A null text is recorded as "<null>" to tell it from an empty one.
t_atom_long owner_didread(test_owner *o, t_textfile *tf) {
    const char *text = textfile_gettext(tf);
    o->read->emplace_back(text ? text : "<null>");
    return o->didread_answer;
}
// The arguments are ignored and the answer is whatever the test stored: 0 refuses the save, and
// another value, such as 5, is expected to come back from textfile_edcansave unchanged.
t_atom_long owner_edcansave(test_owner *o, t_textfile *, char **, long, const char *, long) {
    return o->cansave_answer;
}
void *owner_edclose(test_owner *o, void *, void *) {
    ++o->closed;
    // Not a real pointer, just a recognisable value. The closing test expects textfile_edclose to
    // return the same 7, which shows that the owner's answer is passed on.
    return reinterpret_cast<void *>(7);
}
// Offers the bare name and ".js", so that a search for "tfx" may end at "tfx.js". The count has to
// match the number of slots filled in.
void owner_extensions(test_owner *, t_textfile *, long *count, const char **suffixes) {
    suffixes[0] = "";
    suffixes[1] = ".js";
    *count = 2;
}
void owner_free(test_owner *o) { delete o->read; }

// Whether an owner answers "textfile_extensions" is a property of its class, not of the object, so
// the two kinds of owner need two classes. Both are registered on the first call, whichever is
// asked for.
qorclass *owner_class(bool extensions) {
    auto make = [](const char *name, bool ext) {
        qorclass *c = class_new(name, nullptr, as_method(owner_free), sizeof(test_owner), nullptr, 0);
        class_obexoffset_set(c, offsetof(test_owner, obex));
        class_addmethod(c, as_method(owner_didread), "textfile_didread", ARG_DIRECT, 0);
        class_addmethod(c, as_method(owner_edcansave), "textfile_edcansave", ARG_DIRECT, 0);
        class_addmethod(c, as_method(owner_edclose), "textfile_edclose", ARG_DIRECT, 0);
        if (ext) class_addmethod(c, as_method(owner_extensions), "textfile_extensions", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
        return c;
    };
    static qorclass *plain = make("tf_test_owner", false);
    static qorclass *with_ext = make("tf_test_owner_ext", true);
    return extensions ? with_ext : plain;
}

// The defaults describe an agreeable owner: it allows saves and finds no errors in what was read.
// The class has no constructor, so each field a method uses has to be filled in here.
test_owner *make_owner(bool extensions = false) {
    auto *o = static_cast<test_owner *>(object_alloc(owner_class(extensions)));
    o->cansave_answer = 1;
    o->didread_answer = 0;
    o->read = new std::vector<std::string>;
    o->closed = 0;
    return o;
}

// A textfile freed with its holder, and its owner.
struct held {
    // The owner is made in the initialiser list because textfile_new needs its address. The syntax
    // is "js" for all of these textfiles, and some expectations below, such as the title
    // "Untitledjs", rest on it.
    held(long flags, symbol *filename = nullptr, symbol *name = nullptr, t_dictionary *patcherdict = nullptr,
         bool extensions = false)
        : owner(make_owner(extensions)) {
        tf = textfile_new(&owner->ob, filename, gensym("js"), name, patcherdict, flags);
    }
    // The textfile goes first because it calls methods of its owner and must not outlive it. A
    // test may have got no textfile at all, so tf is checked before it is freed.
    ~held() {
        if (tf) object_free(tf);
        object_free(owner);
    }
    // A copy would free the same textfile and owner a second time.
    held(const held &) = delete;
    held &operator=(const held &) = delete;

    test_owner *owner;
    t_textfile *tf = nullptr;
};

// A std::string cannot be built from a null pointer, so a textfile without text reads as "<null>",
// which stays distinct from one whose text is empty.
std::string text_of(t_textfile *tf) {
    const char *t = textfile_gettext(tf);
    return t ? t : "<null>";
}

class TextFile : public folder_test {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the next line already uses folder_. Making that
        // folder the default is what lets the tests find files by bare name, with no folder given.
        folder_test::SetUp();
        path_setdefault(folder_, 0);
        editor_class();
    }
};

// --- Suffixes ------------------------------------------------------------------------------------

TEST(TextFileSuffixes, AreAddedOnlyWhenTheNameLacksThem) {
    struct suffix_case {
        symbol *name;
        const char *result;  // null: the very same (null) symbol
    };
    // The comparison is exact, including case: "foo.JS" does not count as ending in ".js" and
    // becomes "foo.JS.js". The names "none" and "" are passed through, so neither turns into a
    // file name.
    const std::vector<suffix_case> cases = {
        {gensym("foo"), "foo.js"},       {gensym("foo.js"), "foo.js"}, {gensym("none"), "none"},
        {gensym(""), ""},                {nullptr, nullptr},          {gensym("foo.jsx"), "foo.jsx.js"},
        {gensym("foo.JS"), "foo.JS.js"},
    };
    for (const suffix_case &c : cases) {
        symbol *got = textfile_enforcesuffix(c.name, ".js");
        if (!c.result)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got->name, c.result) << (c.name ? c.name->name : "null");
    }
    // With a list, a name that ends in one of the listed suffixes stays as it is, and any other
    // gets the second argument appended. "a.txt" is therefore left alone although the suffix to
    // add is ".js".
    const char *suffixes[] = {"", ".txt", ".js"};
    EXPECT_STREQ(textfile_enforcesuffixfromlist(gensym("a.txt"), ".js", 3, suffixes)->name, "a.txt");
    EXPECT_STREQ(textfile_enforcesuffixfromlist(gensym("a.js"), ".js", 3, suffixes)->name, "a.js");
    // The empty suffix matches nothing.
    EXPECT_STREQ(textfile_enforcesuffixfromlist(gensym("a"), ".js", 3, suffixes)->name, "a.js");
    EXPECT_STREQ(textfile_enforcesuffixfromlist(gensym("none"), ".js", 3, suffixes)->name, "none");
    // A name at the length limit is cut, never overrun.
    const std::string longname(QOR_PATH_CHARS - 2, 'n');
    // The name has QOR_PATH_CHARS - 2 characters, and ".js" would bring it to QOR_PATH_CHARS + 1.
    // The result stops at QOR_PATH_CHARS - 1, which leaves one place for the closing zero.
    EXPECT_EQ(std::strlen(textfile_enforcesuffix(gensym(longname.c_str()), ".js")->name),
              static_cast<std::size_t>(QOR_PATH_CHARS - 1));
}

// --- The patcher dictionary ----------------------------------------------------------------------

TEST_F(TextFile, NamedTextsLiveUnderTheirNameAndUnnamedOnesDirectlyUnderTextfile) {
    t_dictionary *patcher = dictionary_new();
    {
        // Both textfiles live only inside this block, so everything checked afterwards comes from
        // the dictionary and not from a textfile that is still alive.
        held named(0, nullptr, gensym("main"));
        held unnamed(0);
        ASSERT_NE(named.tf, nullptr);
        textfile_settext(named.tf, "post('main');");
        textfile_settext(unnamed.tf, "post('other');");
        textfile_setautowatch(unnamed.tf, 0);
        textfile_appendtodictionary(named.tf, patcher);
        textfile_appendtodictionary(unnamed.tf, patcher);
    }
    object *entries = nullptr, *main = nullptr;
    ASSERT_EQ(dictionary_getdictionary(patcher, gensym("textfile"), &entries), 0);
    auto *top = reinterpret_cast<t_dictionary *>(entries);
    ASSERT_EQ(dictionary_getdictionary(top, gensym("main"), &main), 0);
    auto *sub = reinterpret_cast<t_dictionary *>(main);
    const char *text = nullptr;
    ASSERT_EQ(dictionary_getstring(sub, gensym("text"), &text), 0);
    EXPECT_STREQ(text, "post('main');");
    ASSERT_EQ(dictionary_getstring(top, gensym("text"), &text), 0);
    EXPECT_STREQ(text, "post('other');");
    // Starts at -1 so that the expected 0 for "flags" can only have come from the dictionary.
    t_atom_long v = -1;
    EXPECT_EQ(dictionary_getlong(sub, gensym("flags"), &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(dictionary_getlong(sub, gensym("embed"), &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(dictionary_getlong(top, gensym("autowatch"), &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(dictionary_hasentry(sub, gensym("filename")));

    // Read back from the same places.
    {
        held named(0, nullptr, gensym("main"), patcher);
        held unnamed(0, nullptr, nullptr, patcher);
        // Nothing is stored under "other". The expected "<null>" shows that a named textfile does
        // not fall back on the unnamed text that lies directly under "textfile".
        held missing(0, nullptr, gensym("other"), patcher);
        EXPECT_EQ(text_of(named.tf), "post('main');");
        EXPECT_EQ(text_of(unnamed.tf), "post('other');");
        EXPECT_EQ(textfile_getautowatch(unnamed.tf), 0);
        EXPECT_EQ(text_of(missing.tf), "<null>");
        // Made from the dictionary, the owner was not asked to read yet.
        EXPECT_TRUE(named.owner->read->empty());
    }
    object_free(patcher);
}

TEST_F(TextFile, ATextWithAFileIsNotEmbeddedWhenReadBackAndFileBackedOnesKeepNoName) {
    t_dictionary *patcher = dictionary_new();
    t_dictionary *entries = dictionary_new();
    dictionary_appendlong(entries, gensym("embed"), 1);
    dictionary_appendstring(entries, gensym("text"), "stored");
    // From here on the entries belong to patcher, which is why the test frees patcher alone.
    dictionary_appenddictionary(patcher, gensym("textfile"), reinterpret_cast<object *>(entries));
    {
        // The stored embed value is 1, yet a textfile made with a file name reports 0. The same
        // dictionary without a file name, as in nofile below, keeps the 1.
        held withfile(0, gensym("code.js"), nullptr, patcher);
        EXPECT_EQ(textfile_getembed(withfile.tf), 0);
        held explicit_embed(TEXTFILE_EXPLICIT_EMBED, gensym("code.js"), nullptr, patcher);
        // The stored flags (none) replace the creation flags.
        EXPECT_EQ(textfile_getembed(explicit_embed.tf), 0);
        held nofile(0, nullptr, nullptr, patcher);
        EXPECT_EQ(textfile_getembed(nofile.tf), 1);
    }
    object_free(patcher);

    t_dictionary *saved = dictionary_new();
    {
        held backed(TEXTFILE_FILE_BACKED);
        ASSERT_NE(backed.tf, nullptr);
        textfile_settext(backed.tf, "x");
        textfile_appendtodictionary(backed.tf, saved);
    }
    object *top = nullptr;
    ASSERT_EQ(dictionary_getdictionary(saved, gensym("textfile"), &top), 0);
    auto *d = reinterpret_cast<t_dictionary *>(top);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("filename")));
    EXPECT_TRUE(dictionary_hasentry(d, gensym("text")));  // a temporary file's text is kept in the patcher
    object_free(saved);
}

// --- Temporary files -----------------------------------------------------------------------------

TEST_F(TextFile, AFileBackedTextGetsATemporaryFileUntilTheEditorSavesItElsewhere) {
    t_dictionary *patcher = dictionary_new();
    t_dictionary *entries = dictionary_new();
    dictionary_appendlong(entries, gensym("flags"), TEXTFILE_FILE_BACKED);
    dictionary_appendstring(entries, gensym("text"), "from the patcher");
    dictionary_appenddictionary(patcher, gensym("textfile"), reinterpret_cast<object *>(entries));
    held x(TEXTFILE_FILE_BACKED, nullptr, nullptr, patcher);
    // The dictionary is freed while the textfile lives on. The checks that follow show that
    // textfile_new took what it needed and does not go back to the dictionary.
    object_free(patcher);
    ASSERT_NE(x.tf, nullptr);
    EXPECT_EQ(textfile_usetempfile(x.tf), 1);
    EXPECT_EQ(textfile_getautowatch(x.tf), 1);  // the dictionary's value
    symbol *temp = textfile_getfilename(x.tf);
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(std::string(temp->name).ends_with(".js")) << temp->name;
    char native[QOR_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(textfile_getpath(x.tf), temp->name, native), 0);
    // The text read from the patcher is written to the file at once, and each change after.
    EXPECT_EQ(qor::test::read_file(native), "from the patcher");
    EXPECT_EQ(textfile_settext(x.tf, "changed"), 0);
    EXPECT_EQ(qor::test::read_file(native), "changed");

    // The test writes the file itself, in the editor's place. textfile_eddidsave is told only the
    // name and folder, and must then drop the temporary file, stop embedding and take over the new
    // location.
    write("saved.js", "changed");
    textfile_eddidsave(x.tf, "saved.js", folder_);
    EXPECT_EQ(textfile_usetempfile(x.tf), 0);
    EXPECT_EQ(textfile_getautowatch(x.tf), 1);
    EXPECT_EQ(textfile_getembed(x.tf), 0);
    EXPECT_STREQ(textfile_getfilename(x.tf)->name, "saved.js");
    EXPECT_EQ(textfile_getpath(x.tf), folder_);
}

// --- Reading and locating ------------------------------------------------------------------------

TEST_F(TextFile, ReadingAFileReplacesTheTextAndStopsEmbedding) {
    write("script.txt", "line one\nline two\n");
    // A new textfile embeds its text, so the 0 expected from textfile_getembed after the read is a
    // change made by the read. The owner must have been notified exactly once, with the new text
    // already in place.
    held x(0);
    EXPECT_EQ(textfile_read(x.tf, gensym("script.txt"), 0, nullptr), 0);
    EXPECT_EQ(text_of(x.tf), "line one\nline two\n");
    EXPECT_EQ(textfile_getembed(x.tf), 0);
    EXPECT_EQ(textfile_getpath(x.tf), folder_);
    EXPECT_EQ(*x.owner->read, (std::vector<std::string>{"line one\nline two\n"}));

    // An owner that finds errors makes the read fail, with the file named.
    qor::test::console console;
    // While the scope lives, messages go to console. It is declared after console so that it is
    // destroyed first and never refers to a console that is gone.
    qor::test::core_table_scope scope(&console);
    x.owner->didread_answer = 3;
    atom folder;
    // The last two arguments of textfile_read are a count and an array. With 0 and nullptr the
    // file is searched for by name; with one atom holding a folder number it is read from that
    // folder.
    atom_setlong(&folder, folder_);
    EXPECT_EQ(textfile_read(x.tf, gensym("script.txt"), 1, &folder), -1);
    EXPECT_TRUE(console.heard("error(s) in file script.txt"));
}

TEST_F(TextFile, AMissingFileKeepsAnEmbeddedTextAndIsAnErrorOtherwise) {
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    held x(0);
    textfile_settext(x.tf, "kept");
    // The file is missing but the textfile embeds a text, so the read succeeds with what is there:
    // the owner is notified again with "kept" and no message is posted.
    EXPECT_EQ(textfile_read(x.tf, gensym("textfile-nowhere.txt"), 0, nullptr), 0);
    EXPECT_EQ(text_of(x.tf), "kept");
    EXPECT_EQ(*x.owner->read, (std::vector<std::string>{"kept"}));
    EXPECT_FALSE(console.heard("can't find file"));

    // Embedding alone is not enough. This textfile has no text to fall back on, so the same
    // missing file is an error.
    held empty(0);
    EXPECT_EQ(textfile_read(empty.tf, gensym("textfile-nowhere.txt"), 0, nullptr), -1);

    // With embedding off the missing file is an error even though a text exists. The failed read
    // must still leave that text in place, as the check further down shows.
    textfile_setembed(x.tf, 0);
    EXPECT_EQ(textfile_read(x.tf, gensym("textfile-nowhere.txt"), 0, nullptr), -1);
    EXPECT_TRUE(console.heard("can't find file textfile-nowhere.txt"));
    EXPECT_EQ(text_of(x.tf), "kept");

    // A file that cannot be opened in a given folder.
    atom folder;
    atom_setlong(&folder, folder_);
    // Given a folder there is no search that could fail, so the failure is worded as a reading
    // error instead of "can't find file".
    EXPECT_EQ(textfile_read(x.tf, gensym("textfile-nowhere.txt"), 1, &folder), -1);
    EXPECT_TRUE(console.heard("error reading textfile-nowhere.txt"));
}

TEST_F(TextFile, LocatingTriesTheOwnersSuffixesOnlyWhenItHasThem) {
    write("tfx.js", "code");
    // The buffer is input and output at once: a successful call replaces "tfx" with "tfx.js". It
    // therefore has room for the longest path and is filled again before a call with another
    // textfile or name.
    char name[QOR_PATH_CHARS] = "tfx";
    t_path path = 0;
    held plain(0);
    EXPECT_NE(textfile_locatefile(plain.tf, name, &path), 0);

    held ext(0, nullptr, nullptr, nullptr, true);
    std::strcpy(name, "tfx");
    ASSERT_EQ(textfile_locatefile(ext.tf, name, &path), 0);
    EXPECT_STREQ(name, "tfx.js");
    EXPECT_EQ(path, folder_);

    // A name with a text suffix of its own is not completed.
    std::strcpy(name, "tfx.txt");
    EXPECT_NE(textfile_locatefile(ext.tf, name, &path), 0);

    // A text file is found as named; a file of another type too, when nothing better is there.
    write("tfy", "plain");
    std::strcpy(name, "tfy");
    ASSERT_EQ(textfile_locatefile(plain.tf, name, &path), 0);
    EXPECT_STREQ(name, "tfy");
    EXPECT_EQ(textfile_loadtemplate(plain.tf, "tfy"), 0);
    EXPECT_EQ(text_of(plain.tf), "plain");
    EXPECT_EQ(textfile_getfilename(plain.tf), nullptr);  // a template leaves the file name alone
}

// --- The editor protocol -------------------------------------------------------------------------

TEST_F(TextFile, ARefusedSaveGivesThePreviousTextBack) {
    held x(0);
    textfile_settext(x.tf, "old");
    // Points at a literal, so the case holds only while textfile_edcansave just reads the buffer.
    // The length, 3, is passed separately.
    char *edited = const_cast<char *>("new");
    struct save_case {
        long answer;
        std::string text_after;
        long result;
    };
    // With answer 0 the result is 0 and the text is "old" again; with 5 the result is 5 and "new"
    // stays. Any non-zero answer is thus an approval and reaches the editor as it is.
    for (const save_case &c : {save_case{0, "old", 0}, save_case{5, "new", 5}}) {
        textfile_settext(x.tf, "old");
        // Empties the record after the text was reset, so that the count below covers only the
        // notifications that textfile_edcansave itself causes.
        x.owner->read->clear();
        x.owner->cansave_answer = c.answer;
        EXPECT_EQ(textfile_edcansave(x.tf, &edited, 3, "a.js", folder_), c.result) << c.answer;
        EXPECT_EQ(text_of(x.tf), c.text_after) << c.answer;
        // Only a refusal hands the old text back to the owner.
        EXPECT_EQ(x.owner->read->size(), c.answer ? 0u : 1u);
        if (!c.answer) {
            EXPECT_EQ(x.owner->read->front(), "old");
        }
    }
    // An empty text is saved without asking.
    char *empty = const_cast<char *>("");
    // The owner would now refuse. Getting 1 back for an empty text and for a null one shows that
    // it was not consulted, and "new" from the last round remains the text.
    x.owner->cansave_answer = 0;
    EXPECT_EQ(textfile_edcansave(x.tf, &empty, 0, "a.js", folder_), 1);
    EXPECT_EQ(textfile_edcansave(x.tf, nullptr, 0, "a.js", folder_), 1);
    EXPECT_EQ(text_of(x.tf), "new");
}

TEST_F(TextFile, OpeningShowsTheTextAndClosingADirtyEditorFollowsEmbed) {
    auto *patcher = qor::test::make_patcher();
    // The attribute is added to this one patcher object, giving the textfile a place to mark
    // unsaved changes and the test a value to read back.
    object_addattr(&patcher->ob, attribute_new("dirty", gensym("char"), 0, nullptr, nullptr));
    struct close_case {
        long embed;
        std::string text_after;
        t_atom_long patcher_dirty;
    };
    for (const close_case &c : {close_case{1, "edited", 1}, close_case{0, "original", 0}}) {
        // One patcher serves both rounds, so the mark left by the embedded case has to be cleared
        // before the other case can show that it leaves it at 0.
        object_attr_setlong(patcher, gensym("dirty"), 0);
        held x(0);
        // The stored "#P" entry is the only link between this owner and the patcher, so a dirty
        // mark on the patcher can only have come by way of the owner.
        object_obex_store(x.owner, gensym("#P"), &patcher->ob);
        textfile_settext(x.tf, "original");
        textfile_setembed(x.tf, c.embed);
        textfile_open(x.tf);
        test_editor *e = g_last_editor;
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(textfile_geteditor(x.tf), &e->ob);
        EXPECT_EQ(e->owner, reinterpret_cast<object *>(x.tf));
        EXPECT_STREQ(e->title->name, "Untitledjs");
        EXPECT_EQ(e->scratch, 0);
        EXPECT_EQ(*e->text, "original");
        EXPECT_EQ(e->log->back(), "openwindow");

        *e->text = "edited";
        // The test plays the user: it changes the editor's text directly and marks it dirty,
        // without the textfile hearing of it until it is asked about closing.
        e->dirty = 1;
        short answer = -1;
        textfile_okclose(x.tf, nullptr, &answer);
        EXPECT_EQ(answer, c.embed ? TEXTFILE_CLOSE_NOASK : TEXTFILE_CLOSE_ASK);
        // Asking to close already fetches the edited text, in both cases. What happens to it is
        // settled later: textfile_edclose keeps it and marks the patcher when embedding, and
        // otherwise goes back to "original".
        EXPECT_EQ(text_of(x.tf), "edited");
        EXPECT_EQ(reinterpret_cast<t_ptr_int>(textfile_edclose(x.tf, nullptr, nullptr)), 7);
        EXPECT_EQ(textfile_geteditor(x.tf), nullptr);
        EXPECT_EQ(x.owner->closed, 1);
        EXPECT_EQ(text_of(x.tf), c.text_after) << c.embed;
        EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), c.patcher_dirty) << c.embed;
        // Closing made the textfile let go of the editor without freeing it, so the test does.
        // That also resets g_last_editor, and the next round cannot mistake this editor for its
        // own.
        object_free(e);
    }
    object_free(patcher);
}

TEST_F(TextFile, AWatchedFileThatChangesReachesTheEditor) {
    write("watched.txt", "one");
    held x(0);
    ASSERT_EQ(textfile_read(x.tf, gensym("watched.txt"), 0, nullptr), 0);
    textfile_open(x.tf);
    test_editor *e = g_last_editor;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->log->back(), "openwindow");
    // The order matters here: newline characters, text and file name are sent before the window
    // opens, so the editor is complete by the time it is shown.
    EXPECT_EQ(*e->log, (std::vector<std::string>{"newlines \n", "settext utf-8",
                                                 "filename watched.txt " + std::to_string(folder_), "openwindow"}));
    write("watched.txt", "two");
    // The test reports the change itself instead of waiting for a file watcher, so the outcome
    // does not depend on timing.
    textfile_filechanged(x.tf, "watched.txt", folder_);
    EXPECT_EQ(text_of(x.tf), "two");
    EXPECT_EQ(*e->text, "two");
    // Unchanged, the editor is left alone.
    const std::size_t sent = e->log->size();
    textfile_filechanged(x.tf, "watched.txt", folder_);
    EXPECT_EQ(e->log->size(), sent);
    // With autowatch off nothing is read.
    textfile_setautowatch(x.tf, 0);
    write("watched.txt", "three");
    textfile_filechanged(x.tf, "watched.txt", folder_);
    EXPECT_EQ(text_of(x.tf), "two");
    // Here the textfile starts the closing: it sends "wclose" to the editor and forgets it. The
    // editor object survives this and is freed by the test.
    textfile_wclose(x.tf);
    EXPECT_EQ(textfile_geteditor(x.tf), nullptr);
    EXPECT_EQ(e->log->back(), "wclose");
    object_free(e);
}

TEST_F(TextFile, IsMadeByNameWithADictionaryOfArguments) {
    test_owner *owner = make_owner();
    t_dictionary *args = dictionary_new();
    dictionary_appendobject_flags(args, gensym("owner"), &owner->ob, 1);  // held by reference
    dictionary_appendsym(args, gensym("syntax"), gensym("js"));
    dictionary_appendlong(args, gensym("flags"), TEXTFILE_EXPLICIT_EMBED);
    atom a;
    atom_setobj(&a, args);
    auto *tf = static_cast<t_textfile *>(object_new_typed(gensym("nobox"), gensym("textfile"), 1, &a));
    // The arguments are freed as soon as the textfile exists, before its values are checked. The
    // owner survives because the dictionary only refers to it, and it is freed last, after the
    // textfile that uses it.
    object_free(args);
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(textfile_embedisexplicit(tf), 1);
    EXPECT_EQ(textfile_getsyntax(tf), gensym("js"));
    EXPECT_EQ(textfile_getembed(tf), 1);
    object_free(tf);
    object_free(owner);
}

}  // namespace
