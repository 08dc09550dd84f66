// The Audio category: its statements over the file index (search texts that
// hold quotes and wildcards among them), the duration range and the
// built-in switch, the range and details texts, and previews played by the
// test's doubles of the audio engine's players.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "content/search/search_services.h"

using namespace qor::content;
using namespace qor::test::audio;
using qor::test::results_catcher;

namespace {

// gensym hands out one symbol per text, so the symbol checks further down, such as current against
// S(""), compare pointers and still compare the names.
symbol *S(const char *s) { return gensym(s); }

// Adds to the audio fixture a way to fill the index, to search as the browser model does and to
// lay out the option boxes, which the tests then drive through state().
class AudioCategory : public audio_test {
protected:
    // Files of the index, with their duration metadata (none for -1).
    void index(const std::vector<std::tuple<std::string, double, bool>> &files) {
        // The rows share root_ as their path, an empty status and the kind "audiofile", the two
        // values that the base statement filters on.
        std::vector<index_row> rows;
        for (const auto &[name, ms, factory] : files) {
            index_row r{{"_name", name}, {"_filename", name}, {"_kind", "audiofile"}, {"_status", ""},
                        {"_path", root_}, {"_factory", factory ? "1" : "0"}};
            // A negative duration leaves the _meta column out altogether. Otherwise to_string
            // writes six decimals, so 5 is stored as {"duration": 5.000000}.
            if (ms >= 0) r.push_back({"_meta", "{\"duration\": " + std::to_string(ms) + "}"});
            rows.push_back(r);
        }
        // A failed ASSERT returns from this helper, not from the test that called it.
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
        // The base scan has to come after the build, since it is what brings the category's rows
        // in line with the new index.
        object_method(browsermodel_get(), S("basequery"), owner());
    }
    // The display names the category keeps for a search on a tab.
    std::vector<std::string> query(const char *text = "", long tab = 0) {
        results_catcher catcher;
        t_dictionary *q = dictionary_new();
        dictionary_appendsym(q, S("text"), S(text));
        dictionary_appendsym(q, S("category"), S("browser_audio"));
        dictionary_appendsym(q, S("classnamespace"), S("box"));
        t_dictionary *extra = dictionary_new();
        dictionary_appendlong(extra, S("label"), tab);
        // The nested dictionary belongs to q from here on, so freeing q below frees both.
        dictionary_appenddictionary(q, S("extra"), reinterpret_cast<object *>(extra));
        object_method(browsermodel_get(), S("query"), catcher.get(), owner(), q);
        object_free(reinterpret_cast<object *>(q));
        std::vector<std::string> names;
        for (long i = 0; i < catcher.rows(); ++i) names.push_back(catcher.field(i, "displayname"));
        return names;
    }
    // Lays the options out in a patcher of the test's own, as the browser does.
    void layout() {
        // Made once and kept, so a second layout after a close goes into the same patcher.
        if (!patcher_) patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        browser_rect band{0, 30, 300, 28};
        using layout_fn = void (*)(object *, object *, object *, object *, browser_rect *);
        // zgetfn returns an untyped method pointer. The cast must match the method's real
        // signature, as nothing checks the arguments of this direct call.
        reinterpret_cast<layout_fn>(zgetfn(owner(), S("option_layout")))(owner(), nullptr, patcher_, nullptr, &band);
    }
    // The owner is freed while the patcher it laid its boxes out in still exists, then the
    // patcher, then the base fixture's part. owner_ is nulled so that no later step sees a freed
    // pointer.
    void TearDown() override {
        if (owner_) {
            object_free(owner_);
            owner_ = nullptr;
        }
        if (patcher_) object_free(patcher_);
        patcher_ = nullptr;
        audio_test::TearDown();
    }
    object *patcher_ = nullptr;
};

TEST_F(AudioCategory, BaseStatementIsHandedOutOncePerScan) {
    using base_fn = void (*)(object *, long, const char **);
    auto base = reinterpret_cast<base_fn>(zgetfn(owner(), S("basequery")));
    const char *sql = nullptr;
    // The method is asked by index: 0 yields the one statement and 1 yields null, which ends the
    // list.
    base(owner(), 0, &sql);
    ASSERT_NE(sql, nullptr);
    EXPECT_STREQ(sql, "SELECT _filename, _path, _meta, _package FROM _things WHERE _status = '' AND _kind IS "
                      "'audiofile'");
    base(owner(), 1, &sql);
    EXPECT_EQ(sql, nullptr);
    // finalize 1 tells the category that its scan is done. From then on index 0 yields null as
    // well.
    object_method(owner(), S("finalize"), reinterpret_cast<void *>(1));
    base(owner(), 0, &sql);
    EXPECT_EQ(sql, nullptr) << "built: no base scan until finalize 0";
}

// The collections' tabs follow the collections at every base scan, also
// when the index has not changed in between.
TEST_F(AudioCategory, CollectionTabsFollowTheCollectionsOnAnUnchangedIndex) {
    // The lambdas below hold a reference to the local map, so the saved services must be back in
    // place before this test returns. The checks are EXPECTs, which let it run on to that point.
    const search_services saved = search_services_get();
    // Captured by reference: assigning a new map changes what the services answer without setting
    // them again.
    std::map<std::string, std::string> lists;  // collection name to its files
    search_services services = saved;
    services.collection_names = [&lists](long flags) {
        std::vector<std::string> names;
        // Names are given out only when the lowest flag bit is set; other requests get an empty
        // list.
        if (flags & 1)
            for (const auto &l : lists) names.push_back(l.first);
        return names;
    };
    // No package collections, so the tabs can come from the map alone.
    services.package_collection_names = [] { return std::vector<std::pair<std::string, std::vector<std::string>>>{}; };
    services.find_collection = [&lists](const std::string &, const std::string &name, std::string &type,
                                        std::string &contents) {
        const auto found = lists.find(name);
        if (found == lists.end()) return false;
        type = "filelist";
        // The contents of a collection are here a single file name, which is matched against the
        // indexed files.
        contents = found->second;
        return true;
    };
    set_search_services(services);
    const auto tabs = [this] { return qor::test::scanned_tab_labels(owner(), 3); };
    lists = {{"Mine", "a.wav"}};
    categoryowner_collections_changed();
    index({{"a.wav", -1, false}, {"b.wav", -1, false}});
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Mine"}));
    // The index is not rebuilt here. "Theirs" names an indexed file and gets a tab; "Empty" names
    // gone.wav, which is not indexed, and gets none.
    lists = {{"Theirs", "b.wav"}, {"Empty", "gone.wav"}};
    categoryowner_collections_changed();
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Theirs"}));
    lists.clear();
    categoryowner_collections_changed();
    EXPECT_TRUE(tabs().empty());
    set_search_services(saved);
    categoryowner_collections_changed();
}

// Search texts with a quote and the LIKE wildcards find only what they say.
TEST_F(AudioCategory, SearchTextsStayInsideTheirLiterals) {
    // The names come in pairs that an unescaped text would mix up: as a wildcard, a_b would also
    // match axb.wav, and 50% would also match 500 mix.wav. A bare quote in it's would end the SQL
    // literal early.
    index({{"it's a loop.wav", -1, false}, {"a_b.wav", -1, false}, {"axb.wav", -1, false},
           {"50% mix.wav", -1, false}, {"500 mix.wav", -1, false}});
    EXPECT_EQ(query("it's"), (std::vector<std::string>{"it's a loop.wav"}));
    EXPECT_EQ(query("a_b"), (std::vector<std::string>{"a_b.wav"}));
    EXPECT_EQ(query("50%"), (std::vector<std::string>{"50% mix.wav"}));
    // The plain text matches in the middle of a name and finds both mix files, so the escaping
    // does not narrow ordinary searches.
    EXPECT_EQ(query("mix").size(), 2u);
}

// The rows come in the name order of the index, capitals and small letters
// alike, every other character by its bytes: digits as text, accented
// letters after the plain ones. Names equal but for case keep the order they
// were indexed in. A search ignores the case of plain letters only.
TEST_F(AudioCategory, RowsKeepTheIndexNameOrder) {
    // Indexed out of order on purpose, except that Loop, LOOP and loop come in the order in which
    // the ties must stay.
    index({{"kick.wav", -1, false}, {"Zap.wav", -1, false}, {"Été.wav", -1, false}, {"KICK 10.wav", -1, false},
           {"kïck.wav", -1, false}, {"Loop.wav", -1, false}, {"apple.wav", -1, false}, {"kick 9.wav", -1, false},
           {"1.wav", -1, false}, {"LOOP.wav", -1, false}, {"_under.wav", -1, false}, {"Kick 2.wav", -1, false},
           {"ete.wav", -1, false}, {"01.wav", -1, false}, {"loop.wav", -1, false}});
    struct row {
        const char *text;
        std::vector<std::string> kept;
    };
    // A blank sorts before a dot, so "kick 9.wav" precedes "kick.wav", and "KICK 10" precedes
    // "Kick 2" because 1 is less than 2 as text. The underscore comes before the letters as it
    // sorts below small a. "ÏCK" finds nothing because Ï is not folded to ï, while "KI" finds the
    // same files as "kick".
    const row cases[] = {
        {"",
         {"01.wav", "1.wav", "_under.wav", "apple.wav", "ete.wav", "KICK 10.wav", "Kick 2.wav", "kick 9.wav",
          "kick.wav", "kïck.wav", "Loop.wav", "LOOP.wav", "loop.wav", "Zap.wav", "Été.wav"}},
        {"kick", {"KICK 10.wav", "Kick 2.wav", "kick 9.wav", "kick.wav"}},
        {"KI", {"KICK 10.wav", "Kick 2.wav", "kick 9.wav", "kick.wav"}},
        {"ïck", {"kïck.wav"}},
        {"ÏCK", {}},
        {"té", {"Été.wav"}},
        {"1", {"01.wav", "1.wav", "KICK 10.wav"}},
        {"oop", {"Loop.wav", "LOOP.wav", "loop.wav"}},
        {"e", {"_under.wav", "apple.wav", "ete.wav"}},
    };
    for (const row &c : cases) EXPECT_EQ(query(c.text), c.kept) << "text \"" << c.text << "\"";
}

TEST_F(AudioCategory, BuiltInSwitchOffDropsFactoryFilesAndSurvivesARestart) {
    index({{"mine.wav", -1, false}, {"factory.wav", -1, true}});
    layout();
    EXPECT_EQ(valuebox_first(state().builtin_box), 1) << "the switch shows the setting";
    EXPECT_EQ(query().size(), 2u);
    // Changing the box is enough: the next query leaves the factory file out without a new index
    // or base scan.
    valuebox_change(state().builtin_box, {0});
    EXPECT_EQ(query(), (std::vector<std::string>{"mine.wav"}));
    using query_fn = void (*)(object *, symbol *, t_dictionary *, const char **);
    const char *sql = nullptr;
    // Asks for the statement itself, with an empty text and no extra dictionary, to show that the
    // filter is part of the SQL.
    reinterpret_cast<query_fn>(zgetfn(owner(), S("query")))(owner(), S(""), nullptr, &sql);
    EXPECT_NE(std::string(sql).find("AND (_factory != 1)"), std::string::npos);

    // The range is the session's, the switch is kept.
    valuebox_change(state().range, {10, 40});
    EXPECT_EQ(state().low, 10);
    // Ends the session before the restart. owner_ is nulled so that TearDown does not free the
    // same object again.
    object_free(owner_);
    owner_ = nullptr;
    audio_category_restart();
    // The switch is still off after the restart, while the range is back at 25 to 75 and not at
    // the 10 to 40 set above.
    EXPECT_FALSE(state().builtin);
    EXPECT_EQ(state().low, 25);
    EXPECT_EQ(state().high, 75);
}

TEST_F(AudioCategory, DurationRangeNarrowsFilesWithMetadata) {
    // 5 ms, 50 ms, 5 s and a file without metadata.
    index({{"click.wav", 5, false}, {"hit.wav", 50, false}, {"pad.wav", 5000, false}, {"plain.wav", -1, false}});
    layout();
    struct row {
        bool use;
        double low, high;
        std::vector<std::string> kept;
    };
    // The ends are steps of the duration scale, not milliseconds: 36 stands for 200 ms and 127 for
    // 1,200,000 ms, while 128 leaves the top open. With 20 to 40 the 5 ms click falls below 27 ms
    // and the 5 s pad lies above 300 ms, so the 50 ms hit remains.
    const row cases[] = {
        {false, 25, 75, {"click.wav", "hit.wav", "pad.wav", "plain.wav"}},  // off: all pass
        {true, 0, 0, {"click.wav", "hit.wav", "pad.wav"}},                  // on, no range: metadata needed
        {true, 0, 36, {"click.wav", "hit.wav"}},                            // below 200 ms
        {true, 36, 128, {"pad.wav"}},                                       // 200 ms and up, no top
        {true, 36, 127, {"pad.wav"}},
        {true, 20, 40, {"hit.wav"}},  // from 1,200 samples (27 ms) to 300 ms
    };
    for (const row &c : cases) {
        // Both boxes are set for every case, so none depends on what the case before it left
        // behind.
        valuebox_change(state().duration_box, {c.use ? 1.0 : 0.0});
        valuebox_change(state().range, {c.low, c.high});
        EXPECT_EQ(query(), c.kept) << "use " << c.use << " range " << c.low << ".." << c.high;
    }
}

TEST_F(AudioCategory, RangeTextsAndScale) {
    // When both ends are counted in samples the unit is written once, at the end. The two blanks
    // after 40 are part of the text.
    EXPECT_EQ(audio_describerange(4, 20), "40  - 1200 samples");
    EXPECT_EQ(audio_describerange(25, 128), "2500 samples - ");
    // Step 127 is written as an open end just like 128, although the scale below still gives it a
    // value.
    EXPECT_EQ(audio_describerange(40, 127), "300 ms - ");
    EXPECT_EQ(audio_describerange(60, 121), "00:01 - 01:00");
    EXPECT_EQ(audio_describerange(-3, 500), audio_describerange(0, 128)) << "indexes are clipped";
    // Between steps 35 and 36 the scale passes from sample counts to times: 8000 samples at 44.1
    // per ms are about 181 ms, and the next step is 200 ms.
    EXPECT_DOUBLE_EQ(audio_duration_scale(35), 8000 / 44.1);
    EXPECT_DOUBLE_EQ(audio_duration_scale(36), 200);
    EXPECT_DOUBLE_EQ(audio_duration_scale(70), 1500);
    EXPECT_DOUBLE_EQ(audio_duration_scale(124), 90000);
    EXPECT_DOUBLE_EQ(audio_duration_scale(127), 1200000);
    layout();
    EXPECT_EQ(valuebox_text(state().range_label), "2500 samples - 00:02") << "the label shows 25..75";
}

// The duration as a dictionary read of the whole text finds it.
bool dictionary_duration(const char *meta, double *ms) {
    t_dictionary *d = dictionary_new();
    bool found = false;
    // The tests run in order, so the entry is looked up only in a text that parsed. A parse error,
    // a missing key and a value that cannot be read as a float all end as not found.
    if (dictionary_deserializeblob(d, static_cast<long>(std::strlen(meta)), meta) == 0 &&
        dictionary_hasentry(d, S("duration")))
        found = dictionary_getfloat(d, S("duration"), ms) == 0;
    // The result is gathered in found instead of being returned early, so the dictionary is freed
    // on every path.
    object_free(reinterpret_cast<object *>(d));
    return found;
}

// Plain duration texts are read in place, everything else as a dictionary;
// either way the duration is the one the dictionary holds.
TEST_F(AudioCategory, StoredDurationsReadInPlaceAgreeWithTheDictionary) {
    // in_place says whether the quick reader must accept the text, not whether the text holds a
    // duration: 1e3 is refused there and left to the dictionary.
    struct row {
        const char *meta;
        bool in_place;
    };
    // Accepted are a lone "duration" key and a plain decimal number, with white space between the
    // parts. Exponents, strings, further keys, escapes in the key, leading zeros, a point without
    // digits on both sides and trailing text are refused. 9007199254740993 is 2^53 + 1, which no
    // double holds, so the quick reader must round it just as the dictionary does.
    const row rows[] = {
        {R"({"duration": 1500})", true},
        {" { \"duration\" : 12.25 } ", true},
        {"\t{\n\"duration\"\r:0.5}\n", true},
        {R"({"duration": -0})", true},
        {R"({"duration": 0.000001})", true},
        {R"({"duration": 9007199254740993})", true},     // past the doubles' integers
        {R"({"duration": 99999999999999999999})", true},  // past 64-bit integers
        {R"({"duration": 1e3})", false},
        {R"({"duration": 1.5E-2})", false},
        {R"({"duration": "5"})", false},
        {R"({"duration": 5, "rate": 44100})", false},
        {R"({"rate": 44100, "duration": 5})", false},
        {R"({"duration": 05})", false},
        {R"({"duration": 5.})", false},
        {R"({"duration": .5})", false},
        {R"({"duration": +5})", false},
        {R"({"Duration": 5})", false},
        {R"({"dura\u0074ion": 5})", false},
        {R"({"duration": 5} x)", false},
        {R"({"duration": 5)", false},
        {R"({"duration": })", false},
        {"{}", false},
        {"", false},
    };
    for (const row &r : rows) {
        // A separate variable for each of the three readers, so that a value left by one cannot
        // pass for the result of another.
        double in_place = -1, read = -1, dict = -1;
        EXPECT_EQ(audio_stored_duration(r.meta, &in_place), r.in_place) << r.meta;
        const bool found = dictionary_duration(r.meta, &dict);
        if (r.in_place) {
            EXPECT_TRUE(found) << r.meta;
            // An exact comparison on purpose: a difference in the last bit would make a file's
            // duration depend on how its text was read.
            EXPECT_EQ(in_place, dict) << r.meta;
        }
        // The combined reader must agree with the dictionary for refused texts too, also in
        // finding nothing.
        EXPECT_EQ(audio_metadata_duration(r.meta, &read), found) << r.meta;
        if (found) EXPECT_EQ(read, dict) << r.meta;
    }
    // A null text is refused before the output pointer is used, so that may be null as well.
    EXPECT_FALSE(audio_stored_duration(nullptr, nullptr));
}

TEST_F(AudioCategory, DetailsLines) {
    struct row {
        sndfile_details info;
        const char *line;
    };
    // The fields are rate, channels, bytes per sample and frames. 24000 frames at 48000 give 500
    // ms, and 3 bytes give 24 bits; 441 frames are short enough to be shown as samples, and 125
    // seconds become 02:05.
    const row cases[] = {
        {{44100, 1, 2, 441}, "441 samples, 1 channel, 16 bits"},
        {{48000, 2, 3, 24000}, "500 ms, 2 channels, 24 bits"},
        {{44100, 2, 2, 44100 * 59}, "00:59, 2 channels, 16 bits"},
        {{44100, 6, 4, 44100 * 125}, "02:05, 6 channels, 32 bits"},
    };
    for (const row &c : cases) EXPECT_EQ(audio_info_line(c.info), c.line);

    index({{"mono.wav", 3000, false}});
    t_dictionary *result = dictionary_new();
    dictionary_appendsym(result, S("filename"), S("mono.wav"));
    t_dictionary *meta = dictionary_new();
    dictionary_appendstring(meta, S("path"), root_.c_str());
    // result takes over meta, so the single free at the end covers both.
    dictionary_appenddictionary(result, S("metadata"), reinterpret_cast<object *>(meta));
    using details_fn = void (*)(object *, t_dictionary *, const char **, char *);
    auto details = reinterpret_cast<details_fn>(zgetfn(owner(), S("makedetails")));
    const char *text = nullptr;
    // Starts at 1 so that the 0 checked below must have been written by the method. It tells the
    // caller not to free the text.
    char mustfree = 1;
    details(owner(), result, &text, &mustfree);
    EXPECT_EQ(mustfree, 0);
    EXPECT_NE(std::string(text).find("00:03, 1 channel, 16 bits"), std::string::npos) << text;
    // Appending under an existing key replaces its value, so the same dictionary serves all three
    // files with its path unchanged.
    dictionary_appendsym(result, S("filename"), S("broken.wav"));
    details(owner(), result, &text, &mustfree);
    EXPECT_NE(std::string(text).find("broken.wav"), std::string::npos) << "unreadable: name and path only";
    EXPECT_EQ(std::string(text).find("bits"), std::string::npos);
    dictionary_appendsym(result, S("filename"), S("nowhere.wav"));
    details(owner(), result, &text, &mustfree);
    EXPECT_STREQ(text, "") << "a path that does not resolve";
    object_free(reinterpret_cast<object *>(result));
}

// --- Previews ----------------------------------------------------------------------------------

class AudioPreview : public AudioCategory {
protected:
    // Starts or continues a file as the browser does, passing the view and the row that is to
    // carry the progress mark.
    void resume(const char *file, long row = 0) {
        using resume_fn = void (*)(object *, symbol *, object *, long);
        reinterpret_cast<resume_fn>(zgetfn(owner(), S("resume")))(owner(), S(file), &view_->ob, row);
    }
    void pause() {
        using pause_fn = void (*)(object *, long);
        reinterpret_cast<pause_fn>(zgetfn(owner(), S("pause")))(owner(), 0);
    }
    void position(double ms) { valuebox_change(state().position_box, {ms}); }
    // Stands in for a player's report that it stopped. The relay does not say which player sent
    // it, which is why switching files needs the state tested below.
    void ended() { object_method(state().end_relay, S("bang")); }
    void SetUp() override {
        AudioCategory::SetUp();
        view_ = view_new();
        (void)owner();
        // Drops whatever the players were sent while the owner was set up, so each test reads just
        // its own messages.
        take_heard();
    }
    void TearDown() override {
        // The owner goes first, since resume handed it a pointer to the view; the view is freed
        // once nothing can draw to it.
        AudioCategory::TearDown();
        object_free(&view_->ob);
    }
    t_view *view_ = nullptr;
};

TEST_F(AudioPreview, ChannelCountChoosesThePlayer) {
    // Audio is switched on and the file opened before the 1 that starts it; the lists check this
    // order as well as the messages.
    resume("mono.wav", 3);
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"dac~ int 1", "sfplay~ mono open mono.wav",
                                                      "sfplay~ mono int 1"}));
    EXPECT_EQ(view_->row, 3);
    EXPECT_EQ(view_->on, 1);
    EXPECT_EQ(view_->progress, 0);
    // A change of file first stops the player in use, even though the new file goes to the other
    // player.
    resume("stereo.wav", 4);
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"sfplay~ mono int 0", "dac~ int 1",
                                                      "sfplay~ stereo open stereo.wav", "sfplay~ stereo int 1"}));
    // The multichannel file goes to the mono player, not to the stereo one.
    resume("multi.wav", 5);
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"sfplay~ stereo int 0", "dac~ int 1",
                                                      "sfplay~ mono open multi.wav", "sfplay~ mono int 1"}));
}

TEST_F(AudioPreview, ResumeContinuesOrRestartsAndEndsClearTheRow) {
    resume("stereo.wav");
    take_heard();
    // The same file at position 0 is started again without being opened a second time.
    resume("stereo.wav");
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"sfplay~ stereo int 1"})) << "position 0: from the top";
    // Away from position 0 the same call continues the paused player with "resume" instead of
    // starting it with 1.
    position(20);
    pause();
    resume("stereo.wav");
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"sfplay~ stereo pause", "sfplay~ stereo resume"}));
    // The view is updated in two deferred steps, the scheduler's and then the queue's, so both are
    // run by hand and in this order. At 20 ms of a 50 ms file the progress is 0.4.
    sched_dequeue();
    sysqelem_dequeue();
    EXPECT_DOUBLE_EQ(view_->progress, 20.0 / 50.0) << "the qelem shows the fraction";
    ended();
    // The current file is cleared at once, but the row mark goes only after the two queues have
    // run.
    EXPECT_EQ(state().current, S(""));
    sched_dequeue();
    sysqelem_dequeue();
    EXPECT_EQ(view_->row, -1) << "the row mark goes";
    EXPECT_EQ(view_->on, 0);
    resume("stereo.wav");
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"sfplay~ stereo int 0", "dac~ int 1",
                                                      "sfplay~ stereo open stereo.wav", "sfplay~ stereo int 1"}))
        << "after the end the same row starts again";
}

TEST_F(AudioPreview, SwitchingKeepsTheNewFileWhenTheOldReportsItsStop) {
    resume("mono.wav");
    resume("stereo.wav");
    // The flag notes that a stop of the old player is still to come. The first report then only
    // clears it; without it, that report would be taken for the end of stereo.wav.
    EXPECT_TRUE(state().switching);
    ended();  // the mono player's stop
    EXPECT_EQ(state().current, S("stereo.wav"));
    EXPECT_FALSE(state().switching);
    ended();  // the stereo player's end
    EXPECT_EQ(state().current, S(""));
}

TEST_F(AudioPreview, UnreadableFileKeepsLengthAndChannelsAndStillPlays) {
    resume("stereo.wav");
    // Kept for comparison: a file that cannot be read must leave these values as the last readable
    // one set them.
    const double length = state().length;
    take_heard();
    resume("broken.wav");
    // The player is chosen by this kept count, so broken.wav is sent to the stereo player.
    EXPECT_EQ(state().channels, 2);
    EXPECT_DOUBLE_EQ(state().length, length);
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"sfplay~ stereo int 0", "dac~ int 1",
                                                      "sfplay~ stereo open broken.wav", "sfplay~ stereo int 1"}));
    // Even a name that does not resolve to a path becomes the current file.
    resume("nowhere.wav");
    EXPECT_EQ(state().current, S("nowhere.wav"));
}

TEST_F(AudioPreview, CloseStopsAndFreesTheOptions) {
    layout();
    resume("mono.wav");
    take_heard();
    object_method(owner(), S("close"));
    // The player is stopped before the audio is switched off.
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"sfplay~ mono int 0", "dac~ int 0"}));
    // The pointers to the boxes are nulled along with the boxes, so a later layout can tell that
    // it has to make new ones.
    EXPECT_EQ(state().range, nullptr);
    EXPECT_EQ(state().current, S(""));
    layout();
    EXPECT_NE(state().range, nullptr) << "made anew";
}

}  // namespace
