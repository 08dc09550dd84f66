// The dialogs without a display: the patterns, filters and listing rule of
// the open dialog over a folder with a package and links, the save dialog's
// type choices, the fixed texts cut at their limits, the text prompt's
// buttons and answers (through the test's answerer) with the ownership of
// its text, passwords never written, the suppression flag, and the modes
// and entries of the multiple-file dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/widgets/dialogs_internal.h"
#include "app/widgets/file_types.h"
#include "folder_fixture.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_jdialog.h"

using namespace qor::app;
namespace fs = std::filesystem;

namespace {

// Calls the dialogs' helper functions and entry points directly, with type lists, names and flags
// built by hand, and checks the texts, choices and answers that come back. DISPLAY is removed once
// for the suite and a few formats are registered, which the pattern and save tests then look up.
// Prompts are answered by a callback that records what the prompt offered and supplies the reply.
// That callback and the suppression flag outlast a single test, so the teardown clears both.
// Limits are tested at the last length that fits and one past it, often with guard bytes behind
// the buffer.
t_fourcc code(const char *text) {
    t_fourcc c = 0;
    fileformat_cstrtofiletype(text, &c);
    return c;
}

// The kind tells the reader of the entry whether the suffix or the type code counts; everything
// else starts at zero.
t_filetype suffix_entry(const char *suffix) {
    t_filetype t{};
    t.kind = FILETYPE_KIND_SUFFIX;
    t.value.suffix = gensym(suffix);
    return t;
}
// Names a type by its code, which may stand for several registered suffixes, unlike an entry made
// from one suffix.
t_filetype code_entry(const char *type) {
    t_filetype t{};
    t.kind = FILETYPE_KIND_CODE;
    t.value.type = code(type);
    return t;
}
// The count starts at 0 and serves as the next free index, so the entries keep the order given,
// which the pattern tests rely on.
t_filetypelist list_of(std::initializer_list<t_filetype> entries) {
    t_filetypelist list{};
    for (const t_filetype &t : entries) list.types[list.count++] = t;
    return list;
}

class Dialogs : public qor::test::folder_test {
protected:
    static void SetUpTestSuite() {
        // Without this the machine's own display could be used and the tests would wait on real
        // windows.
        unsetenv("DISPLAY");
        // The first two formats share a code and a description on purpose: one code must expand to
        // both suffixes, and the save dialog must merge them into one choice. The other two differ
        // in both and stay separate.
        fileformat_add(gensym(".dta"), gensym("DTST"), 0, gensym("Test Data"), nullptr);
        fileformat_add(gensym(".dtb"), gensym("DTST"), 0, gensym("Test Data"), nullptr);
        fileformat_add(gensym(".dpat"), gensym("DPAT"), 0, gensym("Test Patcher"), nullptr);
        fileformat_add(gensym(".djson"), gensym("DJSN"), 0, gensym("Test JSON"), nullptr);
    }
    // Runs even after a failed assertion, so no answerer is left pointing at a local variable of a
    // test that has ended.
    void TearDown() override {
        text_dialog_setanswerer(nullptr, nullptr);
        dialogs_suppress(false);
    }
};

// --- Patterns and filters ---------------------------------------------------------------

TEST_F(Dialogs, PatternsJoinEverySuffixOfTheListInOrder) {
    struct row {
        t_filetypelist list;
        const char *expected;
    };
    // DTST expands to both of its suffixes in the order they were registered. NONE has no
    // registered suffix and adds neither a pattern nor a stray comma, and an empty list gives an
    // empty text.
    const row rows[] = {
        {list_of({suffix_entry(".txt"), suffix_entry(".json")}), "*.txt,*.json"},
        {list_of({code_entry("DTST"), suffix_entry(".txt")}), "*.dta,*.dtb,*.txt"},
        {list_of({code_entry("NONE"), suffix_entry(".txt")}), "*.txt"},
        {list_of({}), ""},
    };
    for (const row &r : rows) {
        char text[kPatternChars];
        typelist_patterns(&r.list, text, sizeof text);
        EXPECT_STREQ(text, r.expected);
    }
    EXPECT_EQ(pattern_filters("*.txt,*.json"), (std::vector<std::string>{"*.txt", "*.json"}));
    // Colon, semicolon and comma all separate patterns; the empty piece between the two semicolons
    // and the blank after the last comma are dropped.
    EXPECT_EQ(pattern_filters("*.a:*.b;;*.c, "), (std::vector<std::string>{"*.a", "*.b", "*.c"}));
    EXPECT_TRUE(pattern_filters("").empty());
}

TEST_F(Dialogs, APatternTextIsCutAtAWholePatternNeverOverrun) {
    // 15 suffixes of 61 characters ("*" + 61, then ",*" + 61 each): 62 + 14 * 63
    // = 944 bytes; a last one of 77 brings the text to 1,023 bytes, the most
    // a 1,024-byte buffer holds; one of 78 does not fit and is left out.
    for (const std::size_t last : {77u, 78u}) {
        SCOPED_TRACE(last);
        t_filetypelist list{};
        for (int i = 0; i < 15; ++i) {
            // A different letter for each of the 15 keeps the suffixes distinct; the dot and 60
            // letters make 61 characters.
            std::string s = "." + std::string(60, static_cast<char>('a' + i));
            list.types[list.count++] = suffix_entry(s.c_str());
        }
        // The last pattern adds ",*" and the suffix: 944 + 2 + 77 = 1,023, which with the closing
        // zero fills the buffer. With 78 the zero would have no room, so the text stays at 944
        // instead of ending in half a pattern.
        const std::string final_suffix = "." + std::string(last - 1, 'z');
        list.types[list.count++] = suffix_entry(final_suffix.c_str());
        // The 16 bytes past the stated size are filled with a known value and must keep it; the
        // function is told of kPatternChars alone.
        char buffer[kPatternChars + 16];
        std::memset(buffer, 0x5a, sizeof buffer);
        typelist_patterns(&list, buffer, kPatternChars);
        const std::size_t expected = last == 77 ? 1023 : 944;
        EXPECT_EQ(std::strlen(buffer), expected);
        for (std::size_t i = kPatternChars; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x5a) << "guard " << i;
    }
}

// --- What the open dialog lists --------------------------------------------------------

TEST_F(Dialogs, TheOpenDialogListsByFilterFolderPackageAndLinkTarget) {
    write("a.txt", "x");
    write("b.dat", "x");
    fs::create_directory(path("sub"));
    fs::create_directory(path("thing.app"));
    fs::create_directory_symlink(path("sub"), path("to_folder"));
    fs::create_symlink(path("a.txt"), path("to_text"));
    fs::create_symlink(path("b.dat"), path("to_data"));
    // A link to a link: the rule has to follow the chain to "a.txt", not stop at the first target.
    fs::create_symlink(path("to_text"), path("to_link"));
    fs::create_symlink(path("nowhere"), path("broken"));
    // The two links point at each other, so resolving either fails; the listing has to take that
    // as an answer and not go on following.
    fs::create_symlink(path("loop2"), path("loop1"));
    fs::create_symlink(path("loop1"), path("loop2"));
    // Upper case on purpose: the filter must match "a.txt" regardless of case.
    const std::vector<std::string> txt{"*.TXT"};
    struct row {
        const char *name;
        bool filtered, package_contents, unfiltered;
    };
    // Folders pass any filter so the user can enter them, but the package "thing.app" passes a
    // filter just when package contents are wanted. Links are judged by their target's name and
    // kind: "to_text" passes and "to_data" doesn't. Links that lead nowhere fail the filter too.
    const row rows[] = {
        {"a.txt", true, true, true},       {"b.dat", false, false, true},
        {"sub", true, true, true},         {"thing.app", false, true, true},
        {"to_folder", true, true, true},   {"to_text", true, true, true},
        {"to_data", false, false, true},   {"to_link", true, true, true},
        {"broken", false, false, true},    {"loop1", false, false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(file_listed(path(r.name), txt, false), r.filtered);
        EXPECT_EQ(file_listed(path(r.name), txt, true), r.package_contents);
        // With no patterns every row is listed, even the broken and the circular link.
        EXPECT_EQ(file_listed(path(r.name), {}, false), r.unfiltered);
    }
}

// --- The save dialog's choices ---------------------------------------------------------

TEST_F(Dialogs, SaveChoicesMergeByDescriptionPutTheNamedOneFirstAndFollowATypedName) {
    t_filetypelist text = list_of({code_entry("TEXT")});
    // With TEXT alone there is no choice to offer: the proposed name keeps its extension and the
    // saved type comes from the list itself.
    EXPECT_TRUE(save_choices(&text, "notes.txt").empty());
    EXPECT_EQ(proposed_name("notes.txt", true), "notes.txt");
    const t_filetype plain = saved_type({}, &text, "notes.txt");
    EXPECT_EQ(plain.kind, FILETYPE_KIND_CODE);
    EXPECT_EQ(plain.value.type, code("TEXT"));

    // Two entries with the same description become one choice that names both patterns.
    t_filetypelist two = list_of({suffix_entry(".dta"), suffix_entry(".dtb")});
    const std::vector<save_choice> merged = save_choices(&two, "");
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].description, "Test Data (*.dta, *.dtb)");

    t_filetypelist song = list_of({code_entry("DPAT"), code_entry("DJSN")});
    // The list has DPAT first, but the proposed name ends in ".djson", so that choice moves to the
    // front.
    const std::vector<save_choice> choices = save_choices(&song, "song.djson");
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].extensions, (std::vector<std::string>{"djson"}));
    EXPECT_EQ(choices[0].description, "Test JSON (*.djson)");
    // With choices on offer the extension is taken off the proposed name, since the chosen type
    // supplies it.
    EXPECT_EQ(proposed_name("song.djson", false), "song");
    // The indexes follow the reordered choices, so ".dpat" is now 1 and ".djson" is 0. A name
    // without an extension matches none and gives -1.
    EXPECT_EQ(choice_for_name(choices, "x.dpat"), 1);
    EXPECT_EQ(choice_for_name(choices, "x.djson"), 0);
    EXPECT_EQ(choice_for_name(choices, "x"), -1);
    // The extension the user typed decides the type, even though the first choice is the JSON one.
    const t_filetype typed = saved_type(choices, &song, "x.dpat");
    EXPECT_EQ(typed.kind, FILETYPE_KIND_CODE);
    EXPECT_EQ(typed.value.type, code("DPAT"));
    // An extension that belongs to none of the choices gives the code 0 and does not fall back to
    // the first choice.
    EXPECT_EQ(saved_type(choices, &song, "x.other").value.type, 0u);
}

TEST_F(Dialogs, DescriptionEndingsAndExtensionPiecesAreCutNeverOverrun) {
    // " (" + three pieces of 61 bytes and one of 63, joined by ", ", + ")":
    // 2 + 246 + 6 + 1 = 255 bytes, the most the ending holds; one byte more
    // and the last piece is left out.
    auto ext = [](std::size_t n, char c) { return std::string(n, c); };
    // Each piece is "*." and the extension, so 59 letters make 61 bytes and 61 letters make 63.
    const std::vector<std::string> at_limit{ext(59, 'a'), ext(59, 'b'), ext(59, 'c'), ext(61, 'd')};
    const std::string fits = description_end(at_limit);
    EXPECT_EQ(fits.size(), kDescriptionEndChars - 1);
    EXPECT_NE(fits.find(ext(61, 'd')), std::string::npos);
    // One letter more in the first piece brings the whole to 256 bytes. Without the last piece and
    // its separator there remain 2 + 62 + 61 + 61 + 4 + 1 = 191.
    const std::vector<std::string> one_past{ext(60, 'a'), ext(59, 'b'), ext(59, 'c'), ext(61, 'd')};
    const std::string cut = description_end(one_past);
    EXPECT_EQ(cut.size(), 191u) << "the last piece is left out whole";
    EXPECT_EQ(cut.find('d'), std::string::npos);
    // The piece "*." + 62 bytes would be 64: it is cut to 63.
    EXPECT_EQ(description_end({ext(62, 'x')}), " (*." + ext(61, 'x') + ")");
    // This extension makes exactly 63 bytes with "*." and passes uncut, so it gives the same text
    // as the longer one above.
    EXPECT_EQ(description_end({ext(61, 'x')}), " (*." + ext(61, 'x') + ")");
    EXPECT_EQ(description_end({"a", "b"}), " (*.a, *.b)");
}

TEST_F(Dialogs, NamesAreCutAtACharacterBoundary) {
    std::string e_acute;
    // Each character takes two bytes, so a cut at an odd byte count would split one.
    for (int i = 0; i < 300; ++i) e_acute += "\xc3\xa9";  // 600 bytes
    char buffer[512 + 8];
    std::memset(buffer, 0x5a, sizeof buffer);
    copy_cut_text(buffer, 512, e_acute);
    // Of 512 bytes one is for the closing zero. 255 characters take 510 of the remaining 511, and
    // the single byte left can't hold another.
    EXPECT_EQ(std::strlen(buffer), 510u) << "the 256th character would be split";
    // The one-byte letter in front shifts the characters: 1 + 255 * 2 = 511, which uses the space
    // fully.
    copy_cut_text(buffer, 512, "a" + e_acute);
    EXPECT_EQ(std::strlen(buffer), 511u);
    copy_cut_text(buffer, 512, std::string(600, 'n'));
    EXPECT_EQ(std::strlen(buffer), 511u);
    for (std::size_t i = 512; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x5a);
}

// --- The text prompt -----------------------------------------------------------------------

struct prompt_answer {
    // The code, the text and the tick are what the test wants answered; the members after them are
    // filled in from the request the prompt made.
    long code;
    std::string typed;
    bool tick;
    std::vector<std::string> buttons;  // seen, "-" for none
    bool field = false, password = false, checked_in = false;
};

// Called in place of a window. It notes what the request offers and then writes the reply into the
// same request.
long answer_prompt(text_request &r, void *arg) {
    auto *a = static_cast<prompt_answer *>(arg);
    a->buttons.clear();
    for (const char *b : r.buttons) a->buttons.push_back(b ? b : "-");
    a->field = r.field;
    a->password = r.password;
    // Has to be read before the reply's tick overwrites the same member below; otherwise the
    // record would show the answer, not the state at opening.
    a->checked_in = r.checked;
    r.entered = a->typed;
    r.checked = a->tick;
    return a->code;
}

TEST_F(Dialogs, PromptFlagsChooseTheButtonsAndTheAnswers) {
    struct row {
        long flags;
        long code;
        long expected;
        std::vector<std::string> buttons;
        bool field;
    };
    // 0x54 is 0x14 with 0x40 added, and the Cancel button goes. The third button answers 2 where
    // it exists; in the 0x08 row there is none, so the same code answers 0, as does a prompt
    // closed some other way.
    const row rows[] = {
        {0x14, ANSWER_DEFAULT, 1, {"Yes", "Cancel", "No"}, false},
        {0x14, ANSWER_ALTERNATE, 0, {"Yes", "Cancel", "No"}, false},
        {0x14, ANSWER_OTHER, 2, {"Yes", "Cancel", "No"}, false},
        {0x54, ANSWER_OTHER, 2, {"Yes", "-", "No"}, false},
        {0x00, ANSWER_DEFAULT, 1, {"OK", "Cancel", "-"}, true},
        {0x08, ANSWER_OTHER, 0, {"OK", "-", "-"}, true},
        {0x00, 0, 0, {"OK", "Cancel", "-"}, true},  // closed some other way
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.flags);
        prompt_answer a{r.code, "typed", false, {}};
        text_dialog_setanswerer(&answer_prompt, &a);
        // Starts as a pointer that is not null, so a null afterwards proves that the call wrote
        // it.
        char *out = reinterpret_cast<char *>(0x1);
        EXPECT_EQ(cocoa_utils_textdialog("Name?", "x", nullptr, r.flags, &out, nullptr), r.expected);
        EXPECT_EQ(a.buttons, r.buttons);
        EXPECT_EQ(a.field, r.field);
        // The typed text is handed out just when there was a field and the user confirmed; in the
        // other rows the pointer becomes null, though the answerer supplied a text.
        if (r.field && r.expected == 1)
            EXPECT_STREQ(out, "typed");
        else
            EXPECT_EQ(out, nullptr);
    }
    // Without a field the text is the secondary text: a confirmed question
    // leaves the out pointer null.
    prompt_answer yes{ANSWER_DEFAULT, "ignored", false, {}};
    text_dialog_setanswerer(&answer_prompt, &yes);
    char *out = nullptr;
    EXPECT_EQ(cocoa_utils_textdialog("Sure?", "really", nullptr, 0x04, &out, nullptr), 1);
    EXPECT_EQ(out, nullptr);
    // The check box: its byte comes back 0 without 0x20, else its state.
    yes.tick = true;
    // Starts at 1 so that the 0 expected below must have been written by the call, although the
    // answerer ticks the box.
    char checked = 1;
    cocoa_utils_textdialog("m", "t", "Remember", 0x00, &out, &checked);
    EXPECT_EQ(checked, 0);
    EXPECT_FALSE(yes.checked_in) << "no check box, so nothing ticked at opening";
    // The same 1 now has to reach the prompt as the box's opening state, because 0x20 shows the
    // box.
    checked = 1;
    cocoa_utils_textdialog("m", "t", "Remember", 0x20, &out, &checked);
    EXPECT_TRUE(yes.checked_in);
    EXPECT_EQ(checked, 1);
    // The exported prompts: with a check-box title the box shows.
    yes.tick = false;
    // The answerer now leaves the box unticked, so the byte goes from 1 to 0.
    checked = 1;
    EXPECT_EQ(jdialog_showtext_withtoggle("m", "t", "Remember", 0, &out, &checked), 1);
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(jdialog_showtext("m", "t", 0x02, &out), 1);
    EXPECT_TRUE(yes.password);
}

// The prompt's text belongs to the dialog code, not to the caller: the pointer holds until another
// prompt is confirmed.
TEST_F(Dialogs, ThePromptKeepsItsTextUntilTheNextConfirmedPrompt) {
    prompt_answer a{ANSWER_DEFAULT, "first", false, {}};
    text_dialog_setanswerer(&answer_prompt, &a);
    char *first = nullptr;
    ASSERT_EQ(jdialog_showtext("Name?", "", 0, &first), 1);
    // A copy is taken because the pointer itself must not be read after the next confirmed prompt.
    const std::string copied = first;  // what every caller inside does at once
    a.typed = "second";
    char *second = nullptr;
    ASSERT_EQ(jdialog_showtext("Name?", "", 0, &second), 1);  // frees the first
    EXPECT_STREQ(second, "second");
    // A cancelled prompt gives null for its own text and must not release the one handed out
    // before.
    a.code = ANSWER_ALTERNATE;
    char *third = nullptr;
    EXPECT_EQ(jdialog_showtext("Name?", "", 0, &third), 0);
    EXPECT_EQ(third, nullptr);
    EXPECT_STREQ(second, "second") << "a cancelled prompt leaves the last text valid";
    EXPECT_EQ(copied, "first");
}

// The default text of a password prompt may be a password, so the written prompt carries the
// message alone.
TEST_F(Dialogs, WithoutADisplayAPasswordPromptWritesNoFieldTextAndCancels) {
    ::testing::internal::CaptureStderr();
    char *out = nullptr;
    const long result = cocoa_utils_textdialog("Password for server", "hunter2-secret", nullptr, 0x02, &out, nullptr);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, nullptr);
    // Shows that the prompt was really written, without which the check that the field text is
    // absent would prove little.
    EXPECT_NE(written.find("Password for server"), std::string::npos);
    EXPECT_EQ(written.find("hunter2"), std::string::npos) << written;
    char name[512] = "me";
    char password[512] = "hunter2";
    // A cancelled request returns 0 and leaves the caller's password buffer as it was.
    EXPECT_EQ(jdialog_getnameandpassword(name, password), 0);
    EXPECT_STREQ(password, "hunter2");
}

// --- Suppression and the alerts without a display ---------------------------------------

void completion(void *context, long result) { static_cast<std::vector<long> *>(context)->push_back(result); }

// Under suppression the text prompts answer 0 and the file, folder and box editor dialogs answer
// -1, with the caller's variables untouched in each case.
TEST_F(Dialogs, SuppressionAnswersAtOnceWithoutOutputButTheMultipleAndAsyncDialogsStillShow) {
    dialogs_suppress(true);
    ::testing::internal::CaptureStderr();
    // The caller's buffers keep what they held: nothing is written.
    char *const given = reinterpret_cast<char *>(0x1);
    char *out = given;
    // Neither 0 nor 1, so a write of either state would show.
    char checked = 7;
    EXPECT_EQ(jdialog_showtext("m", "t", 0, &out), 0);
    EXPECT_EQ(jdialog_showtext_withtoggle("m", "t", "Remember", 0, &out, &checked), 0);
    EXPECT_EQ(out, given);
    EXPECT_EQ(checked, 7);
    char name[QOR_FILENAME_CHARS] = "x";
    t_path path = 5;
    t_filetype type{};
    t_filetypelist list{};
    EXPECT_EQ(jdialog_getfile_filetypelist(name, &path, &type, &list, 0, "", ""), -1);
    EXPECT_EQ(jdialog_choosefolder(&path, 0), -1);
    EXPECT_EQ(jdialog_savefile_filetypelist(name, &path, &type, &list, 0, "proposed", "", "", 1), -1);
    EXPECT_STREQ(name, "x");
    EXPECT_EQ(path, 5);
    // Just an address that is not null, not a real box; it serves because the suppressed call
    // answers without using it.
    object *box = reinterpret_cast<object *>(&list);
    EXPECT_EQ(jdialog_boxeditorwindow(box, nullptr, "h", "t", 0, &out), -1);
    EXPECT_EQ(out, given);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Not suppressed: without a display the multiple panel cancels and the
    // alert that does not wait completes with 0 after writing itself.
    t_linklist *chosen = reinterpret_cast<t_linklist *>(0x1);
    // Here 1 means cancelled, and the list pointer is set to null, unlike the suppressed dialogs
    // above, which leave theirs alone.
    EXPECT_EQ(jdialog_open_dialog_multi(&chosen, 0, nullptr, 0), 1);
    EXPECT_EQ(chosen, nullptr);
    std::vector<long> ended;
    ::testing::internal::CaptureStderr();
    // The return value 0 and the dialog's result are separate things: the result goes to the
    // completion function, which adds it to the vector passed as context.
    EXPECT_EQ(jdialog_show2button_async(&ended, "Title", "Go on?", "Go", "Stop", &completion, nullptr), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Go on?"), std::string::npos);
    // One entry shows that the completion ran exactly once, and before the call returned.
    EXPECT_EQ(ended, (std::vector<long>{0}));
}

TEST_F(Dialogs, WithoutADisplayAnAlertWritesItselfAndAnswersItsCancellingButton) {
    ::testing::internal::CaptureStderr();
    // A null message answers 0, which is none of the button numbers 1, 2 and 3.
    EXPECT_EQ(wind_advise_impl(nullptr, nullptr, "x", "OK", nullptr, nullptr, 1, 1, 1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a null message shows nothing";
    // The answer is the one its cancelling button gives: 1 the first, 3 the
    // second, 2 the third.
    struct row {
        // A single button is its own cancelling one. An empty third label counts as no button, so
        // "Later" answers 3. Where a button is labelled "Cancel" it decides by its label, not its
        // place: second in the "Save" row, third in the "Yes" row.
        const char *b1, *b2, *b3;
        short expected;
    } rows[] = {
        {"OK", nullptr, nullptr, 1},
        {"OK", "Cancel", nullptr, 3},
        {"Now", "Later", "", 3},
        {"Save", "Cancel", "Don't Save", 3},
        {"Yes", "No", "Cancel", 2},
        {"Keep", "Discard", "Cancel", 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.b1) + " " + (r.b2 ? r.b2 : "-") + " " + (r.b3 ? r.b3 : "-"));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(wind_advise_impl(nullptr, "Question?", "", r.b1, r.b2, r.b3, 1, 1, 1), r.expected);
        const std::string written = ::testing::internal::GetCapturedStderr();
        // The labels are written in brackets, so the output shows which buttons the alert would
        // have had.
        EXPECT_NE(written.find(std::string("[") + r.b1 + "]"), std::string::npos) << written;
    }
}

// --- The multiple-file dialog ------------------------------------------------------------

TEST_F(Dialogs, TheMultipleDialogsModeFollowsItsTypes) {
    // The code "fold" stands for folders; the arrays cover it alone, mixed with a file type, and
    // absent.
    const t_fourcc fold[] = {code("fold")};
    const t_fourcc fold_and_text[] = {code("fold"), code("TEXT")};
    const t_fourcc text[] = {code("TEXT"), code("JSON")};
    // No types at all is the one case in this table that allows several files at once.
    EXPECT_EQ(multiple_mode(nullptr, 0), PANEL_FILES | PANEL_SEVERAL);
    EXPECT_EQ(multiple_mode(fold, 1), PANEL_FOLDERS);
    EXPECT_EQ(multiple_mode(fold_and_text, 2), PANEL_FILES | PANEL_FOLDERS);
    EXPECT_EQ(multiple_mode(text, 2), PANEL_FILES);
    // A negative count gives mode 0 even though the array itself holds valid types.
    EXPECT_EQ(multiple_mode(text, -1), 0);
}

// A folder entry's path is the chosen folder itself, with no name beside it; a file entry's path
// is the folder that holds the file.
TEST_F(Dialogs, AChosenFolderHasAnEmptyNameAndTheTypeFold) {
    fs::create_directory(path("chosen"));
    write("notes.txt", "x");
    t_jdialog_file *folder = multiple_entry(path("chosen"));
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder->name, "");
    EXPECT_EQ(folder->type, code("fold"));
    char leaf[QOR_PATH_CHARS];
    t_path chosen = 0;
    // Looks up the folder's number independently, to compare with the one in the entry.
    ASSERT_EQ(path_frompathname(path("chosen").c_str(), &chosen, leaf), 0);
    EXPECT_EQ(folder->path, chosen);
    t_jdialog_file *file = multiple_entry(path("notes.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->name, "notes.txt");
    EXPECT_EQ(file->path, folder_);
    EXPECT_EQ(file->type, code("TEXT"));
    // Each entry is a separate allocation that passes to the caller, who frees it.
    sysmem_freeptr(folder);
    sysmem_freeptr(file);
}

}  // namespace
