// Path names: conversion between the system's own forms, the named places and
// the native form in every style, the round trips between them, and the small
// tests and conversions on path texts.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "recording_tables.h"
#include "test_support.h"

namespace {

// Runs with a home folder of known name and no desktop override, so that
// the expected texts are fixed; the environment is put back afterwards.
class PathNames : public ::testing::Test {
protected:
    void SetUp() override {
        keep("HOME");
        keep("XDG_DESKTOP_DIR");
        setenv("HOME", "/home/tester", 1);
        unsetenv("XDG_DESKTOP_DIR");
    }
    void TearDown() override {
        for (auto &[name, value] : kept_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // The application's folder in its native form (the test program's folder).
    static std::string app_folder() {
        return std::filesystem::canonical("/proc/self/exe").parent_path().string();
    }

private:
    void keep(const char *name) {
        const char *value = std::getenv(name);
        kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

struct conversion {
    std::string source;
    long style;
    long type;
    std::optional<std::string> result;  // none: the conversion fails
};

// The result of a conversion, or none when it fails (then the destination
// must be empty).
std::optional<std::string> conform(const std::string &source, long style, long type) {
    char out[QOR_PATH_CHARS];
    std::memset(out, 'x', sizeof out);
    short r = path_nameconform(source.c_str(), out, style, type);
    EXPECT_LT(std::strlen(out), std::size_t{QOR_PATH_CHARS});
    if (r != 0) {
        EXPECT_EQ(r, -1);
        EXPECT_STREQ(out, "") << source << " style " << style << " type " << type;
        return std::nullopt;
    }
    return std::string(out);
}

void expect_conversions(const std::vector<conversion> &cases) {
    for (const conversion &c : cases)
        EXPECT_EQ(conform(c.source, c.style, c.type), c.result)
            << "\"" << c.source << "\" style " << c.style << " type " << c.type;
}

TEST_F(PathNames, BootAndOtherVolumesToNativeAndBack) {
    expect_conversions({
        {"Startup:/Users/a", 0, 3, "/Users/a"},
        {"Data:/x", 0, 3, "/Volumes/Data/x"},
        {"/Volumes/Data/x", 0, 1, "Data:/x"},
        {"/Volumes/Data//x", 0, 1, "Data:/x"},
        {"/Users/a", 0, 1, "Startup:/Users/a"},
        {"//Users/a", 0, 1, "Startup:/Users/a"},
        {"Startup:", 0, 3, "/"},
        {"Startup:/", 0, 3, "/"},
        {"Data:", 0, 3, "/Volumes/Data/"},
        // Only a separator, "Volumes" and a separator start a volume's folder.
        {"/Volumesx/Data/x", 0, 1, "Startup:/Volumesx/Data/x"},
        {"xVolumes/Data/x", 0, 0, "xVolumes:/Data/x"},
        // Other volumes' names are taken as written; the startup volume's exactly.
        {"startup:/x", 0, 3, "/Volumes/startup/x"},
        // Style 1 with type 5 keeps a native path as it is; type 3 tidies it.
        {"/a/../b", 1, 5, "/a/../b"},
        {"/a/b/../c", 1, 3, "/a/c"},
        {"Startup:/a/b/../c", 0, 3, "/a/c"},
        // ".." steps up from any folder of a native path, but never above its volume.
        {"/home/../etc/x", 0, 3, "/etc/x"},
        {"/home/../etc/x", 0, 1, "Startup:/etc/x"},
        {"^:a:..:b", 2, 3, "^:b"},
        {"/a/../../b", 0, 3, "/"},
        {"Data:/a/../../b", 0, 3, "/Volumes/Data/"},
    });
}

TEST_F(PathNames, StylesWriteTheirSeparatorsAndPrefixes) {
    expect_conversions({
        {"Startup:/Users/a", 2, 1, "Startup:Users:a"},
        {"Startup:/Users/a", 2, 3, "^:Users:a"},
        {"Startup:/Users/a", 4, 1, "Startup:\\Users\\a"},
        {"Startup:/Users/a", 4, 3, "\\Users\\a"},
        {"Startup:/Users/a", 3, 3, "/Users/a"},
        {"Data:/x/y", 2, 3, "^:Volumes:Data:x:y"},
        {"Data:/x/y", 4, 3, "\\Volumes\\Data\\x\\y"},
        {"^:Users:a", 0, 1, "Startup:/Users/a"},
        {"\\Users\\a", 3, 1, "Startup:/Users/a"},
        {"Data:x:y", 3, 0, "Data:/x/y"},
        {"./a/b", 2, 0, ":a:b"},
        {":a:b", 4, 0, ".\\a\\b"},
        {"~/a", 2, 0, "~:a"},
        {"~:a", 4, 0, "~\\a"},
        // Every other style value writes the slash style.
        {"^:Users:a", 7, 0, "/Users/a"},
    });
}

TEST_F(PathNames, NamedVolumesOfTheHomeAndDesktop) {
    expect_conversions({
        {"Desktop:/x", 0, 1, "Startup:/home/tester/Desktop/x"},
        {"desktop:/x", 0, 1, "Startup:/home/tester/Desktop/x"},
        {"DESKTOP:/x", 0, 1, "DESKTOP:/x"},
        {"Desktops:/x", 0, 1, "Desktops:/x"},
        {"Desktop:", 0, 1, "Startup:/home/tester/Desktop/"},
        {"Desktop:/x", 2, 3, "^:home:tester:Desktop:x"},
        {"~/x", 0, 1, "Startup:/home/tester/x"},
        {"~", 0, 1, "Startup:/home/tester/"},
        {"~/x", 0, 3, "/home/tester/x"},
        {"/home/tester/Desktop/f", 0, 6, "Desktop:/f"},
        {"Startup:/home/tester/Desktop/f", 0, 7, "~/Desktop/f"},
        {"Startup:/home/tester/Desktop/f", 2, 6, "Desktop:f"},
        {"/home/tester/Desktop/f", 4, 7, "~\\Desktop\\f"},
        // The folder's name is compared without regard to case ...
        {"/HOME/Tester/x", 0, 7, "~/x"},
        // ... and must end at a separator of the path.
        {"/home/testerx/y", 0, 7, std::nullopt},
        {"/home/tester/Desktops/y", 0, 6, std::nullopt},
        {"/etc/passwd", 0, 7, std::nullopt},
        // A path that climbs out of the folder is not in it.
        {"/home/tester/../x", 0, 7, std::nullopt},
        {"/home/tester/Desktop/../f", 0, 6, std::nullopt},
        {"/home/tester/Desktop/../f", 0, 7, "~/f"},
        {"Data:/x", 0, 6, std::nullopt},
        // A named form already in the requested form stays; others fail.
        {"Desktop:/a/b", 0, 6, "Desktop:/a/b"},
        {"~/a", 0, 7, "~/a"},
        {"./a", 0, 6, std::nullopt},
        {"Desktop:/a", 0, 7, std::nullopt},
    });
}

TEST_F(PathNames, DesktopFolderFromTheEnvironment) {
    setenv("XDG_DESKTOP_DIR", "/srv/desk/", 1);
    expect_conversions({
        {"Desktop:/x", 0, 1, "Startup:/srv/desk/x"},
        {"/srv/desk/x", 0, 6, "Desktop:/x"},
    });
    // A home folder that is not absolute is no home folder: the user's entry
    // in the password database gives it.
    unsetenv("XDG_DESKTOP_DIR");
    setenv("HOME", "relative/home", 1);
    const passwd *user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(conform("~/x", 0, 3), std::string(user->pw_dir) + "/x");
}

TEST_F(PathNames, RelativeToTheApplicationFolder) {
    std::string app = app_folder();
    std::string parent = std::filesystem::path(app).parent_path().string();
    expect_conversions({
        {"./sub/f", 0, 1, "Startup:" + app + "/sub/f"},
        {":sub:f", 0, 3, app + "/sub/f"},
        {"../x", 0, 1, "Startup:" + parent + "/x"},
        {app + "/sub/f", 0, 2, "./sub/f"},
        {"Startup:" + app + "/sub/f", 2, 2, ":sub:f"},
        {"./sub/f", 0, 2, "./sub/f"},
        // Compared with case, and only up to a separator.
        {"/Z" + app.substr(1) + "/f", 0, 2, std::nullopt},
        {app + "x/f", 0, 2, std::nullopt},
        {"/elsewhere/f", 0, 2, std::nullopt},
        {"Desktop:/f", 0, 2, std::nullopt},
        {"~/f", 0, 2, std::nullopt},
    });
    for (char &c : app) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (app != app_folder()) {
        EXPECT_EQ(conform(app + "/f", 0, 2), std::nullopt);
    }
}

TEST_F(PathNames, PlacesNotKnownYetAndOtherFailures) {
    expect_conversions({
        // No current project: fails whatever the type.
        {"Project:/x", 0, 0, std::nullopt},
        {"Project:/x", 0, 1, std::nullopt},
        {"project:/x", 0, 3, std::nullopt},
        {"Patcher:/x", 0, 0, std::nullopt},
        // Written as they are; no support folder lies beside this program and
        // no package is known.
        {"Yorv:/help", 0, 0, "Yorv:/help"},
        {"yorv:help", 0, 0, "yorv:/help"},
        {"Yorv:/help", 0, 1, std::nullopt},
        {"Package:/p/x", 0, 1, std::nullopt},
        {"Package:/../x", 0, 1, std::nullopt},
        {"/x", 0, 12, std::nullopt},
        {"/x", 0, 4, std::nullopt},
        // The plug-in form drops its file's extension.
        {"Yorv_AU:/My Plug.auinfo", 0, 11, "Yorv_AU:/My Plug"},
        {"Yorv_VST3:/P.vst3info", 0, 11, "Yorv_VST3:/P"},
        {"Yorv_VST:/P.txt", 0, 11, "Yorv_VST:/P.txt"},
        // Types above 15 are as written.
        {"/a/./b", 0, 16, "/a/b"},
        {"", 0, 0, ""},
    });
    char out[QOR_PATH_CHARS];
    EXPECT_EQ(path_nameconform(nullptr, out, 0, 1), -1);
    EXPECT_EQ(path_nameconform("/x", nullptr, 0, 1), -1);
}

TEST_F(PathNames, DatabaseFormIsTheObjectDatabases) {
    char out[QOR_PATH_CHARS] = "stale";
    EXPECT_EQ(path_nameconform("Startup:/x", out, 0, 10), 0);
    // The file index answers until the object database exists: the native
    // path, slash-separated.
    EXPECT_EQ(out[0], '/');
    EXPECT_STREQ(out + std::strlen(out) - 2, "/x");

    qor::test::recording_interface_qordb database;
    qor::test::recorded_calls().clear();
    set_qordb_interface(&database);
    EXPECT_EQ(path_nameconform("Startup:/x", out, 0, 10), 0);
    register_qorcore_interface();
    ASSERT_EQ(qor::test::recorded_calls().size(), 1u);
    EXPECT_EQ(qor::test::recorded_calls()[0].op, "qordb_pathname_conform");
    EXPECT_NE(qor::test::recorded_calls()[0].args.find(qor::test::repr(static_cast<char *>(out))), std::string::npos);
}

// A core table whose event always has a current project.
class with_project : public qor::test::quiet_qorcore_interface {
public:
    object *event_getproject(object **toppatcher) override {
        if (toppatcher) *toppatcher = nullptr;
        return reinterpret_cast<object *>(&marker_);
    }

private:
    int marker_ = 0;
};

TEST_F(PathNames, ProjectFormNeedsACurrentProject) {
    with_project table;
    qor::test::core_table_scope scope(&table);
    // With a project the name is a project's; its folder is not known here yet.
    EXPECT_EQ(conform("Project:/x", 0, 0), "Project:/x");
    EXPECT_EQ(conform("Project:/x", 0, 1), std::nullopt);
    EXPECT_EQ(conform("/x", 0, 13), std::nullopt);
    EXPECT_EQ(conform("Project:/x", 0, 13), "Project:/x");
}

TEST_F(PathNames, RoundTripsInEveryStyle) {
    std::string app = app_folder();
    const std::vector<std::string> sources = {
        "Startup:/Users/a/b.txt", "/Users/a", "Data:/x/y", "/Volumes/Data/x", "~/music/a b", "Desktop:/set",
        "/home/tester/Desktop/z", "./help/x.txt", app + "/sub/f", "Startup:/",
    };
    const long styles[] = {0, 2, 3, 4};
    const long types[] = {1, 2, 3, 5, 6, 7};
    for (const std::string &source : sources) {
        for (long style : styles) {
            std::optional<std::string> absolute = conform(source, style, 1);
            ASSERT_TRUE(absolute) << source;
            for (long type : types) {
                std::optional<std::string> converted = conform(source, style, type);
                if (!converted) continue;  // not every path has every form
                SCOPED_TRACE(source + " style " + std::to_string(style) + " type " + std::to_string(type) +
                             " gives " + *converted);
                // Back to the absolute form in the same style ...
                EXPECT_EQ(conform(*converted, style, 1), absolute);
                // ... and the form converts to the same form in every other style.
                for (long other : styles) EXPECT_EQ(conform(*converted, other, type), conform(source, other, type));
                // The absolute form gives the same form again.
                EXPECT_EQ(conform(*absolute, style, type), converted);
            }
        }
    }
}

TEST_F(PathNames, LongTextsAreCutAndTheDestinationMayBeTheSource) {
    std::string longest = "/" + std::string(3000, 'a');
    std::optional<std::string> r = conform(longest, 0, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 2047u);
    EXPECT_EQ(r->substr(0, 9), "Startup:/");

    // Cut on a character boundary: no half of a two-byte character is left.
    std::string accents = "/";
    while (accents.size() < 2100) accents += "\xC3\xA9";
    r = conform(accents, 0, 1);
    ASSERT_TRUE(r);
    EXPECT_LE(r->size(), 2047u);
    EXPECT_EQ((static_cast<unsigned char>(r->back()) & 0xC0), 0x80);

    // Many components and many ".." of them.
    std::string deep = "/";
    while (deep.size() < 2000) deep += "b/../";
    EXPECT_EQ(conform(deep + "x", 0, 3), "/x");
    EXPECT_EQ(conform(deep + "x", 0, 0), "/b/");  // as written: the first folder stays
    std::string escapes(3000, '/');
    char out[QOR_PATH_CHARS];
    path_sanitizeplugname(escapes.c_str(), out);
    EXPECT_EQ(std::strlen(out), 2045u);  // 409 whole escapes

    char buf[QOR_PATH_CHARS] = "Desktop:/a/../b";
    ASSERT_EQ(path_nameconform(buf, buf, 0, 1), 0);
    EXPECT_STREQ(buf, "Startup:/home/tester/Desktop/b");
}

// --- The small tests and conversions -----------------------------------------

TEST(PathNameUtilities, Normalize) {
    struct normalized {
        const char *text;
        char separator;
        const char *result;
    };
    const normalized cases[] = {
        {"/a/b/../c", '/', "/a/c"},
        {"/a/b/..", '/', "/a/"},
        {"/a/../b", '/', "/a/"},  // never above the first component
        {"a/./b", '/', "a/b"},
        {"/a/b/c", '/', "/a/b/c"},
        {"/a/b./.c/..d", '/', "/a/b./.c/..d"},
        {"/a/.", '/', "/a/"},
        {"Startup:/a/../..", '/', "Startup:/"},
        {"^:a:b:..:c", ':', "^:a:c"},
        {"\\a\\b\\..\\c", '\\', "\\a\\c"},
        {"./../x", '/', "./"},
    };
    for (const normalized &c : cases) {
        char buf[QOR_PATH_CHARS];
        std::strcpy(buf, c.text);
        path_normalize(buf, c.separator);
        EXPECT_STREQ(buf, c.result) << c.text;
    }
    path_normalize(nullptr, '/');
}

TEST(PathNameUtilities, StyleAndSeparator) {
    struct styled {
        const char *text;
        short style;
        char separator;
    };
    const styled cases[] = {
        {"C:\\x", 4, ':'}, {"disk:/x", 3, '/'}, {"disk:x", 2, ':'}, {"x\\y", -1, '\\'},
        {"a/b:c", 3, '/'},  {"", -1, 0},         {"abc", -1, 0},     {"a:", 2, ':'},
    };
    for (const styled &c : cases) {
        EXPECT_EQ(path_getstyle(c.text), c.style) << c.text;
        EXPECT_EQ(path_getseparator(c.text), c.separator) << c.text;
    }
    EXPECT_EQ(path_getstyle(nullptr), -1);
    EXPECT_EQ(path_getseparator(nullptr), 0);
}

TEST(PathNameUtilities, SplittingAndLastNames) {
    struct split {
        const char *text, *folder, *name, *last, *after_separator;
    };
    const split cases[] = {
        {"folder/sub/", "folder", "sub", "sub", ""},
        {"name", "name", "", "name", "name"},
        {"Macintosh HD:", "Macintosh HD", "", "Macintosh HD", ""},
        {"Startup:/a/b.txt", "Startup:/a", "b.txt", "b.txt", "b.txt"},
        {"/x", "", "x", "x", "/x"},
        {"", "", "", "", ""},
    };
    for (const split &c : cases) {
        char folder[QOR_PATH_CHARS], name[QOR_FILENAME_CHARS];
        path_splitnames(c.text, folder, name);
        EXPECT_STREQ(folder, c.folder) << c.text;
        EXPECT_STREQ(name, c.name) << c.text;
        path_lastname(c.text, name);
        EXPECT_STREQ(name, c.last) << c.text;
        path_namefrompathname(c.text, name);
        EXPECT_STREQ(name, c.after_separator) << c.text;
    }
    // A name longer than a file name's buffer is cut to fit it.
    std::string longname = "/d/" + std::string(900, 'n');
    char folder[QOR_PATH_CHARS], name[QOR_FILENAME_CHARS];
    path_splitnames(longname.c_str(), folder, name);
    EXPECT_EQ(std::strlen(name), 511u);
    path_lastname(longname.c_str(), name);
    EXPECT_EQ(std::strlen(name), 511u);
    path_namefrompathname(longname.c_str(), name);
    EXPECT_EQ(std::strlen(name), 511u);
}

TEST(PathNameUtilities, PlugNamesEscapeTheirSeparators) {
    struct escaped {
        const char *name, *text;
    };
    const escaped cases[] = {
        {"A/B:C", "A&#47;B&#58;C"}, {"x\\y", "x&#92;y"}, {"&amp;", "&amp;"}, {"plain", "plain"}, {"", ""},
    };
    for (const escaped &c : cases) {
        char out[QOR_PATH_CHARS], back[QOR_PATH_CHARS];
        path_sanitizeplugname(c.name, out);
        EXPECT_STREQ(out, c.text);
        path_desanitizeplugname(out, back);
        EXPECT_STREQ(back, c.name);
    }
    const escaped undone[] = {
        {"a&#65;b", "aAb"}, {"a&#65", "aA"}, {"a&#x;b", "a&#x;b"}, {"a&#0;b", "a&#0;b"}, {"&#321;", "A"},
    };
    for (const escaped &c : undone) {
        char out[QOR_PATH_CHARS];
        path_desanitizeplugname(c.name, out);
        EXPECT_STREQ(out, c.text) << c.name;
    }
}

TEST(PathNameUtilities, PrefixIgnoringCase) {
    long length = -1;
    EXPECT_EQ(path_startswith_case("Disk:/Users/x", "disk:/users", &length), 1);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(path_startswith_case("Disk:/Users", "disk:/users", &length), 1);
    EXPECT_EQ(length, 11);
    EXPECT_EQ(path_startswith_case("Disk:/Use", "disk:/users", &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(path_startswith_case("abc", "", nullptr), 1);
}

TEST(PathNameUtilities, SeparatorTests) {
    struct tested {
        const char *name;
        short has, full, relative, kind;
    };
    const tested cases[] = {
        {"a/b", 1, 0, 0, 0}, {"a:b", 1, 1, 0, 0},  {"/a", 1, 1, 0, 0},    {"ab", 0, 0, 0, 0},
        {":a", 1, 1, 1, 1},  {"./a", 1, 1, 1, 2},  {".\\a", 1, 1, 1, 2},  {"a\\b", 1, 1, 0, 0},
        {"", 0, 0, 0, 0},    {".a", 0, 0, 0, 0},
    };
    for (const tested &c : cases) {
        short full = -1, kind = -1;
        EXPECT_EQ(path_namehasseparators(c.name, &full), c.has) << c.name;
        EXPECT_EQ(full, c.full) << c.name;
        EXPECT_EQ(path_nameisrelative(c.name, &kind), c.relative) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    short full = -1;
    EXPECT_EQ(path_namehasseparators(nullptr, &full), 0);
    EXPECT_EQ(full, 0);
    EXPECT_EQ(path_nameisrelative(nullptr, nullptr), 0);
}

TEST(PathNameUtilities, FinalSeparator) {
    struct ended {
        const char *text;
        long style;
        const char *result;
    };
    const ended cases[] = {
        {"a", 4, "a\\"}, {"a", 2, "a:"}, {"a", 3, "a/"}, {"a", 0, "a/"}, {"a/", 2, "a/"}, {"a:", 3, "a:"},
    };
    for (const ended &c : cases) {
        char buf[QOR_PATH_CHARS];
        std::strcpy(buf, c.text);
        path_finalseparator(buf, c.style);
        EXPECT_STREQ(buf, c.result);
    }
    char full[QOR_PATH_CHARS];
    std::memset(full, 'a', 2047);
    full[2047] = 0;
    path_finalseparator(full, 3);
    EXPECT_EQ(std::strlen(full), 2047u);
}

}  // namespace

// --- The package form ----------------------------------------------------------------

namespace {
// A core table with one package, "MyPkg", whose folder is given.
class one_package : public qor::test::quiet_qorcore_interface {
public:
    explicit one_package(t_path folder) : folder_(folder) {}
    t_path packages_getpackagepath_caseinsensitive(const char *name) override {
        return strcasecmp(name, "mypkg") == 0 ? folder_ : 0;
    }
    t_hashtab *packages_getpackagebasepaths() override {
        t_hashtab *t = hashtab_new(0);
        hashtab_storesym(t, reinterpret_cast<symbol *>(static_cast<t_atom_long>(folder_)), gensym("MyPkg"));
        return t;
    }

private:
    t_path folder_;
};
}  // namespace

TEST(PathNamesPackage, PathsInsideAPackageAreWrittenRelativeToIt) {
    std::string root = qor::test::scratch_folder("package-form");
    std::filesystem::create_directories(root + "/packages/MyPkg/patchers");
    std::filesystem::create_directories(root + "/packages/MyPkgOther");
    t_path folder = 0;
    char file[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname((root + "/packages/MyPkg").c_str(), &folder, file), 0);
    one_package table(folder);
    qor::test::core_table_scope scope(&table);

    char out[QOR_PATH_CHARS];
    std::string inside = root + "/packages/MyPkg/patchers/a.qorpat";
    ASSERT_EQ(path_nameconform(inside.c_str(), out, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_PACKAGE), 0);
    EXPECT_STREQ(out, "Package:/MyPkg/patchers/a.qorpat");
    // And back, the package found by name whatever its case.
    char native[QOR_PATH_CHARS];
    ASSERT_EQ(path_nameconform("Package:/mypkg/patchers/a.qorpat", native, QOR_PATHSTYLE_NATIVE, QOR_PATHTYPE_NATIVE), 0);
    EXPECT_EQ(std::string(native), inside);
    // Outside the package (a folder whose name only begins like it): no package form.
    std::string beside = root + "/packages/MyPkgOther/b.qorpat";
    EXPECT_EQ(path_nameconform(beside.c_str(), out, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_PACKAGE), -1);
    EXPECT_EQ(path_nameconform_topackagepath((root + "/elsewhere.txt").c_str(), out), -1);
    EXPECT_STREQ(out, "");
}
