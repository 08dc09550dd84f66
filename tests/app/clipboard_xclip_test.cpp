// Copy and paste with another program (xclip) on the desktop's clipboard: a
// copy is read by "xclip -o" as a patcher JSON text, and a patcher JSON text
// that xclip puts there pastes in. The clipboard class of the library reads
// and writes through this program's copy of the desktop layer, whose message
// loop the test runs (it serves the clipboard to xclip), on an Xvfb of its own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "editor/editing/clipboard.h"
#include "patcher_standins.h"
#include "platform/desktop.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "quiet_core_table.h"
#include "toolkit_display.h"

namespace {

using qor::test::run;

std::string output_of(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// This program's desktop clipboard, for the library's clipboard class.
const qor::editing::clipboard_service kDesktop{systemclip_gettext, systemclip_puttext, systemclip_changenumber,
                                                systemclip_privatechangenumber,
                                                [](t_jsurface **) -> long { return -1; }};

class ClipboardXclip : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() { start_on_program_display(); }
    void SetUp() override {
        toolkit_display_test::SetUp();
        if (IsSkipped()) return;
        if (run("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xclip";
        qor::test::install_patcher_standins();
        clipboard_initclass();
        binding_ = gensym(qor::editing::kClipboardServiceName);
        previous_ = binding_->binding;
        binding_->binding = const_cast<qor::editing::clipboard_service *>(&kDesktop);
        patcher = qor::test::make_patcher();
        c = jpatcher_get_controller(patcher);
    }
    void TearDown() override {
        if (patcher) object_free(patcher);
        if (binding_) binding_->binding = previous_;
    }
    // A command run on a thread while the loop serves the clipboard.
    std::string while_serving(const std::string &command) {
        std::atomic<bool> done{false};
        std::string out;
        std::thread t([&] {
            out = output_of(command);
            done = true;
        });
        dispatch_until([&] { return done.load(); }, 10000);
        t.join();
        return out;
    }

    symbol *binding_ = nullptr;
    void *previous_ = nullptr;
    object *patcher = nullptr;
    object *c = nullptr;
    qor::test::console console_;
    qor::test::core_table_scope scope_{&console_};
};

TEST_F(ClipboardXclip, AnotherProgramReadsACopyAsPatcherJson) {
    t_jbox *a = qor::test::make_newobj(patcher, "pt.pass 1", 10, 10);
    t_jbox *b = qor::test::make_newobj(patcher, "pt.pass 2", 10, 60);
    qor::test::connect(patcher, a, 0, b, 0);
    atom sel[2];
    atom_setobj(sel, a);
    atom_setobj(sel + 1, b);
    ASSERT_EQ(jpatchercontroller_copyboxes(c, 2, sel, 0), 0);
    const std::string text = while_serving("timeout 5 xclip -o -selection clipboard");
    t_dictionary *d = dictionary_fromjson(text.c_str());
    ASSERT_NE(d, nullptr) << text;
    long n = 0;
    atom *av = nullptr;
    EXPECT_EQ(dictionary_getatoms(d, gensym("boxes"), &n, &av), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(dictionary_getatoms(d, gensym("lines"), &n, &av), 0);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("appversion")));
    object_free(d);
}

TEST_F(ClipboardXclip, APatcherThatAnotherProgramPutsTherePastesIn) {
    const long before = systemclip_changenumber();
    ASSERT_EQ(run("printf '%s' '{\"boxes\": [{\"box\": {\"id\": \"obj-1\", \"qorclass\": \"newobj\", \"text\": "
                  "\"pt.pass 5\", \"patching_rect\": [30, 40, 60, 22]}}]}' | xclip -i -selection clipboard"),
              0);
    ASSERT_TRUE(dispatch_until([&] { return systemclip_changenumber() > before; }));
    object *clip = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("clipboard"), 0, nullptr));
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(clip, gensym("datatypes"))), 5);
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(clip, gensym("objectcount"))), 1);
    object_free(clip);
    EXPECT_EQ(jpatchercontroller_paste(c), 0);
    ASSERT_EQ(jpatcher_get_count(patcher), 1);
    t_rect r{};
    jbox_get_rect_for_sym(jpatcher_getnthobject(patcher, 0), gensym("patching_rect"), &r);
    EXPECT_EQ(r.x, 30) << "no copy here before: no step";
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(jpatchercontroller_canundo(c), 1);
}

// Text over the limit is refused by the desktop's reading before anything is
// copied (the length is still reported), and the class refuses it with a
// message instead of pasting part of it.
TEST_F(ClipboardXclip, TextOverTheLimitIsRefusedBeforeItIsCopied) {
    const std::string big(static_cast<size_t>(kSystemClipTextLimit) + 1, 'x');
    ASSERT_EQ(systemclip_puttext(big.data(), static_cast<long>(big.size())), 0);
    char **h = sysmem_newhandle(0);
    long length = 0;
    EXPECT_EQ(systemclip_gettext(&length, h), -1);
    EXPECT_EQ(length, kSystemClipTextLimit + 1);
    EXPECT_LE(sysmem_handlesize(h), 1) << "nothing copied";
    sysmem_freehandle(h);
    EXPECT_EQ(jpatchercontroller_paste(c), -1);
    EXPECT_EQ(jpatcher_get_count(patcher), 0);
    EXPECT_EQ(jpatchercontroller_canundo(c), 0);
    EXPECT_TRUE(console_.heard("too large to read"));
    const std::string small = "hello";
    ASSERT_EQ(systemclip_puttext(small.data(), static_cast<long>(small.size())), 0);
    h = sysmem_newhandle(0);
    EXPECT_EQ(systemclip_gettext(&length, h), 0);
    EXPECT_EQ(std::string(*h, static_cast<size_t>(length)), small);
    sysmem_freehandle(h);
}

}  // namespace
