// Objects: allocation, validity, the order of freeing, retain counts,
// creation by class name, identity queries and the value protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"

namespace {

using qor::test::as_method;
using qor::test::bad_object_post;
using qor::test::make_probe;
using qor::test::posts_of;
using qor::test::probe;
using qor::test::probes_freed;

symbol *S(const char *s) { return gensym(s); }

// Everything freeing does, in order, as text.
std::vector<std::string> &events() {
    // The free functions and the notify method all append to this one log, so a test clears it
    // before the part it compares and again when it leaves lines behind.
    static std::vector<std::string> e;
    return e;
}

struct traced {
    // The header comes first, so the block from object_alloc can be used as a traced and its
    // address handed on as an object.
    object ob;
    long id;
};

void traced_free(traced *x) { events().push_back("free " + std::to_string(x->id)); }
void traced_base_free(traced *x) { events().push_back("base free " + std::to_string(x->id)); }

// Only the message name is logged, not the receiver, so two objects hearing the same message leave
// two equal lines.
long traced_notify(traced *, symbol *, symbol *msg, void *, void *) {
    events().push_back(std::string("notify ") + msg->name);
    return 0;
}

qorclass *traced_class() {
    // The static makes both classes once, on the first call, and later calls return the same
    // pointer. A second run would register the name again.
    static qorclass *c = [] {
        qorclass *k = class_new("obj_traced", nullptr, as_method(traced_free), sizeof(traced), nullptr, 0);
        qorclass *base = class_new("obj_traced_base", nullptr, as_method(traced_base_free), sizeof(traced), nullptr, 0);
        // With the superclass linked, freeing a traced runs both free functions, its own before
        // the base one. Only the derived class is registered.
        k->superclass = base;
        class_addmethod(k, as_method(traced_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

traced *make_traced(long id) {
    auto *x = static_cast<traced *>(object_alloc(traced_class()));
    x->id = id;
    return x;
}

// An outlet-like entry of an object's chain: unlinks itself when freed.
struct link_entry {
    // The first two words are filled in by object_alloc. Code that assigns the whole struct has to
    // carry them over, or the entry stops being a valid object.
    void *messlist;
    t_ptr_int magic;
    object *owner;
    link_entry *next;
    // When this is false the free function leaves the owner's outlet pointing at the freed entry,
    // which gives the stuck chain its test.
    bool unlinks;
};

void link_entry_free(link_entry *e) {
    events().push_back("outlet freed");
    // The owner's outlet moves straight to next without a search, so an entry that unlinks must be
    // the head of the chain when it is freed.
    if (e->unlinks && e->owner) e->owner->outlet = e->next;
}

qorclass *link_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("obj_link", nullptr, as_method(link_entry_free), sizeof(link_entry), nullptr, 0);
        // The flag has to be set before the first allocation, since it decides how much of the
        // block object_alloc treats as header.
        k->smallheader = 1;
        return k;
    }();
    return c;
}

TEST(ObjectAlloc, HeaderAndRefusals) {
    EXPECT_EQ(object_alloc(nullptr), nullptr);
    // A null class and a class of size 0 are both refused with a null result. The 16-byte class
    // must also post a message that names it.
    qorclass *empty = class_new("oa_empty", nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(object_alloc(empty), nullptr);
    qorclass *tiny = class_new("oa_tiny", nullptr, nullptr, 16, nullptr, 0);  // no room for the full header
    std::string posted = posts_of([&] { EXPECT_EQ(object_alloc(tiny), nullptr); });
    EXPECT_NE(posted.find("oa_tiny"), std::string::npos);

    traced *x = make_traced(1);
    EXPECT_EQ(x->ob.magic, QOR_MAGIC);
    // The object's messlist points one entry past the start of the class's methodlist, not at its
    // first entry.
    EXPECT_EQ(x->ob.messlist, traced_class()->methodlist + 1);
    EXPECT_EQ(x->ob.inlet, nullptr);
    EXPECT_EQ(x->ob.outlet, nullptr);
    EXPECT_EQ(object_class(x), traced_class());

    // A small header ends after the magic: the third word is the class's own.
    auto *l = static_cast<link_entry *>(object_alloc(link_class()));
    l->owner = &x->ob;
    EXPECT_EQ(l->magic, QOR_MAGIC);
    EXPECT_EQ(object_classname(l), S("obj_link"));
    EXPECT_EQ(reinterpret_cast<void **>(l)[2], &x->ob);
    freeobject(reinterpret_cast<object *>(l));
    events().clear();
    freeobject(&x->ob);
    events().clear();
    // The two refused classes never produced an object, so they can be freed here. The traced and
    // link classes stay, because their statics outlive the test.
    class_free(empty);
    class_free(tiny);
}

TEST(ObjectValidity, FreedAndForeignPointersAreRefused) {
    traced *x = make_traced(2);
    // What a freed object looks like: its header with the magic cleared.
    object freed_image = x->ob;
    freed_image.magic = 0;
    char foreign[64];
    std::memset(foreign, 0x5A, sizeof foreign);
    // Both bad pointers get the same answers: an empty symbol, null, 0 or -1 depending on the
    // function's return type, with a post that gives the address. For object_notify and
    // object_obex_get only the result is compared.
    for (void *bad : {static_cast<void *>(&freed_image), static_cast<void *>(foreign)}) {
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_classname(bad), S("")); }), bad_object_post(bad));
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_class(bad), nullptr); }), bad_object_post(bad));
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_namespace(static_cast<object *>(bad)), S("")); }),
                  bad_object_post(bad));
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(isnewex(static_cast<object *>(bad)), 0); }), bad_object_post(bad));
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_retain(static_cast<object *>(bad)), -1); }), bad_object_post(bad));
        EXPECT_EQ(object_notify(bad, S("anything"), nullptr), -1);
        EXPECT_EQ(object_obex_get(bad), nullptr);
        char line[96];
        std::snprintf(line, sizeof line, "freeobject: %lx: bad object\n", reinterpret_cast<unsigned long>(bad));
        // object_free answers 0 here after posting, which differs from the -2 it gives for a null
        // pointer below.
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_free(bad), 0); }), line);
        EXPECT_EQ(posts_of([&] { freeobject(static_cast<object *>(bad)); }), line);
    }
    // freeobject still posts for null, with 0 as the address, whereas object_free is checked for
    // its -2 alone.
    EXPECT_EQ(posts_of([] { freeobject(nullptr); }), "freeobject: 0: bad object\n");
    EXPECT_EQ(object_free(nullptr), -2);
    // A header of all zeros has no messlist either and gets -2 like null. The freed image above
    // kept its messlist and got 0.
    object headless{};
    EXPECT_EQ(object_free(&headless), -2);
    EXPECT_EQ(object_classname(nullptr), S(""));
    EXPECT_EQ(object_class(nullptr), nullptr);

    // The refusals worked on a copy, so the real object must still be valid and is freed normally.
    EXPECT_EQ(x->ob.magic, QOR_MAGIC);
    freeobject(&x->ob);
#if !defined(__SANITIZE_ADDRESS__)
    // The block is released by now; without the sanitizer watching, its
    // header can still be read to see that the magic went first.
    EXPECT_EQ(reinterpret_cast<volatile object *>(&x->ob)->magic, 0);
#endif
    events().clear();
}

TEST(ObjectRetain, EachRetainNeedsItsRelease) {
    events().clear();
    traced *x = make_traced(3);
    // One retain and one release cancel out, and the object lives on with nothing logged.
    EXPECT_EQ(object_retain(&x->ob), 0);
    EXPECT_EQ(object_release(&x->ob), 0);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(x->ob.magic, QOR_MAGIC);
    // A new object already holds one reference. Two retains make three, so the first two releases
    // log nothing and the third frees it.
    EXPECT_EQ(object_retain(&x->ob), 0);
    EXPECT_EQ(object_retain(&x->ob), 0);
    object_release(&x->ob);
    object_release(&x->ob);
    EXPECT_TRUE(events().empty());
    object_release(&x->ob);
    EXPECT_EQ(events(), (std::vector<std::string>{"free 3", "base free 3"}));
    events().clear();

    // A small-header class without an extension offset has no count to keep.
    auto *l = static_cast<link_entry *>(object_alloc(link_class()));
    EXPECT_EQ(object_retain(reinterpret_cast<object *>(l)), -1);
    freeobject(reinterpret_cast<object *>(l));
    events().clear();
}

TEST(ObjectFree, NotifiesUnregistersThenFreesInOrder) {
    events().clear();
    traced *x = make_traced(4);
    traced *client = make_traced(5);
    // The client is attached to x so that it hears of the freeing. Autostimulate makes x hear its
    // own notifications as well, hence each message twice in the log.
    ASSERT_EQ(object_attach_byptr_register(client, x, S("nobox")), 0);
    object_obex_autostimulate_set(x, 1);

    // Two outlet-like entries, freed one by one after the free functions.
    auto *o1 = static_cast<link_entry *>(object_alloc(link_class()));
    auto *o2 = static_cast<link_entry *>(object_alloc(link_class()));
    *o1 = {o1->messlist, o1->magic, &x->ob, o2, true};
    *o2 = {o2->messlist, o2->magic, &x->ob, nullptr, true};
    x->ob.outlet = o1;

    // The #X binding and the event context both point at x, and freeing must clear both or they
    // would be left pointing at released memory.
    S("#X")->binding = x;
    t_eventcontext *ctx = eventcontext_begin(0, 0, 0, x);
    freeobject(&x->ob);
    EXPECT_EQ(events(), (std::vector<std::string>{"notify willfree", "notify willfree",  // itself, then its client
                                                  "notify free", "notify free",          // unregistered
                                                  "free 4", "base free 4", "outlet freed", "outlet freed"}));
    EXPECT_EQ(S("#X")->binding, nullptr);
    EXPECT_EQ(ctx->object, nullptr);
    eventcontext_end();

    // The client was let go: freeing it reaches nobody else.
    events().clear();
    // The client has no autostimulate set and no client of its own, so only its two free functions
    // are logged.
    freeobject(&client->ob);
    EXPECT_EQ(events(), (std::vector<std::string>{"free 5", "base free 5"}));
    events().clear();
}

TEST(ObjectFree, AChainThatDoesNotShrinkIsReportedNotRetried) {
    events().clear();
    traced *x = make_traced(6);
    auto *stuck = static_cast<link_entry *>(object_alloc(link_class()));
    *stuck = {stuck->messlist, stuck->magic, &x->ob, nullptr, false};
    x->ob.outlet = stuck;
    // The entry frees itself but stays in the owner's outlet. freeobject must notice that the head
    // did not change and stop, as going round again would free the same block twice.
    std::string posted = posts_of([&] { freeobject(&x->ob); });
    EXPECT_EQ(posted, "bug: freeobject: obj_traced: outlet chain did not shrink\n");
    // One "outlet freed" line shows that the entry was freed once. The object's own free functions
    // had already run.
    EXPECT_EQ(events(), (std::vector<std::string>{"free 6", "base free 6", "outlet freed"}));
    events().clear();
}

// --- Creation by name -----------------------------------------------------------------------

struct made {
    object ob;
    // The memory comes from object_alloc, which runs no C++ constructors. Each function that makes
    // one must build this string in place, and made_free must destroy it.
    std::string how;
};

void *new_from_atoms(symbol *s, long argc, atom *argv) {
    // The class is looked up by the name the object was created under, so it has to be registered
    // in nobox first.
    auto *x = static_cast<made *>(object_alloc(class_findbyname(S("nobox"), s, nullptr)));
    new (&x->how) std::string(s->name);
    // The value is read as a long without a look at the atom's type, so callers pass long atoms
    // only.
    for (long i = 0; i < argc; ++i) x->how += " " + std::to_string(argv[i].value.w_long);
    return x;
}

// new_plain gets no arguments and so cannot look up its class. This pointer must be set before the
// first such object is made.
qorclass *g_plain_made = nullptr;
void *new_plain() {
    auto *x = static_cast<made *>(object_alloc(g_plain_made));
    new (&x->how) std::string("plain");
    return x;
}

qorclass *g_direct_made = nullptr;
// The arguments arrive as raw pointers, not atoms. The test passes 9 as a pointer and it is turned
// back into a long for the text.
void *new_direct(symbol *a, void *b) {
    auto *x = static_cast<made *>(object_alloc(g_direct_made));
    new (&x->how) std::string(std::string("direct ") + a->name + " " + std::to_string(reinterpret_cast<long>(b)));
    return x;
}

void made_free(made *x) { x->how.~basic_string(); }

TEST(ObjectNew, ConstructorsByName) {
    // The argument kind given to class_new decides how a constructor is called: ARG_ATOMS gives
    // the name, a count and a list, ARG_DIRECT the arguments themselves, and none at all a plain
    // call.
    qorclass *atoms = class_new("on_atoms", as_method(new_from_atoms), as_method(made_free), sizeof(made), nullptr,
                                ARG_ATOMS, 0);
    g_plain_made = class_new("on_plain", as_method(new_plain), as_method(made_free), sizeof(made), nullptr, 0);
    g_direct_made =
        class_new("on_direct", as_method(new_direct), as_method(made_free), sizeof(made), nullptr, ARG_DIRECT, 0);
    for (qorclass *c : {atoms, g_plain_made, g_direct_made}) ASSERT_EQ(class_register(S("nobox"), c), 0);

    atom av[2];
    atom_setlong(av, 3);
    atom_setlong(av + 1, 4);
    auto *a = static_cast<made *>(object_new_typed(S("nobox"), S("on_atoms"), 2, av));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->how, "on_atoms 3 4");
    auto *p = static_cast<made *>(object_new_typed(S("nobox"), S("on_plain"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->how, "plain");
    auto *d = static_cast<made *>(object_new(S("nobox"), S("on_direct"), S("sym"), reinterpret_cast<void *>(9),
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->how, "direct sym 9");

    // An unknown class name and a null one both give null, through either way of creating.
    EXPECT_EQ(object_new_typed(S("nobox"), S("on_nothing_like_it"), 0, nullptr), nullptr);
    EXPECT_EQ(object_new_typed(S("nobox"), nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(object_new(S("nobox"), S("on_nothing_like_it"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
              nullptr);
    for (made *m : {a, p, d}) freeobject(&m->ob);
}

// --- Boxes and identity ---------------------------------------------------------------------

symbol *box_firstname(object *) { return gensym("shown_name"); }
std::vector<std::string> g_box_heard;
void *box_set(object *, symbol *s, long argc, atom *argv) {
    // The text starts with the message name and goes on with the arguments, so "set 1 2" proves
    // that the name was taken out of the argument list.
    std::string heard = s->name;
    for (long i = 0; i < argc; ++i) heard += " " + std::to_string(argv[i].value.w_long);
    g_box_heard.push_back(heard);
    return nullptr;
}
// Its body does nothing. It is there so that the box has a method of kind ARG_DIRECT, which
// object_sendbox turns down.
void *box_direct(object *) { return nullptr; }

TEST(ObjectBox, FreshBoxesAreRecordedAndNamed) {
    qorclass *boxed = class_new("ob_boxed", nullptr, nullptr, sizeof(traced), nullptr, 0);
    qorclass *ui = class_new("ob_ui", nullptr, nullptr, sizeof(traced), nullptr, 0);
    ui->flags |= CLASS_FLAG_UIOBJECT;
    class_register(S("box"), boxed);
    class_register(S("box"), ui);
    qorclass *boxclass = class_new("ob_thebox", nullptr, nullptr, sizeof(traced), nullptr, 0);
    class_addmethod(boxclass, as_method(box_firstname), "firstname", ARG_DIRECT, 0);
    class_addmethod(boxclass, as_method(box_set), "set", ARG_ATOMS, 0);
    class_addmethod(boxclass, as_method(box_direct), "direct", ARG_DIRECT, 0);
    class_register(S("nobox"), boxclass);
    auto *box = static_cast<object *>(object_alloc(boxclass));

    // #B names the box being made, and the fresh marker says that no object has claimed it yet.
    // Allocating an object of the box namespace uses the marker up.
    S("#B")->binding = box;
    S("##fresh_#B##")->binding = box;
    auto *x = static_cast<object *>(object_alloc(boxed));
    EXPECT_EQ(S("##fresh_#B##")->binding, nullptr);
    // The marker is set again so that the UI object starts from the same state as x did.
    S("##fresh_#B##")->binding = box;
    auto *y = static_cast<object *>(object_alloc(ui));
    EXPECT_EQ(S("##fresh_#B##")->binding, nullptr);
    // With #B cleared, later allocations cannot pick up this box.
    S("#B")->binding = nullptr;

    object *found = nullptr;
    // x has the box stored under #B, while the UI object y has none. The failed lookup must also
    // reset found, which still holds the box from the call before.
    EXPECT_EQ(object_obex_lookup(x, S("#B"), &found), 0);
    EXPECT_EQ(found, box);
    EXPECT_EQ(object_obex_lookup(y, S("#B"), &found), -1);
    EXPECT_EQ(found, nullptr);

    // The shown name comes from the box's firstname method, and an argument of 1 adds the class
    // name in brackets. y has no box, so its own class name is used.
    EXPECT_EQ(object_boxclassname(x, 0), S("shown_name"));
    EXPECT_EQ(object_boxclassname(x, 1), S("shown_name [ob_boxed]"));
    EXPECT_EQ(object_boxclassname(y, 1), S("ob_ui"));
    EXPECT_EQ(object_boxclassname(nullptr, 1), S(""));
    EXPECT_EQ(object_classname_compare(x, S("ob_boxed")), 1);
    EXPECT_EQ(object_classname_compare(x, nullptr), 0);
    EXPECT_EQ(object_namespace(x), S("box"));

    // "sendbox" hands a message on to the box.
    atom av[3];
    // The first atom names the message and the rest are its arguments, so a count of 3 sends set
    // two values.
    atom_setsym(av, S("set"));
    atom_setlong(av + 1, 1);
    atom_setlong(av + 2, 2);
    g_box_heard.clear();
    EXPECT_EQ(object_sendbox(x, S("sendbox"), 3, av), 0);
    EXPECT_EQ(g_box_heard, (std::vector<std::string>{"set 1 2"}));
    // A method of the wrong kind fails with -1, and an unknown name also posts an error. An empty
    // list fails too, as there is no message name in it.
    atom_setsym(av, S("direct"));
    EXPECT_EQ(object_sendbox(x, S("sendbox"), 3, av), -1);
    atom_setsym(av, S("unknown_to_the_box"));
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_sendbox(x, S("sendbox"), 3, av), -1); }),
              "error: doesn't understand \"unknown_to_the_box\"\n");
    EXPECT_EQ(object_sendbox(x, S("sendbox"), 0, av), -1);
    EXPECT_EQ(object_sendbox(y, S("sendbox"), 3, av), -1);  // no box

    // The box goes last because x still has it recorded.
    for (object *o : {x, y, box}) freeobject(o);
}

TEST(ObjectValue, ProtocolAndDefaultValue) {
    probe *p = make_probe(1);
    // A zero count and a null list ask for a list to be allocated, which the caller then frees
    // with sysmem_freeptr.
    long argc = 0;
    atom *argv = nullptr;
    EXPECT_EQ(object_getvalueof(&p->ob, &argc, &argv), 0);  // no method: the default answer
    ASSERT_EQ(argc, 1);
    EXPECT_EQ(argv[0].type, ATOM_SYM);
    EXPECT_STREQ(argv[0].value.w_sym->name, "object (test_probe)");
    sysmem_freeptr(argv);

    atom mine[2];
    // Here the count is the room in the caller's list. It comes back as 1, the number of atoms
    // written.
    argc = 2;
    argv = mine;
    EXPECT_EQ(object_getvalueof_default(&p->ob, &argc, &argv), 0);
    EXPECT_EQ(argv, mine);  // the caller's list is used
    EXPECT_EQ(argc, 1);
    // A null place for the count gives -2, as does setting a value from an empty or null list.
    EXPECT_EQ(object_getvalueof_default(&p->ob, nullptr, &argv), -2);
    EXPECT_EQ(object_getvalueof(&p->ob, nullptr, &argv), -2);
    EXPECT_EQ(object_setvalueof(&p->ob, 0, mine), -2);
    EXPECT_EQ(object_setvalueof(&p->ob, 1, nullptr), -2);

    atom a;
    EXPECT_EQ(atom_setobj(&a, p), 0);
    EXPECT_EQ(a.type, ATOM_OBJ);
    EXPECT_EQ(a.value.w_obj, &p->ob);
    EXPECT_EQ(atom_setobj(nullptr, p), -2);
    freeobject(&p->ob);
    probes_freed().take();
}

TEST(SymObject, HoldsOneSymbol) {
    t_symobject *s = symobject_new(S("held"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sym, S("held"));
    EXPECT_EQ(s->reserved1, 0);
    EXPECT_EQ(object_classname(s), S("symobject"));
    t_symobject *e = symobject_new(nullptr);
    EXPECT_EQ(e->sym, S(""));

    t_linklist *l = linklist_new();
    // Appending hands both objects to the list, so they are not freed one by one.
    linklist_append(l, s);
    linklist_append(l, e);
    void *found = nullptr;
    // The answer is an index: s at 0 does not match, e at 1 does, and found is set to the matching
    // object.
    EXPECT_EQ(linklist_findfirst(l, &found, symobject_linklist_match, S("")), 1);
    EXPECT_EQ(found, e);
    freeobject(reinterpret_cast<object *>(l));  // frees both
}

}  // namespace
