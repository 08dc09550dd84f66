// Random sequences of edits, as a user's actions make them through the edit
// controller, interleaved with undos and redos, on a small patcher of object
// boxes, cords, a box group, a comment, a message box and an interface box.
// What must hold after every step: each undo and redo gives back exactly the
// document recorded at that point; an action that leaves no undo step
// changes nothing; every cord joins two boxes of the patcher within their
// inlets and outlets; the background layer stays at the back; no
// transaction stays open. At the end, undoing everything gives back the first
// document and redoing everything the last. The seeds are fixed, so a failure
// repeats; it names the seed and the steps of its shortest failing run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "clipboard_standin.h"
#include "comment_standin.h"
#include "editor/editing/controller.h"
#include "fuzz/edit_undo_roundtrip.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_controller.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

// "es.message": a message box of the tests (its own object, a text field,
// one outlet).
void *es_message_new(symbol *, long argc, atom *argv);
// Builds and registers the class on the first call and hands back the same pointer afterwards,
// because the function-local static is initialised once per process. SetUp can therefore call it
// before each test without registering it twice. The constructor is declared ahead of this
// function because the two refer to each other.
qorclass *es_message_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("es.message", as_method(es_message_new), as_method(jbox_free), sizeof(t_jbox), nullptr,
                                ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, JBOX_TEXTFIELD | JBOX_FONTATTR | JBOX_COLOR);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *es_message_new(symbol *, long argc, atom *argv) {
    t_jbox *b = self_box_new(es_message_class(), JBOX_TEXTFIELD | JBOX_FONTATTR | JBOX_COLOR, argc, argv);
    // The outlet is added only if the box was made; a null result goes back to the caller
    // unchanged.
    if (b) outlet_new(b, nullptr);
    return b;
}

std::string num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// The fixture keeps one patcher, its controller and a view, but SetUp does not create them: one
// test plays many sequences, and run_sequence builds the patcher at its start and tears it down at
// its end.
class EditSequences : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        install_comment_standin();
        // Called for its side effect: the class has to be registered before build() or new_box()
        // names it in a box dictionary.
        es_message_class();
        sched_dequeue();
    }
    // A sequence normally has cleaned up after itself by now. The second call is harmless because
    // finish() nulls the pointers it has dealt with.
    void TearDown() override { finish(); }

    void finish() {
        if (view) {
            // The view is detached while the controller still exists and before the view is freed,
            // so that the controller is not left holding a freed view. The patcher goes last for
            // the same reason: c was obtained from it.
            jpatchercontroller_setpatcherview(c, nullptr);
            object_free(view);
            view = nullptr;
        }
        if (patcher) object_free(patcher);
        patcher = nullptr;
        // The controller came from the patcher and is not freed separately; the pointer is only
        // cleared so that nothing uses it after the patcher has gone.
        c = nullptr;
        sched_dequeue();
        close_orphan_views();
    }

    // The patcher every sequence starts from.
    void build() {
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
        // A fatal assertion returns from build() alone, not from the code that called it. That is
        // why run_sequence asks HasFatalFailure() right after the call.
        ASSERT_NE(c, nullptr);
        view = make_view(patcher);
        jpatchercontroller_setpatcherview(c, view);
        std::vector<t_jbox *> b;
        // Lays eight object boxes out in two rows of four, 90 apart across and 60 apart down. For
        // i = 5 the box stands at 20 + 90 = 110 across and 20 + 60 = 80 down, with the text
        // "pt.pass 2".
        for (int i = 0; i < 8; ++i)
            b.push_back(make_newobj(patcher, "pt.pass " + std::to_string(i % 3), 20.0 + 90 * (i % 4), 20.0 + 60 * (i / 4)));
        b.push_back(make_newobj(patcher, "pt.pass", 20, 200));
        b.push_back(make_box_from_json(patcher, "comment",
                                       R"({"qorclass": "comment", "text": "a note", "patching_rect": [200.0, 200.0, 80.0, 20.0]})"));
        b.push_back(make_box_from_json(patcher, "es.message",
                                       R"({"qorclass": "es.message", "text": "go 1", "patching_rect": [300.0, 200.0, 50.0, 22.0]})"));
        b.push_back(make_box_from_json(
            patcher, "slider",
            R"({"qorclass": "slider", "patching_rect": [400.0, 20.0, 20.0, 140.0], "presentation": 1, "presentation_rect": [10.0, 10.0, 20.0, 140.0]})"));
        // All twelve boxes are checked before the first cord, since the lines below use them by
        // index: 0 to 8 are object boxes, 9 the comment, 10 the message box and 11 the slider.
        for (t_jbox *x : b) ASSERT_NE(x, nullptr);
        // The cords form two chains, 0 to 4 to 8 and 10 to 2 to 6, and box 5 is reached from both
        // 0 and 1. So some boxes have cords on both sides, while 3, 7, 9 and 11 start with none.
        connect(patcher, b[0], 0, b[4], 0);
        connect(patcher, b[0], 1, b[5], 1);
        connect(patcher, b[1], 0, b[5], 0);
        connect(patcher, b[4], 0, b[8], 0);
        connect(patcher, b[10], 0, b[2], 0);
        connect(patcher, b[2], 0, b[6], 1);
        // Boxes 1 and 2 have cords as well as belonging to the group, so an edit of either touches
        // both kinds of relation at once.
        atom members[3] = {O(b[1]), O(b[2]), O(b[3])};
        ASSERT_NE(jboxgroup_newforpatcherview(view, patcher, 3, members), nullptr);
    }

    // Views the opaque controller as its internal type, which is how undos() reaches the undo
    // stack itself and not only the public calls.
    qor::editing::t_jpatchercontroller *x() { return reinterpret_cast<qor::editing::t_jpatchercontroller *>(c); }
    // The number of steps that can be undone. Together with the top serial number it lets
    // run_sequence tell a new step from one that was merged into the newest step.
    size_t undos() { return x()->manager->undostack->size(); }
    // The saved document, but for the inlet and outlet counts of placeholder
    // boxes: a placeholder grows for every cord that reaches it and never
    // shrinks, so undoing the cord leaves it grown.
    std::string document() {
        // Both sides of every comparison in run_sequence come from this function, so whatever it
        // strips is invisible to the checks. It strips as little as it can: only the lines of
        // boxes that are placeholders at this moment.
        std::string doc = qor::fuzz::edit_document(patcher);
        // Matches each field together with the comma before it, so the rest of the line stays well
        // formed. The outlet type may be a list or a single string. The raw string needs its own
        // delimiter because the pattern contains a closing bracket followed by a quote, which
        // would end a plain one. It is static so that the expression is compiled once, as this
        // runs several times in a step.
        static const std::regex io(R"re(, "(numinlets|numoutlets)": \d+|, "outlettype": (\[[^\]]*\]|"[^"]*"))re");
        for (t_jbox *b : boxes()) {
            if (!b->b_bogus) continue;
            // The closing quote is part of the search text, so a box named a1 does not also match
            // the line of a box named a12.
            const std::string id = std::string("\"id\": \"") + name(b) + "\"";
            for (size_t at = doc.find(id); at != std::string::npos; at = doc.find(id, at + 1)) {
                // Widens the match to its whole line, from after the previous newline, or from 0
                // on the first line. On a last line without a newline, end is npos; the length is
                // then larger than what remains, and substr and replace both stop at the end of
                // the text.
                const size_t start = doc.rfind('\n', at) == std::string::npos ? 0 : doc.rfind('\n', at) + 1;
                const size_t end = doc.find('\n', at);
                const std::string line = std::regex_replace(doc.substr(start, end - start), io, "");
                doc.replace(start, end - start, line);
                // Moves to the end of the shortened line. The old position could now lie inside a
                // later line, and the search goes on from at + 1, which is the start of the next
                // one.
                at = start + line.size();
            }
        }
        return doc;
    }
    // Read afresh from the patcher at each use, because edits, undos and redos can remove boxes
    // and make others; a list kept from an earlier step could hold dead pointers. The order is the
    // patcher's own, which structure_fault reads as the stacking order from back to front.
    std::vector<t_jbox *> boxes() {
        std::vector<t_jbox *> out;
        for (long i = 0; i < jpatcher_get_count(patcher); ++i)
            out.push_back(reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, i)));
        return out;
    }
    std::vector<t_jpatchline *> cords() {
        std::vector<t_jpatchline *> out;
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(patcher)); l;
             l = jpatchline_get_nextline(l))
            out.push_back(l);
        return out;
    }
    // Accepts null so that the end of a cord can be named without checking it first.
    static std::string name(t_jbox *b) { return b ? jbox_get_id(b)->name : "(none)"; }

    // The boxes of the background layer stay at the back of the stacking
    // order, and every cord joins two of the patcher's boxes within their
    // outlets and inlets.
    std::string structure_fault() {
        // Gives the first fault found as text, or "" if there is none. One pass over the boxes
        // both collects them for the cord check and watches their order: once a foreground box has
        // been seen, any later background box is a fault. Background, foreground, background fails
        // at the third box.
        std::set<t_jbox *> all;
        bool foreground = false;
        for (t_jbox *b : boxes()) {
            all.insert(b);
            if (b->b_background && foreground) return "background box " + name(b) + " stands above the foreground";
            foreground = foreground || !b->b_background;
        }
        for (t_jpatchline *l : cords()) {
            t_jbox *from = jpatchline_get_box1(l), *to = jpatchline_get_box2(l);
            // Must come before the inlet and outlet checks: an end that is not in the patcher may
            // be null or already freed, and asking it for its counts would read through that
            // pointer. Looking it up in the set compares only the address.
            if (!all.count(from) || !all.count(to)) return "a cord joins a box that is not in the patcher";
            const long outlet = jpatchline_get_outletnum(l), inlet = jpatchline_get_inletnum(l);
            // Outlets count from 0, so a box with two outlets allows 0 and 1, and one with none
            // allows no cord out of it. The inlet test below works the same way.
            if (outlet < 0 || outlet >= jbox_numoutlets(from))
                return "a cord leaves outlet " + std::to_string(outlet) + " of " + name(from);
            if (inlet < 0 || inlet >= jbox_numinlets(to))
                return "a cord reaches inlet " + std::to_string(inlet) + " of " + name(to);
        }
        return "";
    }

    // One sequence of the seed; the failure and the steps taken, or "".
    std::string run_sequence(uint32_t seed, int steps);

    // Null whenever no sequence is running; finish() tests this to see whether there is anything
    // to free.
    object *patcher = nullptr;
    object *c = nullptr;
    object *view = nullptr;
    // Has to be declared before scope, which is given its address. Members are destroyed in
    // reverse order, so the scope ends while the console still exists.
    console heard;
    core_table_scope scope{&heard};
    // Lives as long as the fixture, and so across all the sequences of the test, unlike the
    // patcher. The flag copied in run_sequence allows for this.
    clipboard_standin_scope clipboard;
};

// Plays the steps against the real controller while keeping a simple model of the undo history
// beside it, and compares the two after each step. The choices depend only on the seed and on the
// state of the patcher, so a run with fewer steps repeats the beginning of a longer one; the
// search for the shortest failing run relies on this.
std::string EditSequences::run_sequence(uint32_t seed, int steps) {
    build();
    if (!patcher || ::testing::Test::HasFatalFailure()) return "the patcher could not be made";
    std::mt19937 rng(seed);
    // A plain remainder is used because the output of mt19937 is fixed by the standard, while the
    // standard distributions may differ between libraries and would make a seed mean different
    // steps. n must not be 0, so callers check for empty lists first.
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    auto chance = [&rng](unsigned percent) { return rng() % 100 < percent; };
    // Invariant: docs[at] is the document the patcher should have now. Entries below at can be
    // reached by undo and those above it by redo, so there is something to undo when at > 0 and
    // something to redo when at + 1 < docs.size().
    std::vector<std::string> docs{document()};  // the documents of the undo history, oldest first
    // Kept the same length as docs: wherever one is cut or extended, so is the other. The numbers
    // count from 1, as in the printed list of steps.
    std::vector<size_t> made_by{0};              // the step that left each (0: none)
    size_t at = 0;                               // where the patcher is in it
    std::vector<std::string> log;
    // Starts false in every run although the clipboard outlives the run. Otherwise a paste could
    // depend on what an earlier sequence had copied, and a seed would not repeat by itself.
    bool copied = false;

    // Picks between one and most different boxes, in random order, or none if the patcher is
    // empty.
    auto some_boxes = [&](size_t most) {
        std::vector<t_jbox *> all = boxes(), out;
        if (all.empty()) return out;
        // Limiting n to the number of boxes is what lets the loop below end, since it draws until
        // it has n different ones. With most = 3 and two boxes left, n is 1 or 2.
        const size_t n = 1 + pick(std::min(most, all.size()));
        while (out.size() < n) {
            t_jbox *b = all[pick(all.size())];
            if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
        }
        return out;
    };
    auto atoms_of = [](const std::vector<t_jbox *> &bs) {
        std::vector<atom> a;
        for (t_jbox *b : bs) a.push_back(O(b));
        return a;
    };
    auto names = [](const std::vector<t_jbox *> &bs) {
        std::string s;
        for (t_jbox *b : bs) s += " " + name(b);
        return s;
    };
    // Before the first paste, something to paste: a copy of some boxes.
    auto copy_first = [&]() -> std::string {
        // Returns the text to put before the paste in the log, so that a step which had to copy
        // first reads as "copy ..., paste". It is empty once the run has copied or cut something.
        if (copied) return "";
        std::vector<t_jbox *> bs = some_boxes(2);
        std::vector<atom> a = atoms_of(bs);
        jpatchercontroller_copyboxes(c, static_cast<long>(a.size()), a.data(), 0);
        copied = true;
        return "copy" + names(bs) + ", ";
    };
    // Sends an action by name, as a menu command would. The answer is dropped on purpose: a
    // refused action is acceptable as long as the checks after the step hold. The atoms are taken
    // by value because the call wants a pointer it may write through.
    auto message = [&](const char *selector, std::vector<atom> a) {
        atom rv;
        object_method_typed(c, gensym(selector), static_cast<long>(a.size()), a.data(), &rv);
    };
    // A gesture of the canvas: the boxes' rectangles set directly, then each
    // recorded from where it started, all in one transaction.
    auto gesture = [&](const std::vector<t_jbox *> &bs, double dx, double dy, double dw, double dh, bool cancel) {
        symbol *which = gensym("patching_rect");
        jpatchercontroller_begintransaction(c, "move");
        std::vector<t_rect> old;
        for (t_jbox *b : bs) {
            t_rect r{};
            jbox_get_rect_for_sym(&b->b_ob, which, &r);
            old.push_back(r);
            r.x += dx;
            r.y += dy;
            // Sizes are kept at 10 or more. The slider is 20 wide, so a resize by -20 gives 10 and
            // not 0.
            r.width = std::max(10.0, r.width + dw);
            r.height = std::max(10.0, r.height + dh);
            jbox_set_rect_for_sym(&b->b_ob, which, &r);
        }
        // The recording starts only after every rectangle has been set, and old[i] belongs to
        // bs[i]. The old rectangle has to be passed in because the box already has the new one.
        for (size_t i = 0; i < bs.size(); ++i) jpatchercontroller_finishmoveorsizebox(c, bs[i], which, &old[i], 0);
        if (cancel)
            jpatchercontroller_canceltransaction(c, 1);
        else
            jpatchercontroller_endtransaction(c);
    };
    // Builds the description of one box of a random kind, wrapped under the key "box" as
    // newobjects is given it. The caller frees the returned dictionary.
    auto new_box = [&](double px, double py) {
        t_dictionary *box = nullptr;
        switch (pick(4)) {
            case 0:
                box = dictionary_fromjson(R"({"qorclass": "comment", "text": "new note"})");
                break;
            case 1:
                box = dictionary_fromjson(R"({"qorclass": "es.message", "text": "set 5"})");
                break;
            case 2:
                box = dictionary_fromjson(R"({"qorclass": "slider"})");
                break;
            default:
                box = dictionary_fromjson(("{\"qorclass\": \"newobj\", \"text\": \"pt.pass " +
                                           std::to_string(pick(3)) + "\"}")
                                              .c_str());
        }
        atom r[4] = {F(px), F(py), F(60), F(22)};
        dictionary_appendatoms(box, gensym("patching_rect"), 4, r);
        t_dictionary *d = dictionary_new();
        // The inner dictionary is handed to the outer one here; callers free just the outer one.
        dictionary_appenddictionary(d, gensym("box"), reinterpret_cast<object *>(box));
        return d;
    };

    std::string failure;
    // Stops at the first failure, so the last step in the log is the one that failed. A step that
    // finds nothing to act on still counts towards steps but is not logged, so the log can be
    // shorter than steps.
    for (int step = 0; step < steps && failure.empty(); ++step) {
        const std::string before = document();
        // The state before the action. A changed serial number afterwards means that the action
        // recorded something; the depth then tells whether it was a new step or joined the newest
        // one.
        const t_atom_long serial = jpatchercontroller_topserialnumber(c);
        const size_t depth = undos();
        std::vector<t_jbox *> bs;
        std::string what;
        // With no box left, only making one, undo and redo remain.
        size_t op = pick(33);
        if (boxes().empty() && op > 4) op = 4;
        if (op < 4) {
            // Undo, or redo.
            const bool undo = op < 2;
            what = undo ? "undo" : "redo";
            // An answer of 0 means that the step was undone or redone. The model's own
            // expectation, can, is worked out from at, which has not moved yet.
            const long r = undo ? jpatchercontroller_undo(c) : jpatchercontroller_redo(c);
            const bool can = undo ? at > 0 : at + 1 < docs.size();
            log.push_back(what);
            // Catches both directions: an undo that is refused although the model has an earlier
            // document, and one that succeeds although the model is at its first.
            if ((r == 0) != can) {
                failure = what + " answered " + std::to_string(r);
                break;
            }
            if (can) at = undo ? at - 1 : at + 1;
            if (document() != docs[at])
                failure = what + " did not give back the recorded document" + qor::fuzz::edit_difference(docs[at], document());
        } else {
            // Each case must leave at most one undo step, because one document is recorded per
            // action below. Calls that belong together are therefore wrapped in one transaction.
            // Two steps from one action would make the next undo land on a document that the model
            // does not have. A case that finds nothing to work on leaves what empty.
            switch (op) {
                case 4: {
                    const double px = static_cast<double>(pick(40) * 10), py = static_cast<double>(pick(30) * 10);
                    t_dictionary *d = new_box(px, py);
                    atom a = O(d);
                    const long flags = chance(50) ? 0x11 : 0;
                    jpatchercontroller_newobjects(c, flags, 1, &a);
                    // The dictionary is still this code's to free after the boxes have been made
                    // from it.
                    object_free(d);
                    what = "create at " + num(px) + " " + num(py) + " flags " + std::to_string(flags);
                    break;
                }
                case 5: {
                    bs = some_boxes(3);
                    std::vector<atom> a = atoms_of(bs);
                    jpatchercontroller_removeobjects(c, static_cast<long>(a.size()), a.data());
                    what = "delete" + names(bs);
                    break;
                }
                case 6: {
                    // Delete a selection of boxes and cords together.
                    bs = some_boxes(2);
                    std::vector<t_jpatchline *> ls = cords();
                    std::vector<atom> lines;
                    what = "clear" + names(bs);
                    if (!ls.empty()) {
                        t_jpatchline *l = ls[pick(ls.size())];
                        lines.push_back(O(l));
                        // The text is put together before anything is removed, because it reads
                        // the two ends of the cord.
                        what += " and the cord from " + name(jpatchline_get_box1(l)) + " to " + name(jpatchline_get_box2(l));
                    }
                    std::vector<atom> a = atoms_of(bs);
                    jpatchercontroller_begintransaction(c, "clear");
                    // The cord goes before the boxes. It may be attached to one of them, and a box
                    // cannot leave without its cords, so the other order could leave this pointer
                    // to a cord that is already gone.
                    if (!lines.empty()) jpatchercontroller_removelines(c, 1, lines.data());
                    jpatchercontroller_removeobjects(c, static_cast<long>(a.size()), a.data());
                    jpatchercontroller_endtransaction(c);
                    break;
                }
                case 7:
                case 8: {
                    std::vector<t_jbox *> all = boxes();
                    if (all.size() < 2) break;
                    // Both ends may be the same box, and the outlet and inlet, 0 to 2, may not
                    // exist on the boxes drawn. This is wanted: whatever the controller does with
                    // such a request, structure_fault must find only valid cords afterwards.
                    t_jbox *from = all[pick(all.size())], *to = all[pick(all.size())];
                    const long outlet = static_cast<long>(pick(3)), inlet = static_cast<long>(pick(3));
                    jpatchercontroller_connectobjects(c, &from->b_ob, outlet, &to->b_ob, inlet, nullptr);
                    what = "connect " + name(from) + " " + std::to_string(outlet) + " to " + name(to) + " " +
                           std::to_string(inlet);
                    break;
                }
                case 9: {
                    std::vector<t_jpatchline *> ls = cords();
                    if (ls.empty()) break;
                    t_jpatchline *l = ls[pick(ls.size())];
                    what = "disconnect " + name(jpatchline_get_box1(l)) + " " + std::to_string(jpatchline_get_outletnum(l)) +
                           " from " + name(jpatchline_get_box2(l)) + " " + std::to_string(jpatchline_get_inletnum(l));
                    atom a = O(l);
                    jpatchercontroller_removelines(c, 1, &a);
                    break;
                }
                case 10: {
                    bs = some_boxes(3);
                    // Each offset is a whole number from -40 to 40, so a move by 0 0 can come up,
                    // which tests an action that changes nothing.
                    const double dx = static_cast<double>(pick(81)) - 40, dy = static_cast<double>(pick(81)) - 40;
                    const bool cancel = chance(15);
                    gesture(bs, dx, dy, 0, 0, cancel);
                    what = "move" + names(bs) + " by " + num(dx) + " " + num(dy) + (cancel ? " (cancelled)" : "");
                    break;
                }
                case 11: {
                    bs = some_boxes(2);
                    const double dw = static_cast<double>(pick(41)) - 20, dh = static_cast<double>(pick(21)) - 10;
                    gesture(bs, 0, 0, dw, dh, false);
                    what = "resize" + names(bs) + " by " + num(dw) + " " + num(dh);
                    break;
                }
                case 12: {
                    bs = some_boxes(3);
                    const double d = chance(50) ? 1 : -1;
                    const bool across = chance(50);
                    gesture(bs, across ? d : 0, across ? 0 : d, 0, 0, false);
                    what = "nudge" + names(bs) + (across ? " across " : " down ") + num(d);
                    break;
                }
                case 13: {
                    // A rectangle typed into the inspector.
                    bs = some_boxes(1);
                    const bool presentation = chance(30);
                    // The position is a multiple of 8 from 0 to 392 and the width is 30 to 89. The
                    // rectangle is set through the controller directly, without the transaction
                    // that gesture() opens.
                    t_rect r{static_cast<double>(pick(50) * 8), static_cast<double>(pick(50) * 8), 30.0 + pick(60), 22};
                    atom a = O(bs[0]);
                    jpatchercontroller_setboxrect(c, 1, &a, gensym(presentation ? "presentation_rect" : "patching_rect"), &r);
                    what = std::string("set ") + (presentation ? "presentation" : "patching") + " rect of" + names(bs) +
                           " to " + num(r.x) + " " + num(r.y) + " " + num(r.width);
                    break;
                }
                case 14: {
                    bs = some_boxes(1);
                    static const char *const texts[] = {"pt.pass 1", "pt.pass 2", "pt.pass", "hello there", "set 7"};
                    const char *text = texts[pick(5)];
                    atom a = O(bs[0]);
                    jpatchercontroller_beginentertext(c, &a);
                    jpatchercontroller_entertext(c, &a, chance(30) ? 1 : 0, text);
                    what = "type \"" + std::string(text) + "\" into" + names(bs);
                    break;
                }
                case 15: {
                    bs = some_boxes(3);
                    std::vector<object *> obs;
                    for (t_jbox *b : bs) obs.push_back(&b->b_ob);
                    switch (pick(4)) {
                        case 0: {
                            // Sizes run from 8 to 17. The value drawn may be the one the box
                            // already has; the checks below accept that the action then records
                            // nothing, provided the document is unchanged.
                            atom v = F(static_cast<double>(8 + pick(10)));
                            jpatchercontroller_setattr(c, static_cast<long>(obs.size()), obs.data(), gensym("fontsize"), -1, 1, &v);
                            what = "font size " + num(atom_getfloat(&v)) + " of" + names(bs);
                            break;
                        }
                        case 1: {
                            const double red = static_cast<double>(pick(5)) / 4;
                            jpatchercontroller_setcolorattr(c, static_cast<long>(obs.size()), obs.data(), gensym("bgcolor"), -1, red, 0.5, 0.25, 1);
                            what = "bgcolor red " + num(red) + " of" + names(bs);
                            break;
                        }
                        case 2: {
                            const bool hide = chance(50);
                            message(hide ? "hide" : "show", atoms_of(bs));
                            what = std::string(hide ? "hide" : "show") + names(bs);
                            break;
                        }
                        default: {
                            const bool add = chance(50);
                            message(add ? "addtopresentation" : "removefrompresentation", atoms_of(bs));
                            what = std::string(add ? "add to presentation" : "remove from presentation") + names(bs);
                        }
                    }
                    break;
                }
                case 16: {
                    bs = some_boxes(3);
                    std::vector<atom> a = atoms_of(bs);
                    // Copying should leave the patcher alone, and it goes through the same checks
                    // as an edit: with no new serial number, the document must be the one from
                    // before.
                    jpatchercontroller_copyboxes(c, static_cast<long>(a.size()), a.data(), 0);
                    copied = true;
                    what = "copy" + names(bs);
                    break;
                }
                case 17: {
                    // copy_first() runs while this text is being built, so the clipboard is filled
                    // before the paste on the next line.
                    what = copy_first() + "paste";
                    jpatchercontroller_paste(c);
                    break;
                }
                case 18: {
                    bs = some_boxes(3);
                    std::vector<atom> a = atoms_of(bs);
                    jpatchercontroller_duplicateboxes(c, static_cast<long>(a.size()), a.data());
                    what = "duplicate" + names(bs);
                    break;
                }
                case 19: {
                    bs = some_boxes(2);
                    std::vector<atom> a = atoms_of(bs);
                    jpatchercontroller_cutboxes(c, static_cast<long>(a.size()), a.data());
                    // A cut fills the clipboard too, so later pastes need no copy of their own.
                    copied = true;
                    what = "cut" + names(bs);
                    break;
                }
                case 20: {
                    bs = some_boxes(2);
                    // Half the time the clipboard's boxes replace the chosen ones, but only if
                    // this run has put something there. Otherwise the replacement is a fixed
                    // object box, passed in directly.
                    if (chance(50) && copied) {
                        message("pastereplace", atoms_of(bs));
                        what = "paste replace" + names(bs);
                    } else {
                        t_dictionary *d = dictionary_fromjson(
                            R"({"boxes": [{"box": {"qorclass": "newobj", "text": "pt.pass 2", "patching_rect": [0.0, 0.0, 60.0, 22.0]}}]})");
                        std::vector<atom> a = atoms_of(bs);
                        jpatchercontroller_begintransaction(c, "replace");
                        jpatchercontroller_replaceboxes(c, d, static_cast<long>(a.size()), a.data(), 0);
                        jpatchercontroller_endtransaction(c);
                        object_free(d);
                        what = "replace" + names(bs) + " by pt.pass 2";
                    }
                    break;
                }
                case 21: {
                    static const char *const groups[] = {"boxgroup_create", "boxgroup_delete", "boxgroup_append",
                                                         "boxgroup_remove"};
                    const size_t which = pick(4);
                    // Creating and appending take up to three boxes, so that groups of several
                    // form; deleting and removing name a single box.
                    bs = some_boxes(which == 0 || which == 2 ? 3 : 1);
                    message(groups[which], atoms_of(bs));
                    what = std::string(groups[which]) + names(bs);
                    break;
                }
                case 22: {
                    static const char *const stacking[] = {"bringtofront", "sendtoback", "bringforward", "sendbackward"};
                    const size_t which = pick(4);
                    bs = some_boxes(2);
                    message(stacking[which], atoms_of(bs));
                    what = std::string(stacking[which]) + names(bs);
                    break;
                }
                case 23: {
                    static const char *const aligns[] = {"align_left", "align_center", "align_right",
                                                         "align_top", "align_middle", "align_bottom"};
                    const char *how = aligns[pick(6)];
                    bs = some_boxes(4);
                    // The message expects the name of the rectangle first, then the kind of
                    // alignment, then the boxes. The distribute message below is put together in
                    // the same order.
                    std::vector<atom> a = {S("patching_rect"), S(how)};
                    for (const atom &b : atoms_of(bs)) a.push_back(b);
                    message("alignboxes_specific", a);
                    what = std::string(how) + names(bs);
                    break;
                }
                case 24: {
                    const bool across = chance(50);
                    bs = some_boxes(4);
                    std::vector<atom> a = {S("patching_rect"), S(across ? "distribute_horizontally" : "distribute_vertically")};
                    for (const atom &b : atoms_of(bs)) a.push_back(b);
                    message("distribute", a);
                    what = std::string(across ? "distribute across" : "distribute down") + names(bs);
                    break;
                }
                case 25: {
                    // A cord drawn from an outlet and let go over a box.
                    std::vector<t_jbox *> all = boxes();
                    if (all.size() < 2) break;
                    t_jbox *from = all[pick(all.size())], *to = all[pick(all.size())];
                    const long outlet = static_cast<long>(pick(2)), inlet = static_cast<long>(pick(3));
                    // The cord is made with its starting box and outlet only; its other end stays
                    // loose until completeconnection.
                    atom ends[3] = {O(patcher), O(from), L(outlet)};
                    auto *loose = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, ends));
                    // If the connection is refused, the loose cord still belongs to this code and
                    // has to be freed here. After an answer of 0 it is part of the patcher, and
                    // freeing it would leave the patcher with a dead cord.
                    if (loose && jpatchercontroller_completeconnection(c, loose, &to->b_ob, inlet) != 0) object_free(loose);
                    what = "draw a cord from " + name(from) + " " + std::to_string(outlet) + " to " + name(to) + " " +
                           std::to_string(inlet);
                    break;
                }
                case 26: {
                    // A new box opened for typing, typed into at once: one step.
                    const double px = static_cast<double>(pick(40) * 10), py = static_cast<double>(pick(30) * 10);
                    t_dictionary *d = dictionary_fromjson(R"({"box": {"qorclass": "newobj", "text": ""}})");
                    object *inner = nullptr;
                    // inner is borrowed from d, so adding the rectangle to it changes d itself,
                    // and it must not be freed separately.
                    dictionary_getdictionary(d, gensym("box"), &inner);
                    atom r[4] = {F(px), F(py), F(60), F(22)};
                    dictionary_appendatoms(reinterpret_cast<t_dictionary *>(inner), gensym("patching_rect"), 4, r);
                    // Has to come before the box is made, because it applies to the next box.
                    jpatchercontroller_setautoeditnextbox(c);
                    atom a = O(d);
                    jpatchercontroller_newobjects(c, 0x11, 1, &a);
                    object_free(d);
                    std::vector<t_jbox *> all = boxes();
                    // The new box is taken to be the last in the patcher's order, in front of all
                    // others.
                    t_jbox *made = all.empty() ? nullptr : all.back();
                    static const char *const texts[] = {"pt.pass 1", "pt.pass", "nothing here"};
                    const char *text = texts[pick(3)];
                    if (made) {
                        atom m = O(made);
                        jpatchercontroller_beginentertext(c, &m);
                        // The typing has to join the step that made the box. If it left a step of
                        // its own, the model would hold one document for two steps, and the next
                        // undo would bring back the empty box in place of the document recorded
                        // before the action.
                        jpatchercontroller_entertext(c, &m, 1, text);
                    }
                    what = "new box at " + num(px) + " " + num(py) + " typed \"" + text + "\" at once";
                    break;
                }
                case 27: {
                    // The colour picker dragged through two colours: one step.
                    bs = some_boxes(2);
                    std::vector<object *> obs;
                    for (t_jbox *b : bs) obs.push_back(&b->b_ob);
                    const double first = static_cast<double>(pick(5)) / 4, second = static_cast<double>(pick(5)) / 4;
                    for (const double green : {first, second}) {
                        // Asked for before each of the two changes, since it covers only the next
                        // transaction. The first change may thus join the step of an earlier
                        // action; the branch for joined steps below allows for that.
                        jpatchercontroller_coalesce_next_transaction(c);
                        jpatchercontroller_setcolorattr(c, static_cast<long>(obs.size()), obs.data(), gensym("textcolor"), -1,
                                                        0.1, green, 0.2, 1);
                    }
                    what = "text colour green " + num(first) + " then " + num(second) + " of" + names(bs);
                    break;
                }
                case 28: {
                    bs = some_boxes(3);
                    static const char *const clicks[] = {"ignoreclick", "respondtoclick", "excludebg", "includebg"};
                    const char *how = clicks[pick(4)];
                    message(how, atoms_of(bs));
                    what = std::string(how) + names(bs);
                    break;
                }
                case 29: {
                    bs = some_boxes(3);
                    if (chance(50)) {
                        std::vector<atom> a = {S("patching_rect")};
                        for (const atom &b : atoms_of(bs)) a.push_back(b);
                        message("fixwidth", a);
                        what = "fit width of" + names(bs);
                    } else {
                        std::vector<atom> a = {S("patching_rect"), F(15), F(15), L(static_cast<long>(pick(2)))};
                        for (const atom &b : atoms_of(bs)) a.push_back(b);
                        message("applygrid", a);
                        what = "snap to grid" + names(bs);
                    }
                    break;
                }
                case 30: {
                    // A cord's segment dragged, or a corner taken out.
                    std::vector<t_jpatchline *> ls = cords();
                    if (ls.empty()) break;
                    t_jpatchline *l = ls[pick(ls.size())];
                    atom a = O(l);
                    what = "bend the cord from " + name(jpatchline_get_box1(l)) + " to " + name(jpatchline_get_box2(l));
                    if (chance(70)) {
                        jpatchercontroller_begintransaction(c, "movelines");
                        const double dx = static_cast<double>(pick(21)) - 10;
                        // The segment numbers, 0 to 2, are drawn without looking at how many the
                        // cord has, so some requests name one that does not exist. Both calls
                        // share a transaction and make one step.
                        jpatchercontroller_movesegment(c, &a, 1, static_cast<long>(pick(3)), dx, 5);
                        jpatchercontroller_movesegment(c, &a, 0, static_cast<long>(pick(3)), dx, 5);
                        jpatchercontroller_endtransaction(c);
                    } else {
                        jpatchercontroller_removesegment(c, &a, static_cast<long>(pick(3)));
                        what += " (a corner out)";
                    }
                    break;
                }
                case 31: {
                    // copy_first() draws random numbers of its own when it has to copy, so it must
                    // stay ahead of the position drawn below, or every seed would play differently
                    // from here on.
                    what = copy_first() + "paste at";
                    const double px = static_cast<double>(pick(40) * 10), py = static_cast<double>(pick(30) * 10);
                    jpatchercontroller_pasteat(c, px, py);
                    what += " " + num(px) + " " + num(py);
                    break;
                }
                default: {
                    // Shift-delete: a box taken out of its chain.
                    bs = some_boxes(1);
                    std::vector<atom> a = atoms_of(bs);
                    jpatchercontroller_begintransaction(c, "clear");
                    jpatchercontroller_removeobjects(c, 1, a.data());
                    jpatchercontroller_endtransaction(c);
                    what = "delete alone" + names(bs);
                }
            }
            // Nothing was called: there were too few boxes or no cord. There is no change to check
            // and nothing to log.
            if (what.empty()) continue;
            log.push_back(what);
            // Checked before the history is compared, because an open transaction has not yet
            // settled into a step and the comparison would mean nothing.
            if (jpatchercontroller_insidetransaction(c)) {
                failure = "a transaction stayed open";
                break;
            }
            const std::string after = document();
            // No new serial number means no undo step. The model stays as it is, including its
            // documents above at, because such an action must not take away what can be redone.
            if (jpatchercontroller_topserialnumber(c) == serial) {
                if (after != before)
                    failure = "an edit that left no undo step changed the document" +
                              qor::fuzz::edit_difference(before, after);
            } else if (undos() == depth && depth > 0) {
                // Joined the newest step, which went back on top: what was
                // undone is gone as after any new step.
                docs.resize(at + 1);
                made_by.resize(at + 1);
                // Replaces the newest document and adds none. With at = 2 and four documents, the
                // history is cut to three, docs[2] is overwritten and at stays 2. Undo then goes
                // from the merged state straight to docs[1].
                docs[at] = after;
                made_by[at] = log.size();
            } else {
                // A new step ends what could be redone. With at = 2 and four documents, the last
                // one is dropped, the new one is added as docs[3] and at becomes 3.
                docs.resize(at + 1);
                made_by.resize(at + 1);
                docs.push_back(after);
                made_by.push_back(log.size());
                ++at;
            }
        }
        // Undo and redo come through here as well, so a restored patcher has to be sound in its
        // cords and its stacking order and not only match as text.
        if (failure.empty()) failure = structure_fault();
    }
    // Everything undone gives the first document, everything redone the last.
    if (failure.empty()) {
        // The loop ends at the first document or at the first undo that is refused; the line after
        // it tells the two apart.
        while (at > 0 && jpatchercontroller_undo(c) == 0) {
            --at;
            if (document() != docs[at]) {
                failure = "undoing all: the state after step " + std::to_string(made_by[at]) + " came back otherwise" +
                          qor::fuzz::edit_difference(docs[at], document());
                break;
            }
        }
        // If at is not 0, an undo was refused too early. If it is 0, one more undo must answer -1;
        // success here would mean that the controller holds a step the model knows nothing about.
        if (failure.empty() && (at != 0 || jpatchercontroller_undo(c) != -1)) failure = "the undo stack is not the history";
        while (failure.empty() && at + 1 < docs.size() && jpatchercontroller_redo(c) == 0) {
            ++at;
            if (document() != docs[at])
                failure = "redoing all: the state after step " + std::to_string(made_by[at]) + " came back otherwise" +
                          qor::fuzz::edit_difference(docs[at], document());
        }
        // The same test at the other end: every document must have been reached, and one redo more
        // must be refused.
        if (failure.empty() && (at + 1 != docs.size() || jpatchercontroller_redo(c) != -1))
            failure = "the redo stack is not the history";
        if (failure.empty()) failure = structure_fault();
    }
    // Comes after the last use of the patcher, since the report below needs only strings. The next
    // run can then build a new patcher from a clean start.
    finish();
    if (failure.empty()) return "";
    std::string out = "seed " + std::to_string(seed) + ": " + failure + "\nsteps:\n";
    // Numbered from 1 to agree with the step numbers that made_by puts into the failure text.
    for (size_t i = 0; i < log.size(); ++i) out += "  " + std::to_string(i + 1) + ". " + log[i] + "\n";
    return out;
}

// Plays 40 seeds of 60 steps each and stops at the first seed that fails, so one fault gives one
// report.
TEST_F(EditSequences, UndoAndRedoGiveBackEveryRecordedState) {
    constexpr int kSteps = 60;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::string failure = run_sequence(seed, kSteps);
        if (failure.empty()) continue;
        // The shortest run of the seed that fails shows the fault best.
        for (int steps = 1; steps < kSteps; ++steps) {
            // Each length is played from the beginning on a new patcher, shortest first, so the
            // first failure found is the shortest. It may read differently from the one at 60
            // steps, because every run ends with undoing and redoing everything. If no shorter run
            // fails, the report of the full run stays.
            const std::string shorter = run_sequence(seed, steps);
            if (!shorter.empty()) {
                failure = shorter;
                break;
            }
        }
        ADD_FAILURE() << failure;
        break;
    }
}

}  // namespace
