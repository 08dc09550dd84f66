// File usage reports appended to a collector, objects asked for their files,
// and the questions a device load answers on its loading thread.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "listeners.h"
#include "message_recorder.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using qor::test::recorded_atom;

// Calls the file usage functions on an empty binbuf and compares the messages they append, turned
// to text by messages_of, with the expected ones. The reporter classes give fileutils_fileusage
// something to ask: an object with its own "fileusage" method, or a box whose "jspainter" entry
// has one. The last test checks the load queries, whose answers depend on the event context that
// is open and on who asked before, so its calls must stay in their order.
symbol *K(const char *s) { return gensym(s); }

// The collector's atoms as "a|b|c", one entry per message.
std::vector<std::string> messages_of(t_binbuf *b) {
    std::vector<std::string> out;
    long typepos = 0, valuepos = 0;
    atom a;
    std::string current;
    // A semicolon atom closes an entry and isn't part of the text, so the atoms #CX, makefolder,
    // made and a semicolon give "#CX|makefolder|made". Atoms left after the last semicolon still
    // become an entry.
    while (binbuf_getatom(b, &typepos, &valuepos, &a) == 0) {
        if (a.type == ATOM_SEMI) {
            out.push_back(current);
            current.clear();
            continue;
        }
        current += (current.empty() ? "" : "|") + recorded_atom(a);
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

struct collector {
    t_binbuf *b = binbuf_new();
    // The binbuf belongs to the collector and goes with it, so a collector stays a local of one
    // test or one loop round and isn't copied.
    ~collector() { object_free(b); }
    std::vector<std::string> messages() const { return messages_of(b); }
};

TEST(FileUsage, ReportsAreMessagesToTheGatherer) {
    collector c;
    fileusage_addfile(c.b, 0, "missing.txt", 0);
    // The name is cut to its last part while the folder id -5 passes through unchanged.
    // addpathname below keeps its whole path instead.
    fileusage_addfile(c.b, 2, "/a/b/x.wav", -5);
    fileusage_addfilename(c.b, 1, "name.txt");
    fileusage_addpathname(c.b, 0, "Startup:/a/b.txt");
    fileusage_copyfolder(c.b, "media", 3);
    fileusage_makefolder(c.b, "made");
    fileusage_addfolder(c.b, -7, 1);
    EXPECT_EQ(c.messages(), (std::vector<std::string>{
                                "#CX|addfile|0|missing.txt|0",
                                "#CX|addfile|2|x.wav|-5",
                                "#CX|addfilename|1|name.txt",
                                "#CX|addpathname|0|Startup:/a/b.txt",
                                "#CX|copyfolder|media|3",
                                "#CX|makefolder|made",
                                "#CX|addfolder|-7|1",
                            }));
}

TEST(FileUsage, AFileFoundAlongTheSearchPathGetsItsFolder) {
    const std::string folder = qor::test::scratch_folder("fileusage-found");
    std::ofstream(folder + "/found-usage.txt") << "x";
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    // The default folder is shared by the whole program. It is changed after the last ASSERT that
    // could leave the test early, and put back before the result is checked.
    const t_path saved = path_getdefault();
    path_setdefault(path, 0);
    collector c;
    fileusage_addfile(c.b, 0, "found-usage.txt", 0);
    path_setdefault(saved, 0);
    EXPECT_EQ(c.messages(), (std::vector<std::string>{"#CX|addfile|0|found-usage.txt|" + std::to_string(path)}));
}

// An object that answers "fileusage" with one report.
struct reporter {
    // The header must stay the first member: object_alloc returns the object's start, which the
    // tests cast to reporter, and they pass &ob where an object is wanted.
    object ob;
    const char *file;
};

void reporter_fileusage(reporter *x, t_binbuf *b) { fileusage_addfilename(b, 0, x->file); }

qorclass *reporter_class(bool ui) {
    auto make = [](const char *name, bool with_method, bool is_ui) {
        qorclass *c = class_new(name, nullptr, nullptr, sizeof(reporter), nullptr, 0);
        if (with_method) class_addmethod(c, qor::test::as_method(reporter_fileusage), "fileusage", ARG_DIRECT, 0);
        if (is_ui) c->flags |= CLASS_FLAG_UIOBJECT;
        class_register(K("nobox"), c);
        return c;
    };
    // Static locals register both classes once, on the first call and whichever one is asked for;
    // later calls just pick one.
    static qorclass *plain = make("fu_reporter", true, false);
    static qorclass *silent_ui = make("fu_silent_ui", false, true);
    return ui ? silent_ui : plain;
}

TEST(FileUsage, ObjectsAndPainterScriptsAreAsked) {
    auto *painter = static_cast<reporter *>(object_alloc(reporter_class(false)));
    painter->file = "painter.js";
    auto *own = static_cast<reporter *>(object_alloc(reporter_class(false)));
    own->file = "own.txt";
    auto *ui = static_cast<reporter *>(object_alloc(reporter_class(true)));
    auto *box = static_cast<reporter *>(object_alloc(reporter_class(false)));
    // The test frees all four objects itself in its last loop, so these entries must not own what
    // they point to.
    object_obex_storeflags(box, K("jspainter"), &painter->ob, OWNFLAG_DATA);
    object_obex_storeflags(ui, K("#B"), &box->ob, OWNFLAG_DATA);

    struct row {
        const char *what;
        object *x;
        object *box;
        char handled;
        std::vector<std::string> reports;
    } rows[] = {
        {"own method", &own->ob, nullptr, 1, {"#CX|addfilename|0|own.txt"}},
        {"painter of the given box", &ui->ob, &box->ob, 1, {"#CX|addfilename|0|painter.js"}},
        {"painter of its own box", &ui->ob, nullptr, 1, {"#CX|addfilename|0|painter.js"}},
        {"a box without a painter", &ui->ob, &own->ob, 0, {}},
    };
    for (const row &r : rows) {
        collector c;
        // 7 is neither of the expected answers, so the row expecting 0 passes only if the call
        // really writes the flag.
        char handled = 7;
        EXPECT_EQ(fileutils_fileusage(c.b, r.x, r.box, &handled), 0);
        EXPECT_EQ(handled, r.handled) << r.what;
        EXPECT_EQ(c.messages(), r.reports) << r.what;
    }
    for (reporter *o : {painter, own, ui, box}) object_free(o);
}

TEST(DeviceLoad, TheFirstPatcherToAskIsTheTop) {
    object *first = reinterpret_cast<object *>(qor::test::make_listener(1));
    object *second = reinterpret_cast<object *>(qor::test::make_listener(2));
    EXPECT_EQ(fileutils_is_lowload_tzdv(first), 0);
    EXPECT_EQ(fileutils_is_lowload_qortilde(first), 0);
    EXPECT_EQ(fileutils_is_lowload_tzdvpatcher(first, EVENTCONTEXT_VARIANT_TZDV), 0);
    EXPECT_EQ(fileutils_get_tzdv_info(), nullptr);

    t_dictionary *info = dictionary_new();
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_TZDV, 0, info);
    EXPECT_EQ(fileutils_get_tzdv_info(), info);
    EXPECT_EQ(fileutils_is_lowload_qortilde(first), 0);  // another kind of load
    EXPECT_EQ(fileutils_is_lowload_tzdv(first), 1);
    EXPECT_EQ(fileutils_is_lowload_tzdv(second), 0);
    EXPECT_EQ(fileutils_is_lowload_tzdv(first), 1);
    // Asking with null gives 1 and lets go of the remembered top: the next to ask, second, now
    // gets 1, and first, which was the top until here, gets 0.
    EXPECT_EQ(fileutils_is_lowload_tzdv(nullptr), 1);
    EXPECT_EQ(fileutils_is_lowload_tzdv(second), 1);
    EXPECT_EQ(fileutils_is_lowload_tzdv(first), 0);
    eventcontext_end();
    EXPECT_EQ(fileutils_is_lowload_tzdv(second), 0);
    EXPECT_EQ(fileutils_get_tzdv_info(), nullptr);

    object_free(info);  // holds the patcher by reference only
    object_free(first);
    object_free(second);
}

}  // namespace
