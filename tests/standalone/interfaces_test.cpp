// The forwarders through which the kernel calls the application, checked
// against recording tables that this program installs in place of the
// application's. The kernel is never started.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qor/qor_interfaces.h"
#include "qor/qor_interfaces.hpp"
#include "recording_tables.h"

namespace {

using qor::test::canned;
using qor::test::recorded_calls;
using qor::test::repr;
using qor::test::repr_args;
using qor::test::result_of;

// Distinct addresses that nobody dereferences: a forwarder must hand on the
// very pointer it was given.
template <class T>
T *fake(uintptr_t n) {
    // The step of 0x100 keeps the addresses aligned and apart: fake(1) is 0x10100 and fake(297) is
    // 0x22900. The base keeps even fake(0) from being null, so a forwarder that hands on null in
    // place of its argument is caught. Don't use one of these where the text behind the pointer is
    // read; the tests of posts and formats use real strings for that reason.
    return reinterpret_cast<T *>(0x10000 + n * 0x100);
}
// Does the same for function pointers, from a base of its own: fake_method(1) is 0x90100. The two
// ranges stay apart while the number given to fake is below 0x800, since 0x10000 + 0x800 * 0x100
// is 0x90000. Nothing may call the result.
method fake_method(uintptr_t n) { return reinterpret_cast<method>(0x90000 + n * 0x100); }

// Gives, as text, the answer expected from the recording table for a return type. The type alone
// picks the value, so two operations that return the same type answer alike, and only the recorded
// name can tell them apart.
template <class R>
std::string canned_repr() {
    // This has to be if constexpr: for void, the other branch would hand a void expression to
    // repr, which does not compile, and a template leaves the branch not taken uninstantiated. The
    // word "void" must match what result_of gives for a call without a result.
    if constexpr (std::is_void_v<R>)
        return "void";
    else
        return repr(canned<R>());
}

// Gives, as text, the value-initialised result of a type: a null pointer, 0, 0.0 or false. This is
// what a caller must see when no application has installed a table.
template <class R>
std::string neutral_repr() {
    // A void forwarder has no value to compare, so it reads "void" with or without a table. For
    // these the test without a table shows only that the call returns and records nothing.
    if constexpr (std::is_void_v<R>)
        return "void";
    else
        return repr(R{});
}

// One row holds what both table-driven tests need: the first compares the call with result, op and
// args, the second compares it with neutral. Apart from the call itself the fields are text, so
// forwarders of unlike signatures fit into one vector.
struct forwarder_case {
    std::string op;                     // the slot the forwarder must call
    std::function<std::string()> call;  // calls the forwarder; its result as text
    std::string args;                   // what the slot must receive
    std::string result;                 // what the recording table answers
    std::string neutral;                // what the forwarder answers without a table
};

// FORWARDS(prefix, op, args...) calls the forwarder prefix##op with the args.
#define FORWARDS(prefix, op, ...)                                                              \
    forwarder_case {                                                                           \
        #op, [] { return result_of([] { return prefix##op(__VA_ARGS__); }); },                 \
            repr_args(__VA_ARGS__), canned_repr<decltype(prefix##op(__VA_ARGS__))>(),          \
            neutral_repr<decltype(prefix##op(__VA_ARGS__))>()                                  \
    }

// To cover another forwarder, add a FORWARDS line with its prefix and operation. The expected name
// is made from the same token that names the forwarder, so the two cannot drift apart. The
// arguments are evaluated once when the row is built and again at each call, so they must have no
// side effects and give the same value every time. The lambda captures nothing, which leaves
// constants and functions such as fake as possible arguments.
const std::vector<forwarder_case> &forwarder_cases() {
    // Built on the first call and then kept, so both tests walk the same rows through the returned
    // reference. Within a call the numbers differ, so that two swapped arguments change the
    // recorded text. Negative shorts show a lost sign, and a fraction such as 0.625 would turn
    // into 0 if it passed through an integer.
    static const std::vector<forwarder_case> cases = {
        // The core table.
        FORWARDS(qorcore_, attribute_isstyleattr, fake<object>(1)),
        FORWARDS(qorcore_, class_buildprototype, fake<qorclass>(2)),
        FORWARDS(qorcore_, class_cloneprototype, fake<qorclass>(3)),
        FORWARDS(qorcore_, class_parameter_init, fake<qorclass>(4)),
        FORWARDS(qorcore_, dictionary_copyunique_defaults, fake<t_dictionary>(5), fake<qorclass>(6)),
        FORWARDS(qorcore_, external_load, fake<const char>(7), short(-12), fake<symbol>(8)),
        FORWARDS(qorcore_, isnewex, fake<object>(9)),
        FORWARDS(qorcore_, jbox_get_object, fake<object>(10)),
        FORWARDS(qorcore_, loader_setpath, t_fourcc(0x4a534f4e), short(-3)),
        FORWARDS(qorcore_, object_consolepurge, fake<object>(11)),
        FORWARDS(qorcore_, object_parameter_alloc, fake<object>(12)),
        FORWARDS(qorcore_, object_refpage_get_class_info_fromclassname, fake<symbol>(13)),
        FORWARDS(qorcore_, object_reveal, fake<object>(14), 77L),
        FORWARDS(qorcore_, packages_handlesupportfolder, short(-21)),
        FORWARDS(qorcore_, packages_resume_startup),
        FORWARDS(qorcore_, packages_suspend_startup),
        FORWARDS(qorcore_, packages_getsearchpaths),
        FORWARDS(qorcore_, packages_getpackagepath_caseinsensitive, fake<const char>(26)),
        FORWARDS(qorcore_, packages_getpackagebasepaths),
        FORWARDS(qorcore_, single_check),
        FORWARDS(qorcore_, filepreferences_update),
        FORWARDS(qorcore_, loader_setdisablesetoldreadatom, 1L),
        FORWARDS(qorcore_, packages_path_build),
        FORWARDS(qorcore_, textpreferences_default, short(-4)),
        FORWARDS(qorcore_, event_getproject, fake<object *>(25)),
        FORWARDS(qorcore_, parameter_free),
        FORWARDS(qorcore_, parameter_map_global_midievent, fake<t_midi_eventnotification>(15)),
        FORWARDS(qorcore_, wiretap_redraw),
        FORWARDS(qorcore_, qorwindow_showoutput, fake<object>(16)),
        FORWARDS(qorcore_, popup_new),
        FORWARDS(qorcore_, popup_free, fake<void>(17)),
        FORWARDS(qorcore_, popup_show, fake<void>(18), fake<object>(19), fake<const char>(20)),
        FORWARDS(qorcore_, qorwindowcontroller_showstandalone),
        FORWARDS(qorcore_, class_attr_dynamiccolor_init, fake<qorclass>(21), fake<symbol>(22), 0x1234L),
        FORWARDS(qorcore_, object_dynamiccolor_postprocess, fake<object>(23), fake<t_dictionary>(24)),

        // The patcher bridge.
        FORWARDS(qorpatcher_, jmouse_getobject),
        FORWARDS(qorpatcher_, jboxgroup_restorefromdictionary, fake<object>(30), fake<t_dictionary>(31)),
        FORWARDS(qorpatcher_, jboxgroup_appendtodictionary, fake<object>(32), fake<t_dictionary>(33)),
        FORWARDS(qorpatcher_, jbox_invalidate_layer, fake<object>(34), fake<object>(35), fake<symbol>(36)),
        FORWARDS(qorpatcher_, fillspec_getfillcolor_atposition, fake<void>(37), 0.625, fake<t_jrgba>(38)),
        FORWARDS(qorpatcher_, packages_getserverpackages),
        FORWARDS(qorpatcher_, snippet_file_to_dbid, fake<const char>(39), short(-40)),
        FORWARDS(qorpatcher_, templates_applyattributes, fake<object>(41), fake<symbol>(42)),
        FORWARDS(qorpatcher_, recent_add, fake<const char>(43), short(-44), t_fourcc(0x54455854), short(45)),
        FORWARDS(qorpatcher_, jgraphics_path_destroy, fake<t_jpath>(46)),
        FORWARDS(qorpatcher_, jgraphics_destroy, fake<t_jgraphics>(47)),
        FORWARDS(qorpatcher_, jdialog_showtext, fake<const char>(48), fake<const char>(49), 50L, fake<char *>(51)),

        // Dialogs.
        FORWARDS(interface_, open_dialog, fake<char>(60), fake<t_path>(61), fake<t_fourcc>(62),
                 fake<const t_fourcc>(63), short(64)),
        FORWARDS(interface_, saveas_promptset, fake<const char>(65)),
        FORWARDS(interface_, saveas_autoextension, true),
        FORWARDS(interface_, saveas_setselectedtype, t_fourcc(0x4d617850)),
        FORWARDS(interface_, saveasdialog_extended, fake<char>(66), fake<t_path>(67), fake<t_fourcc>(68),
                 fake<const t_fourcc>(69), short(70)),
        FORWARDS(interface_, saveasdialog_extended_filetypelist, fake<char>(71), fake<t_path>(72),
                 fake<t_filetype>(73), fake<t_filetypelist>(74)),
        FORWARDS(interface_, getfolder, fake<t_path>(75)),
        FORWARDS(interface_, dialog_setkey, t_fourcc(0x6b657931)),

        // Input state.
        FORWARDS(interface_, ShiftKeyDown),
        FORWARDS(interface_, CmdKeyDown),

        // Box views.
        FORWARDS(interface_, jboxview_cachejboxviewattributes, fake<object>(80), fake<t_dictionary>(81)),
        FORWARDS(interface_, jboxview_can_display_containingview, fake<object>(82)),
        FORWARDS(interface_, jboxview_restorejboxviewattributes, fake<object>(83)),
        FORWARDS(interface_, jboxview_updatescrollbars, fake<object>(84)),
        FORWARDS(interface_, jboxview_notifybgcolor, fake<object>(85)),
        FORWARDS(interface_, jboxview_dictionary_appendattributes, fake<object>(86), fake<t_dictionary>(87)),

        // Text editor and fonts.
        FORWARDS(interface_, jed_openfile, fake<const char>(90), short(-91)),
        FORWARDS(interface_, jed_binbuf, fake<t_binbuf>(92)),
        FORWARDS(interface_, jfont_create, fake<const char>(93), 1L, 2L, 13.5),
        FORWARDS(interface_, jfont_destroy, fake<t_jfont>(94)),
        FORWARDS(interface_, jfont_get_heighttocharheightratio, fake<t_jfont>(95)),

        // Patchers.
        FORWARDS(interface_, jpatcher_error_obtrusive_owner, fake<object>(100), fake<object>(101),
                 fake<const char>(102), fake<object>(103), 104L, fake<const char>(105), fake<const char>(106),
                 fake<symbol>(107)),
        FORWARDS(interface_, jpatcher_get_outletsdisabled, fake<object>(108)),
        FORWARDS(interface_, jpatcher_set_outletsdisabled, fake<object>(109), char(1)),
        FORWARDS(interface_, jpatcher_get_toppatcher, fake<object>(110)),
        FORWARDS(interface_, jpatcher_workspace_qtx_restore, fake<object>(111), fake<t_hashtab>(112)),
        FORWARDS(interface_, jpatcher_workspace_recoveredits, fake<object>(113)),
        FORWARDS(interface_, jpatcher_workspace_add, fake<object>(114)),
        FORWARDS(interface_, jpatcher_workspace_remove, fake<object>(115)),
        FORWARDS(interface_, jpatcher_toolbarmods_appendtodictionary, fake<object>(116), fake<t_dictionary>(117)),
        FORWARDS(interface_, jpatcher_toolbarmods_fromdictionary, fake<object>(118), fake<t_dictionary>(119)),
        FORWARDS(interface_, jpatcher_cleardependencies, fake<object>(120)),
        FORWARDS(interface_, jpatcher_cleardependencylist, fake<object>(121)),
        FORWARDS(interface_, jpatcher_doappenddependencycachetofile, fake<object>(122), 123L),
        FORWARDS(interface_, jpatcher_savedependencies, fake<object>(124), fake<t_dictionary>(125)),
        FORWARDS(interface_, jpatcher_restoredependencies, fake<object>(126), fake<t_dictionary>(127)),

        // Patcher edit controllers.
        FORWARDS(interface_, jpatchercontroller_addsnapshot, fake<object>(130), fake<object>(131),
                 fake<t_dictionary>(132), 133L),
        FORWARDS(interface_, jpatchercontroller_replacesnapshot, fake<object>(134), fake<object>(135),
                 fake<symbol>(136), fake<t_dictionary>(137)),
        FORWARDS(interface_, jpatchercontroller_deletesnapshot, fake<object>(138), fake<object>(139),
                 fake<symbol>(140), 141L),
        FORWARDS(interface_, jpatchercontroller_movesnapshot, fake<object>(142), fake<object>(143),
                 fake<symbol>(144), 145L),
        FORWARDS(interface_, jpatchercontroller_namesnapshot, fake<object>(146), fake<object>(147),
                 fake<symbol>(148), fake<symbol>(149), fake<symbol>(150)),
        FORWARDS(interface_, jpatchercontroller_wrapper_begin, fake<object>(151), fake<symbol>(152)),
        FORWARDS(interface_, jpatchercontroller_wrapper_end, fake<object>(153), 154L),
        FORWARDS(interface_, jpatchercontroller_mapping_state, fake<object>(155), fake<t_dictionary>(156)),
        FORWARDS(interface_, jpatchercontroller_mapping_update, fake<object>(157), fake<t_dictionary>(158),
                 fake<t_dictionary>(159)),
        FORWARDS(interface_, jpatchercontroller_mapping_delete, fake<object>(160), fake<t_dictionary>(161),
                 char(1)),
        FORWARDS(interface_, jpatchercontroller_mapping_create, fake<object>(162), fake<t_dictionary>(163),
                 char(2)),
        FORWARDS(interface_, jpatchercontroller_parameterbanks_newbank, fake<object>(164), fake<object>(165),
                 166L, fake<symbol>(167), 168L, fake<atom>(169)),
        FORWARDS(interface_, jpatchercontroller_parameterbanks_deletebank, fake<object>(170), fake<object>(171),
                 172L),
        FORWARDS(interface_, jpatchercontroller_parameterbanks_editbank, fake<object>(173), fake<object>(174),
                 175L, fake<symbol>(176), 177L, fake<atom>(178)),

        // The object database.
        FORWARDS(interface_, qordb_addfile, fake<const char>(180), fake<long>(181)),
        FORWARDS(interface_, qordb_addfolder, short(-182)),
        FORWARDS(interface_, qordb_enablenotifications, 183L),
        FORWARDS(interface_, qordb_pathname_conform, fake<const char>(184), fake<char>(185)),
        FORWARDS(interface_, qordb_removefile, fake<const char>(186)),
        FORWARDS(interface_, qordb_removefolder, short(-187)),
        FORWARDS(interface_, qordb_transaction_start),
        FORWARDS(interface_, qordb_transaction_end),
        FORWARDS(interface_, qordb_update_setready, 188L),
        FORWARDS(interface_, qordb_user_singleton_import, fake<t_atomarray>(189)),
        FORWARDS(interface_, qordb_user_singleton_add, fake<const char>(190)),
        FORWARDS(interface_, qordb_user_singleton_remove, fake<const char>(191)),
        FORWARDS(interface_, qordb_user_singleton_exists, fake<const char>(192)),
        FORWARDS(interface_, qordb_user_singleton_getall),
        FORWARDS(interface_, qordb_getlistener),
        FORWARDS(interface_, qordb_search, fake<t_dictionary>(193), fake<t_dictionary>(194)),

        // Preferences.
        FORWARDS(interface_, preferences_getdefaultfontname),
        FORWARDS(interface_, preferences_getsystemfontname),
        FORWARDS(interface_, preferences_getdefaultfontsize),
        FORWARDS(interface_, preferences_getdefaultjpatcherintegercoordinates),
        FORWARDS(interface_, preferences_attr_gettemplate_enum, fake<object>(200), fake<void>(201),
                 fake<long>(202), fake<atom *>(203)),
        FORWARDS(interface_, preferences_define, fake<const char>(204), fake<const char>(205),
                 fake<const char>(206), fake<const char>(207), fake<const char>(208), 209L, fake_method(1),
                 fake_method(2), 210L),
        FORWARDS(interface_, preferences_defineoption, fake<const char>(211), fake<const char>(212),
                 fake<const char>(213), fake<char>(214), fake_method(3), 215L),

        // Projects.
        FORWARDS(interface_, project_getdefaultpotentialvol, true),
        FORWARDS(interface_, project_object_locatefile, fake<object>(220), fake<char>(221), fake<t_path>(222),
                 fake<t_fourcc>(223), fake<const t_fourcc>(224), 225L, 226L),
        FORWARDS(interface_, project_newfrompatcherdictionary, fake<object>(227), fake<t_dictionary>(228)),
        FORWARDS(interface_, project_newfromdevicepatcher, fake<symbol>(229), fake<object>(230)),
        FORWARDS(interface_, project_getpackagepath, fake<const char>(231)),

        // Text fields.
        FORWARDS(interface_, textfield_settext, fake<object>(240), fake<const char>(241)),
        FORWARDS(interface_, textfield_getlayoutinfo, fake<object>(242), 243L, fake<double>(244),
                 fake<double>(245), fake<long>(246), fake<double>(247), fake<double>(248)),
        FORWARDS(interface_, textfield_sizeboxtofittext, fake<object>(249), fake<symbol>(250), 251.5, 252.25),

        // Windows and the workspace.
        FORWARDS(interface_, wind_advise_explain, fake<object>(260), fake<const char>(261), fake<const char>(262),
                 fake<const char>(263), fake<const char>(264), fake<const char>(265)),
        FORWARDS(interface_, wind_allclean),
        FORWARDS(interface_, wind_quit),
        FORWARDS(interface_, qorworkspace_getglobal),
        FORWARDS(interface_, qorworkspace_prior_launch_did_crash, fake<object>(266)),

        // Collectives.
        FORWARDS(interface_, xpcoll_filesearch, fake<const char>(270), short(-271), fake<t_path>(272),
                 fake<t_fourcc>(273), fake<const t_fourcc>(274), short(275), fake<char>(276)),
        FORWARDS(interface_, xpcoll_fromvolid, short(277)),
        FORWARDS(interface_, xpcoll_getpath, fake<object>(278)),
        FORWARDS(interface_, xpcoll_getvol, fake<object>(279)),
        FORWARDS(interface_, xpcoll_gettemppath_forinstance, fake<object>(280)),
        FORWARDS(interface_, xpcoll_gettype, fake<const char>(281), short(282), fake<const t_fourcc>(283),
                 short(284), fake<t_fourcc>(285)),
        FORWARDS(interface_, xpcoll_openfile, fake<const char>(286), short(287), fake<t_filehandle>(288),
                 short(3)),
        FORWARDS(interface_, xpcoll_sourcetype, fake<const char>(289), short(290)),
        FORWARDS(interface_, xpcoll_voltoname, short(291), fake<char>(292)),
        FORWARDS(interface_, xpcoll_extload, fake<const char>(293), fake<symbol>(294), short(295)),
        FORWARDS(interface_, xpcoll_getnamedentry, fake<object>(296), fake<symbol>(297)),
    };
    return cases;
}

// The installed tables and the list of recorded calls are shared by the tests of this program, so
// the fixture puts both into a known state around each test. The slot test at the end needs
// neither and does not use it.
class InterfaceForwarders : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_recording_tables();
        // A call left over from an earlier test would break the checks that expect exactly one
        // record or none.
        recorded_calls().clear();
    }
    // Several tests take the tables away, so they are put back here rather than in those tests.
    // This also runs after a failed ASSERT, which leaves the test body early.
    void TearDown() override { qor::test::install_recording_tables(); }
};

// Each row checks four things: the answer comes back, one operation ran, it was the right one, and
// it got the arguments as given. The name matters most between neighbours of like signature, where
// a forwarder calling the wrong one could still pass on the right arguments and return the right
// answer.
TEST_F(InterfaceForwarders, EachCallsItsOwnOperationWithItsArgumentsUnchanged) {
    for (const forwarder_case &c : forwarder_cases()) {
        SCOPED_TRACE(c.op);
        // Emptied for every row, so that element 0 below is the call made by this row and the
        // count is its own.
        recorded_calls().clear();
        // The call has to come first, since the checks below read what it recorded.
        EXPECT_EQ(c.call(), c.result);
        // Two records would mean that the forwarder ran an operation twice or called a second one.
        // This is an ASSERT because element 0 is read next; when it fails, the remaining rows are
        // not run.
        ASSERT_EQ(recorded_calls().size(), 1u);
        EXPECT_EQ(recorded_calls()[0].op, c.op);
        EXPECT_EQ(recorded_calls()[0].args, c.args);
    }
}

// Walks the same rows with no table installed. The made-up pointers can be passed here too,
// because a forwarder without a table has to answer without looking at its arguments.
TEST_F(InterfaceForwarders, WithoutATableEachAnswersNothingOrZero) {
    // Must come before the loop, since SetUp has just installed the recording tables. With them
    // still in place, the rows would give their canned answers instead of the neutral ones.
    qor::test::uninstall_tables();
    for (const forwarder_case &c : forwarder_cases()) {
        SCOPED_TRACE(c.op);
        EXPECT_EQ(c.call(), c.neutral);
    }
    // One check after the loop is enough, as SetUp emptied the list and no row may add to it. A
    // record here would mean that a forwarder still reaches a table after it was uninstalled.
    EXPECT_TRUE(recorded_calls().empty());
}

// Posts have a test of their own because the table records the text itself, not the pointer to it.
// The string therefore has to be real, where the rows above can use an address that nobody reads.
TEST_F(InterfaceForwarders, PostsReachTheCoreTableWithTheirText) {
    const char *text = "metro: bad argument";
    qorcore_object_poststring(fake<object>(1), 1, 7, text);
    ASSERT_EQ(recorded_calls().size(), 1u);
    EXPECT_EQ(recorded_calls()[0].op, "object_poststring");
    // The text is wrapped in std::string so that it is compared by its characters. The object is
    // still a made-up address, compared as a pointer.
    EXPECT_EQ(recorded_calls()[0].args, repr_args(fake<object>(1), 1, 7, std::string(text)));
}

// Without a core table a post must not be lost: it is written to standard error as a line with a
// prefix for its kind. Kinds 1, 2 and 3 give "error: ", "warning: " and "bug: ", while 0 and 4
// give no prefix.
TEST_F(InterfaceForwarders, PostsWithoutACoreTableGoToStandardError) {
    qor::test::uninstall_tables();
    struct post_case {
        long kind;
        const char *text;
        const char *line;
    };
    // The last three rows are the edge cases. A text that already ends with a line feed gets no
    // second one. An empty text still gives a full line, "error: " and a line feed, and a null
    // text gives the same as an empty one.
    const post_case cases[] = {
        {0, "hello", "hello\n"},
        {1, "bad argument", "error: bad argument\n"},
        {2, "deprecated", "warning: deprecated\n"},
        {3, "inconsistent", "bug: inconsistent\n"},
        {4, "for another", "for another\n"},
        {0, "ends with a line feed\n", "ends with a line feed\n"},
        {1, "", "error: \n"},
        {1, nullptr, "error: \n"},
    };
    for (const post_case &c : cases) {
        SCOPED_TRACE(c.line);
        // The capture is started and ended once per row. GoogleTest allows only one capture of
        // standard error at a time, so the read below has to end this one before the next row
        // begins.
        testing::internal::CaptureStderr();
        qorcore_object_poststring(nullptr, c.kind, 7, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

// The argument-list forwarders: the operation must format exactly what the
// caller's format and arguments give.
TEST_F(InterfaceForwarders, ArgumentListsYieldTheCallersArguments) {
    // The formats are static so that the lambdas below can name them without a capture. This one
    // mixes a string, a long, an int, a double and a character, so an argument list read with a
    // wrong type or in a wrong order gives a different text.
    static const char fmt_mixed[] = "%s: %ld of %d at %.3f (%c)";
    // A format without conversions has to come through unchanged, with an empty argument list.
    static const char fmt_plain[] = "Choose Resume to restart the scheduler.";
    // Ten integers and a string are more than the argument registers hold on the common 64-bit
    // ABIs, so the later ones travel on the stack. The forwarder has to hand on both parts of the
    // list.
    static const char fmt_many[] = "%d %d %d %d %d %d %d %d %d %d %s";
    struct list_case {
        std::function<void()> call;
        std::string op;
        std::string args;
    };
    object *x = fake<object>(5);
    // The record is expected to hold both the format pointer and the finished text. The casts turn
    // the arrays into plain pointers, so that the format is compared as the pointer it is, while
    // the text is compared as a string. In the first row 44100L, -3, 0.125 and 'z' become "44100
    // of -3 at 0.125 (z)"; in the last, 1.5 becomes "1.500" through the three decimals of the
    // format.
    const list_case cases[] = {
        {[] { qorcore_ouchstring(fmt_mixed, "buffer~", 44100L, -3, 0.125, 'z'); }, "ouchstring",
         repr_args(static_cast<const char *>(fmt_mixed), std::string("buffer~: 44100 of -3 at 0.125 (z)"))},
        {[] { qorcore_ouchstring(fmt_plain); }, "ouchstring",
         repr_args(static_cast<const char *>(fmt_plain), std::string(fmt_plain))},
        {[] { qorcore_ouchstring(fmt_many, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, "end"); }, "ouchstring",
         repr_args(static_cast<const char *>(fmt_many), std::string("1 2 3 4 5 6 7 8 9 10 end"))},
        {[x] { qorcore_object_error_obtrusive(x, fmt_mixed, "coll", 2L, 7, 1.5, 'q'); }, "object_error_obtrusive",
         repr_args(x, static_cast<const char *>(fmt_mixed), std::string("coll: 2 of 7 at 1.500 (q)"))},
    };
    for (const list_case &c : cases) {
        SCOPED_TRACE(c.args);
        // Needed for every row because three of the four call the same operation, so an old record
        // could pass for a new one by its name.
        recorded_calls().clear();
        c.call();
        ASSERT_EQ(recorded_calls().size(), 1u);
        EXPECT_EQ(recorded_calls()[0].op, c.op);
        EXPECT_EQ(recorded_calls()[0].args, c.args);
    }
}

// The fallback has to format the arguments itself, as there is no table to do it. The first call
// gives its text without a prefix, the second puts "error: " before it, and both get a line feed
// although their formats have none.
TEST_F(InterfaceForwarders, ArgumentListsWithoutACoreTableGoToStandardError) {
    qor::test::uninstall_tables();
    // One capture spans both calls, so the comparison below also fixes the order in which the two
    // lines come out.
    testing::internal::CaptureStderr();
    qorcore_ouchstring("%s stopped after %d ms", "scheduler", 25);
    qorcore_object_error_obtrusive(nullptr, "%s: no such file", "a.json");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "scheduler stopped after 25 ms\nerror: a.json: no such file\n");
}

// The order of the operations is the layout of each table, which hosts built
// on their own rely on. On this ABI a pointer to a virtual member holds one
// plus the byte offset of its slot.
template <class C, class... M>
std::vector<std::ptrdiff_t> slots(M C::*...members) {
    // Collects the slot numbers in the order in which the members are passed, not in the order of
    // the table. The comparison with 0, 1, 2 and so on therefore fails as soon as the two orders
    // differ.
    std::vector<std::ptrdiff_t> out;
    // A generic lambda, because every member function has a pointer type of its own; the body is
    // compiled once for each of those types.
    auto slot = [&](auto member) {
        // Mirrors the two words of a member pointer: the function part and the adjustment of the
        // object pointer. Only the first is used, but the second is needed for the sizes to agree.
        struct {
            std::ptrdiff_t ptr, adj;
        } raw;
        // Stops the build on an ABI whose member pointers have another size, where the copy below
        // would read the wrong bytes.
        static_assert(sizeof raw == sizeof member);
        // The bytes are copied because the language has no cast from a member pointer to an
        // integer.
        std::memcpy(&raw, &member, sizeof raw);
        // Undoes the encoding: with pointers of 8 bytes, slot 3 lies at offset 24 and is held as
        // 25, and (25 - 1) / 8 gives 3 again.
        out.push_back((raw.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void *)));
    };
    (slot(members), ...);
    return out;
}

// Builds the expected result, so first_slots(3) is {0, 1, 2}. The number has to equal the count of
// members listed, since vectors of different length never compare equal.
std::vector<std::ptrdiff_t> first_slots(std::size_t n) {
    std::vector<std::ptrdiff_t> v(n);
    for (std::size_t i = 0; i < n; i++) v[i] = static_cast<std::ptrdiff_t>(i);
    return v;
}

// Works on the types alone, so it needs no table object and no kernel. An operation inserted in
// the middle moves the later ones and fails here: put before slot 5, it makes the sixth listed
// member answer 6. One added at the end moves nothing, so it is covered only once it is listed and
// the count raised. A virtual destructor ahead of the operations would also move them, since it
// takes slots of its own.
TEST(InterfaceTables, OperationsSitInTheirSlots) {
    {
        using C = qorcore_interface;
        // The core table has the longest list. object_poststring, the operation behind the posts
        // tested above, is the nineteenth and sits in slot 18, so its member pointer holds 18 * 8
        // + 1, or 145, with pointers of 8 bytes.
        auto s = slots<C>(
            &C::attribute_isstyleattr, &C::class_buildprototype, &C::class_cloneprototype, &C::class_parameter_init,
            &C::dictionary_copyunique_defaults, &C::event_getproject, &C::event_locatefile_collectiveload,
            &C::external_load, &C::filepreferences_update, &C::isnewex, &C::jbox_get_object,
            &C::loadbang_clearqueue, &C::loadbang_dequeue, &C::loader_setdisablesetoldreadatom, &C::loader_setpath,
            &C::qor_unlockoverdrive, &C::object_consolepurge, &C::object_parameter_alloc, &C::object_poststring,
            &C::object_refpage_get_class_info_fromclassname, &C::object_reveal, &C::ouchstring,
            &C::object_error_obtrusive, &C::packages_getpackagepath_caseinsensitive, &C::packages_getsearchpaths,
            &C::packages_path_build, &C::packages_resume_startup, &C::packages_suspend_startup,
            &C::packages_handlesupportfolder, &C::packages_getpackagebasepaths, &C::parameter_free,
            &C::parameter_map_global_midievent, &C::primload, &C::single_check, &C::textpreferences_default,
            &C::wiretap_redraw, &C::qorwindow_showoutput, &C::popup_new, &C::popup_free, &C::popup_show,
            &C::qorwindowcontroller_showstandalone, &C::qorwindowcontroller_showstandalone_frominterface,
            &C::class_attr_dynamiccolor_init, &C::object_dynamiccolor_postprocess);
        EXPECT_EQ(s, first_slots(44));
    }
    {
        using C = qorpatcher_interface;
        // The order here is not that of the rows in forwarder_cases:
        // appbuilder_logfile_forstandalonecopy takes slot 5, between
        // fillspec_getfillcolor_atposition and packages_getserverpackages, which stand side by
        // side there. New entries must follow the table, not the rows.
        auto s = slots<C>(&C::jmouse_getobject, &C::jboxgroup_restorefromdictionary,
                          &C::jboxgroup_appendtodictionary, &C::jbox_invalidate_layer,
                          &C::fillspec_getfillcolor_atposition, &C::appbuilder_logfile_forstandalonecopy,
                          &C::packages_getserverpackages, &C::snippet_file_to_dbid, &C::templates_applyattributes,
                          &C::templates_loaddefault, &C::recent_add, &C::jgraphics_path_destroy,
                          &C::jgraphics_destroy, &C::jdialog_showtext);
        EXPECT_EQ(s, first_slots(14));
    }
    {
        using C = interface_dialog;
        auto s = slots<C>(&C::open_dialog, &C::saveas_promptset, &C::saveas_autoextension,
                          &C::saveas_setselectedtype, &C::saveasdialog_extended,
                          &C::saveasdialog_extended_filetypelist, &C::getfolder, &C::dialog_setkey);
        EXPECT_EQ(s, first_slots(8));
    }
    {
        using C = input_state_interface;
        // ShiftKeyDown in slot 2 and CmdKeyDown in slot 3 also have rows in forwarder_cases.
        // Neither takes an argument, so there the recorded name is what tells them apart, and here
        // their position.
        auto s = slots<C>(&C::CmdPeriodDown, &C::OptionKeyDown, &C::ShiftKeyDown, &C::CmdKeyDown, &C::AnyKeyDown,
                          &C::CurrentOptionKeysDown, &C::IsKeyDown, &C::CtrlKeyDown, &C::AlphaLockDown,
                          &C::IsLeftMouseButtonDown);
        EXPECT_EQ(s, first_slots(10));
    }
    {
        using C = interface_jboxview;
        auto s = slots<C>(&C::jboxview_cachejboxviewattributes, &C::jboxview_can_display_containingview,
                          &C::jboxview_restorejboxviewattributes, &C::jboxview_updatescrollbars,
                          &C::jboxview_notifybgcolor, &C::jboxview_dictionary_appendattributes);
        EXPECT_EQ(s, first_slots(6));
    }
    {
        using C = interface_jed;
        EXPECT_EQ(slots<C>(&C::jed_openfile, &C::jed_binbuf), first_slots(2));
    }
    {
        using C = interface_jfont;
        EXPECT_EQ(slots<C>(&C::jfont_create, &C::jfont_destroy, &C::jfont_get_heighttocharheightratio),
                  first_slots(3));
    }
    {
        using C = interface_jpatcher;
        // Pairs such as jpatcher_workspace_add in slot 6 and jpatcher_workspace_remove in slot 7
        // show why the order matters: a host built with the two swapped would run one when the
        // other is called, with no error from the compiler or the linker.
        auto s = slots<C>(&C::jpatcher_error_obtrusive_owner, &C::jpatcher_get_outletsdisabled,
                          &C::jpatcher_set_outletsdisabled, &C::jpatcher_get_toppatcher,
                          &C::jpatcher_workspace_qtx_restore, &C::jpatcher_workspace_recoveredits,
                          &C::jpatcher_workspace_add, &C::jpatcher_workspace_remove,
                          &C::jpatcher_toolbarmods_appendtodictionary, &C::jpatcher_toolbarmods_fromdictionary,
                          &C::jpatcher_cleardependencies, &C::jpatcher_cleardependencylist,
                          &C::jpatcher_doappenddependencycachetofile, &C::jpatcher_savedependencies,
                          &C::jpatcher_restoredependencies);
        EXPECT_EQ(s, first_slots(15));
    }
    {
        using C = interface_jpatchercontroller;
        // Two operations, in slots 5 and 6, stand between jpatchercontroller_namesnapshot and
        // jpatchercontroller_wrapper_begin. Leaving them out of the list would make the next entry
        // answer 7 where 5 is expected.
        auto s = slots<C>(
            &C::jpatchercontroller_addsnapshot, &C::jpatchercontroller_replacesnapshot,
            &C::jpatchercontroller_deletesnapshot, &C::jpatchercontroller_movesnapshot,
            &C::jpatchercontroller_namesnapshot, &C::jpatchercontroller_autosavesnapshot,
            &C::jpatchercontroller_insidetransaction, &C::jpatchercontroller_wrapper_begin,
            &C::jpatchercontroller_wrapper_end, &C::jpatchercontroller_mapping_state,
            &C::jpatchercontroller_mapping_update, &C::jpatchercontroller_mapping_delete,
            &C::jpatchercontroller_mapping_create, &C::jpatchercontroller_parameterbanks_newbank,
            &C::jpatchercontroller_parameterbanks_deletebank, &C::jpatchercontroller_parameterbanks_editbank);
        EXPECT_EQ(s, first_slots(16));
    }
    {
        using C = interface_qordb;
        // The start and the end of a transaction are neighbours in slots 6 and 7, and neither
        // takes an argument, so a swap of the two would go unnoticed by a caller until it ran.
        auto s = slots<C>(&C::qordb_addfile, &C::qordb_addfolder, &C::qordb_enablenotifications,
                          &C::qordb_pathname_conform, &C::qordb_removefile, &C::qordb_removefolder,
                          &C::qordb_transaction_start, &C::qordb_transaction_end, &C::qordb_update_setready,
                          &C::qordb_user_singleton_import, &C::qordb_user_singleton_add,
                          &C::qordb_user_singleton_remove, &C::qordb_user_singleton_exists,
                          &C::qordb_user_singleton_getall, &C::qordb_getlistener, &C::qordb_search);
        EXPECT_EQ(s, first_slots(16));
    }
    {
        using C = interface_preferences;
        auto s = slots<C>(&C::preferences_getdefaultfontname, &C::preferences_getsystemfontname,
                          &C::preferences_getdefaultfontsize, &C::preferences_getdefaultjpatcherintegercoordinates,
                          &C::preferences_attr_gettemplate_enum, &C::preferences_define,
                          &C::preferences_defineoption);
        EXPECT_EQ(s, first_slots(7));
    }
    {
        using C = interface_project;
        auto s = slots<C>(&C::project_getdefaultpotentialvol, &C::project_object_locatefile,
                          &C::project_newfrompatcherdictionary, &C::project_newfromdevicepatcher,
                          &C::project_getpackagepath);
        EXPECT_EQ(s, first_slots(5));
    }
    {
        using C = interface_textfield;
        EXPECT_EQ(slots<C>(&C::textfield_settext, &C::textfield_getlayoutinfo, &C::textfield_sizeboxtofittext),
                  first_slots(3));
    }
    {
        using C = interface_wind;
        // wind_clean holds slot 1, which puts wind_allclean in slot 2 and wind_quit in slot 3.
        // Dropping an operation from a table moves the ones after it, even if nobody calls it any
        // more.
        EXPECT_EQ(slots<C>(&C::wind_advise_explain, &C::wind_clean, &C::wind_allclean, &C::wind_quit),
                  first_slots(4));
    }
    {
        using C = interface_workspace;
        EXPECT_EQ(slots<C>(&C::qorworkspace_getglobal, &C::qorworkspace_prior_launch_did_crash), first_slots(2));
    }
    {
        using C = interface_xpcoll;
        // The last of the eleven, xpcoll_getnamedentry, has to answer 10, as the slots count from
        // 0.
        auto s = slots<C>(&C::xpcoll_filesearch, &C::xpcoll_fromvolid, &C::xpcoll_getpath, &C::xpcoll_getvol,
                          &C::xpcoll_gettemppath_forinstance, &C::xpcoll_gettype, &C::xpcoll_openfile,
                          &C::xpcoll_sourcetype, &C::xpcoll_voltoname, &C::xpcoll_extload,
                          &C::xpcoll_getnamedentry);
        EXPECT_EQ(s, first_slots(11));
    }
}

}  // namespace
