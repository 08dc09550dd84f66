// The web-page editor backend with the test's copy of its source: made for
// an owner and a client that are doubles, in a patcher whose browser box is
// a double that records what it is sent (or missing altogether); the text
// kept without a page, the save point after a load, the window's visibility,
// the page's syntax, the text handed to the client when the backend goes,
// and the text editor choosing its built-in window while the browser box
// cannot show pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "displaced_class.h"
#include "qor/qor.h"
#include "test_support.h"

extern "C" void ced_web_editor_initclass(void);
extern "C" void cedproxy_initclass(void);

namespace {

using qor::kernel::as_method;
qor::test::gui_session &session() { return qor::test::shared_gui_session("1024x768x24"); }
symbol *S(const char *s) { return gensym(s); }

// Global because the double's methods receive nothing but the box and its argument and cannot
// reach the fixture. SetUp empties it, so a test sees its own messages alone.
std::vector<std::string> g_browser;  // what the browser box double heard
void *g_page = nullptr;              // the newest browser box's outlet: the page's messages leave there

// --- The browser box double ----------------------------------------------------------------------------

void *browser_new(symbol *, long argc, atom *argv) {
    qorclass *c = class_findbyname(S("box"), S("jweb"), nullptr);
    auto *x = static_cast<t_jbox *>(object_alloc(c));
    if (jbox_new(x, 0, argc, argv) != 0) return nullptr;
    // Messages for the first inlet go to the box itself. The outlet is made before jbox_ready, so
    // g_page is set by the time the box is announced as ready.
    x->b_firstin = &x->b_ob;
    g_page = outlet_new(x, nullptr);
    jbox_ready(x);
    return x;
}
void browser_free(t_jbox *x) { jbox_free(x); }

// An ARG_DIRECT method is not told which message called it, so the name is built in as a template
// argument and every message gets a function of its own. Such an argument must be an array with
// static storage, not a string literal, hence the constants below.
template <const char *Name>
void browser_direct0(t_jbox *) {
    g_browser.push_back(Name);
}
template <const char *Name>
void browser_direct1(t_jbox *, symbol *arg) {
    // Recorded as name, blank, argument, such as "updatesyntaxpreset .js". A null argument still
    // leaves the blank.
    g_browser.push_back(std::string(Name) + " " + (arg ? arg->name : ""));
}
constexpr char kForce[] = "forceupdatetext", kDidSave[] = "eddidsave", kSyntax[] = "updatesyntaxpreset",
               kDictName[] = "seteditordictname", kTheme[] = "theme", kRead[] = "readfile";

void register_browser_double() {
    // The class is made once per process. Later calls file that same class again if another one,
    // or none, stands under its name, so a test may displace jweb and the next SetUp brings the
    // double back.
    static qorclass *made = nullptr;
    if (made) {
        // Filed again under its name when a test took it away.
        if (class_findbyname(S("box"), S("jweb"), nullptr) != made) {
            qor::test::displace_class("box", "jweb");
            class_register(S("box"), made);
        }
        return;
    }
    qor::test::displace_class("box", "jweb");
    qorclass *c = made = class_new("jweb", as_method(browser_new), as_method(browser_free), sizeof(t_jbox), nullptr,
                            ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(browser_direct0<kForce>), kForce, ARG_DIRECT, 0);
    class_addmethod(c, as_method(browser_direct0<kDidSave>), kDidSave, ARG_DIRECT, 0);
    class_addmethod(c, as_method(browser_direct1<kSyntax>), kSyntax, ARG_DIRECT, 0);
    class_addmethod(c, as_method(browser_direct1<kDictName>), kDictName, ARG_DIRECT, 0);
    class_addmethod(c, as_method(browser_direct1<kTheme>), kTheme, ARG_DIRECT, 0);
    class_addmethod(c, as_method(browser_direct1<kRead>), kRead, ARG_DIRECT, 0);
    class_register(S("box"), c);
}

// --- Owner and client doubles --------------------------------------------------------------------------

struct t_party {
    object ob;
    symbol *syntax;
    symbol *title;
    char dirty;
    // A pointer, because object_alloc hands out memory without running C++ constructors. party
    // makes the vector and free_party deletes it.
    std::vector<std::string> *heard;
};

void party_edclose(t_party *x, char **h, long length, object *) {
    // The text arrives as a handle with its length beside it, and the length decides how much is
    // copied, not a closing zero.
    x->heard->push_back("edclose " + std::string(h && *h ? *h : "", static_cast<size_t>(length)));
}
void party_close(t_party *x) { x->heard->push_back("close"); }
// With a setter of its own the attribute is not stored for us, so the value is written here. Every
// set is recorded, even one that repeats the value.
t_qor_err party_dirty_set(t_party *x, object *, long ac, atom *av) {
    if (ac > 0 && av) {
        x->dirty = static_cast<char>(atom_getlong(av));
        x->heard->push_back("dirty " + std::to_string(x->dirty));
    }
    return 0;
}

qorclass *party_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("webeditor_test_party", nullptr, nullptr, sizeof(t_party), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("syntax", S("symbol"), 0, nullptr, nullptr, offsetof(t_party, syntax)));
        class_addattr(k, attr_offset_new("title", S("symbol"), 0, nullptr, nullptr, offsetof(t_party, title)));
        class_addattr(k, attr_offset_new("dirty", S("char"), 0, nullptr, as_method(party_dirty_set),
                                         offsetof(t_party, dirty)));
        class_addmethod(k, as_method(party_edclose), "edclose", ARG_DIRECT, 0);
        class_addmethod(k, as_method(party_close), "close", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

t_party *party(const char *syntax = ".js") {
    auto *x = static_cast<t_party *>(object_alloc(party_class()));
    x->syntax = S(syntax);
    x->title = S("untitled");
    x->dirty = 0;
    x->heard = new std::vector<std::string>();
    return x;
}
void free_party(t_party *x) {
    // The class has no free method, so the vector must go first, while the object that points to
    // it still exists.
    delete x->heard;
    object_free(x);
}

class WebEditor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        // Runs once per process: any classes already filed under these names are moved aside, so
        // that object_new in make finds the ones filed here.
        static const bool filed = [] {
            for (const char *name : {"ced_web_editor"}) qor::test::displace_class("nobox", name);
            qor::test::displace_class("box", "cedproxy");
            ced_web_editor_initclass();
            cedproxy_initclass();
            return class_findbyname(S("nobox"), S("ced_web_editor"), nullptr) != nullptr;
        }();
        ASSERT_TRUE(filed);
        register_browser_double();
        g_browser.clear();
        g_page = nullptr;
        owner_ = party(".js");
        client_ = party();
    }
    void TearDown() override {
        // The editor goes before its parties, since freeing it still sends edclose to the client,
        // which writes into the client's list.
        if (editor_) object_free(editor_);
        free_party(owner_);
        free_party(client_);
    }
    object *make() {
        editor_ = static_cast<object *>(object_new(S("nobox"), S("ced_web_editor"), owner_, client_));
        return editor_;
    }
    std::string gettext() {
        char *text = nullptr;
        object_method(editor_, S("gettext"), &text);
        // A null answer is kept apart from an empty text. The caller owns the returned memory and
        // has to free it.
        std::string out = text ? text : "(null)";
        if (text) sysmem_freeptr(text);
        return out;
    }
    // A message of the page, as the browser box passes it on.
    static void page(const char *message) { outlet_anything(g_page, S(message), 0, nullptr); }
    static int count(const std::vector<std::string> &v, const std::string &what) {
        int n = 0;
        for (const std::string &s : v) n += s == what;
        return n;
    }

    t_party *owner_ = nullptr;
    t_party *client_ = nullptr;
    object *editor_ = nullptr;
};

TEST_F(WebEditor, TextIsKeptWithoutAPage) {
    ASSERT_NE(make(), nullptr);
    EXPECT_EQ(gettext(), "");
    object_method(editor_, S("inserttext"), "added");
    EXPECT_EQ(gettext(), "added");
    object_method(editor_, S("settext"), "var a = 1;\n", S(".js"));
    EXPECT_EQ(gettext(), "var a = 1;\n");
    object_method(editor_, S("inserttext"), "b();");
    EXPECT_EQ(gettext(), "var a = 1;\nb();");
    // Two inserts and one settext make three updates, while the page file is loaded once, when the
    // backend is made.
    EXPECT_EQ(count(g_browser, "forceupdatetext"), 3);
    EXPECT_EQ(count(g_browser, "readfile ceditor.html"), 1);
}

TEST_F(WebEditor, OneSavePointPerLoad) {
    ASSERT_NE(make(), nullptr);
    ASSERT_NE(g_page, nullptr);
    // Making the editor already sends messages to the browser box, which would blur the counts
    // below.
    g_browser.clear();
    // One load makes the page report two changes, but the first alone may set the save point. A
    // further onloadend arms it again, so the running total becomes 2 and not 4.
    for (const char *m : {"onloadend", "editormodeldidchange", "editormodeldidchange"}) page(m);
    EXPECT_EQ(count(g_browser, "eddidsave"), 1);
    EXPECT_EQ(count(g_browser, "updatesyntaxpreset .js"), 1);
    for (const char *m : {"onloadend", "editormodeldidchange", "editormodeldidchange"}) page(m);
    EXPECT_EQ(count(g_browser, "eddidsave"), 2);
    page("editormodeldirty");
    EXPECT_EQ(client_->dirty, 1);
    EXPECT_EQ(owner_->dirty, 1);
    page("editormodelclean");
    EXPECT_EQ(client_->dirty, 0);
}

TEST_F(WebEditor, AnEmptySyntaxIsPlainText) {
    owner_->syntax = S("");
    ASSERT_NE(make(), nullptr);
    // The syntax is read from the owner at each request and not kept from the time of making: the
    // owner's field is changed below without any notice, and the second request still sends .lua.
    g_browser.clear();
    object_method(editor_, S("requestsyntaxupdate"));
    owner_->syntax = S(".lua");
    object_method(editor_, S("requestsyntaxupdate"));
    EXPECT_EQ(g_browser, (std::vector<std::string>{"updatesyntaxpreset plaintext", "updatesyntaxpreset .lua"}));
}

TEST_F(WebEditor, VisibleZeroTwiceHidesOnce) {
    ASSERT_NE(make(), nullptr);
    object_attr_setlong(editor_, S("visible"), 1);
    EXPECT_EQ(object_attr_getlong(editor_, S("visible")), 1);
    object_attr_setlong(editor_, S("visible"), 0);
    // The second zero meets a window that is already hidden and must leave the attribute at 0.
    object_attr_setlong(editor_, S("visible"), 0);
    EXPECT_EQ(object_attr_getlong(editor_, S("visible")), 0);
}

TEST_F(WebEditor, FreeingHandsTheClientTheTextOnce) {
    ASSERT_NE(make(), nullptr);
    object_method(editor_, S("settext"), "keep me", S(""));
    object_free(editor_);
    // Cleared so that TearDown does not free the editor a second time. The client lives until
    // TearDown, so its list can still be read.
    editor_ = nullptr;
    EXPECT_EQ(count(*client_->heard, "edclose keep me"), 1);
}

TEST_F(WebEditor, WithoutABrowserBoxTheTextStillWorks) {
    // Has to happen before make, because the backend creates its browser box while it is being
    // made. The empty g_browser at the end shows that no double was reached.
    qor::test::displace_class("box", "jweb");
    ASSERT_NE(make(), nullptr);
    object_method(editor_, S("settext"), "alone", S(""));
    object_method(editor_, S("setsavepoint"));
    object_method(editor_, S("updatetheme"));
    EXPECT_EQ(gettext(), "alone");
    EXPECT_TRUE(g_browser.empty());
    register_browser_double();
}

}  // namespace
