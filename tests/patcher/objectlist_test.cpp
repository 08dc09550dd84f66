// Object lists: membership, the attributes a selection shares, and changes
// made to all its members; patching domains: the dependency graph of domain
// objects, loops refused, the order of an outlet's connections, and the
// inlet and outlet arrays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "comment_standin.h"
#include "patcher_standins.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace {

// The names are copied into strings first, because the array is then given back with
// sysmem_freeptr; the caller's pointer must not be used again after this. With n 0 and names null
// the loop does not run and nothing is freed. The symbols belong to the symbol table and stay.
std::vector<std::string> names_of(long n, symbol **names) {
    std::vector<std::string> v;
    for (long i = 0; i < n; ++i) v.emplace_back(names[i]->name);
    if (names) sysmem_freeptr(names);
    return v;
}

// A null list reads as an empty vector, the same as a list without members, so a test that must
// tell the two apart checks the pointer first.
std::vector<object *> members(t_objectlist *l) {
    return l ? std::vector<object *>(l->members, l->members + l->count) : std::vector<object *>{};
}

// The undoable edits, as the editing layer publishes them.
struct edit {
    object *controller;
    // Copied out of the call's array, so the record stays readable after the caller's array is
    // gone.
    std::vector<object *> objects;
    std::string name;
    long inherit, atoms;
    // Null except for dictionary edits. The pointer is only borrowed for comparing addresses: once
    // the test frees the dictionary, it must not be followed.
    t_dictionary *dictionary;
};
// The recorders are plain functions reached through symbol bindings and carry no context of their
// own, so they share this one log. SetUp empties it, which lets a test count edits from zero.
std::vector<edit> &edits() {
    static std::vector<edit> v;
    return v;
}
// Stored in a symbol's binding as an untyped pointer, so no compiler check covers the signature
// where it is called; it has to be kept in step by hand. The number of atoms is logged but not
// their values, and a null name becomes an empty string.
t_qor_err record_setattr(object *c, long n, object **objects, symbol *name, long inherit, long ac, atom *) {
    edits().push_back({c, {objects, objects + n}, name ? name->name : "", inherit, ac, nullptr});
    return 0;
}
// Leaves name, inherit and atoms empty; the dictionary pointer is what marks this kind of edit in
// the log.
t_qor_err record_dictionary_setattr(object *c, long n, object **objects, t_dictionary *d) {
    edits().push_back({c, {objects, objects + n}, "", 0, 0, d});
    return 0;
}
// Takes no array of objects: the controller alone says which patcher is meant, so objects stays
// empty.
t_qor_err record_setpatcherattr(object *c, symbol *name, long ac, atom *) {
    edits().push_back({c, {}, name->name, 0, ac, nullptr});
    return 0;
}

// Owns one patcher for the test's boxes and the lists pushed into lists. Patchers a test makes for
// itself are outside p and are freed by that test.
class ObjectLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_tree_fixtures();
        install_comment_standin();
    }
    void SetUp() override {
        p = make_patcher();
        edits().clear();
        // Symbol bindings last for the whole process. Without this reset, a recorder bound by one
        // test would still catch the edits of the next, and tests that expect a value to be set
        // directly would depend on the order they run in.
        for (const char *name : {"jpatchercontroller_setattr", "jpatchercontroller_dictionary_setattr",
                                 "jpatchercontroller_setpatcherattr"})
            gensym(name)->binding = nullptr;
    }
    // Lists go before the patcher, since they point at boxes that are freed with it. Clearing "#P"
    // keeps the symbol from naming a freed patcher.
    void TearDown() override {
        for (t_objectlist *l : lists) object_free(&l->ob);
        object_free(p);
        gensym("#P")->binding = nullptr;
    }
    // Remembers the list for TearDown, so a test can write list({...}) inside a call without
    // freeing it. Lists that the library returns are not caught here and have to be pushed into
    // lists by hand.
    t_objectlist *list(std::vector<object *> v) {
        t_objectlist *l = objectlist_new(static_cast<long>(v.size()), v.data());
        lists.push_back(l);
        return l;
    }
    // Only the left edge varies: comment(100) has the rectangle [100.000000, 0, 80, 20], as
    // std::to_string writes six decimals, which JSON accepts as a number.
    t_jbox *comment(double x = 0) {
        return make_box_from_json(p, "comment",
                                  R"({"qorclass": "comment", "text": "note", "patching_rect": [)" + std::to_string(x) +
                                      ", 0, 80, 20]}");
    }
    object *p = nullptr;
    std::vector<t_objectlist *> lists;
};

TEST_F(ObjectLists, BoxesOfTwoClassesShareTheirShownAttributesButNotTheirNames) {
    t_jbox *a = make_newobj(p, "pt.pass");
    t_jbox *b = comment();
    ASSERT_TRUE(a && b);
    long n = 0;
    symbol **names = nullptr;
    ASSERT_EQ(objectlist_getcommonboxattributes(list({&a->b_ob, &b->b_ob}), 0, &n, &names), 0);
    const std::vector<std::string> common = names_of(n, names);
    EXPECT_THAT(common, Contains("patching_rect"));
    // A varname identifies one box, so it is left out as soon as the selection holds two.
    EXPECT_THAT(common, Not(Contains("varname")));
    // One box alone keeps its unique attributes.
    objectlist_getcommonboxattributes(list({&b->b_ob}), 0, &n, &names);
    EXPECT_THAT(names_of(n, names), Contains("varname"));
    // Every attribute any of them shows, each once.
    std::vector<atom> v = {L(1)};
    // Only b gets "mood", so a name in the result shows that one member having it is enough.
    object_addattr_atoms(b, "mood", gensym("long"), 0, 1, v.data());
    // b is listed twice on purpose. Without merging, "mood" would come back twice and
    // "patching_rect" three times; the counts below require one of each.
    objectlist_getallboxattributes(list({&a->b_ob, &b->b_ob, &b->b_ob}), 0, &n, &names);
    std::vector<std::string> all = names_of(n, names);
    EXPECT_EQ(std::count(all.begin(), all.end(), "mood"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "patching_rect"), 1);
}

// Runs a table of selections: two boxes of one class share names, while mixed classes, a patcher
// alone, a patcher beside a box and an empty list give none.
TEST_F(ObjectLists, CommonObjectAttributesNeedOneClassThatIsNotAPatcher) {
    t_jbox *a = comment(), *b = comment(100);
    t_jbox *c = make_newobj(p, "pt.pass");
    struct row {
        std::vector<object *> members;
        // Whether at least one attribute name is expected.
        bool some;
    };
    const row rows[] = {
        {{&a->b_ob, &b->b_ob}, true},
        {{&a->b_ob, &c->b_ob}, false},
        {{p}, false},
        {{p, &a->b_ob}, false},
        {{}, false},
    };
    for (const row &r : rows) {
        long n = -1;
        symbol **names = nullptr;
        objectlist_getcommonobjattributes(list(r.members), 0, &n, &names);
        // Compares only whether names were found, so a row that expects none accepts a count of 0
        // as well as an n left at -1.
        EXPECT_EQ(n > 0, r.some) << r.members.size();
        // names may still be null here, when the selection has nothing in common.
        if (names) sysmem_freeptr(names);
    }
}

TEST_F(ObjectLists, MembershipRemovingAndMatching) {
    object *a = make_patcher(), *b = make_patcher(), *c = make_patcher();
    t_objectlist *l = list({a, b, a});
    // From a, b, a this leaves a, b. Taking the first occurrence instead would leave b, a, which
    // the ordered check below tells apart.
    objectlist_remove(l, a);  // the last occurrence
    EXPECT_THAT(members(l), ElementsAre(a, b));
    // Removing an object that is not a member changes nothing.
    objectlist_remove(l, c);
    EXPECT_THAT(members(l), ElementsAre(a, b));
    struct row {
        std::vector<object *> array;
        long match;
    };
    // Matching against a, b needs the same count and each entry to be a member, in whatever order.
    // Repeats are not looked for, so {a, a} matches; {a} and {a, b, c} fail on the count, {a, c}
    // on membership.
    const row rows[] = {{{b, a}, 1}, {{a, a}, 1}, {{a}, 0}, {{a, c}, 0}, {{a, b, c}, 0}};
    for (const row &r : rows) {
        // The rows are const but the function takes a plain object **, hence the const_cast.
        EXPECT_EQ(objectlist_matchlist(l, static_cast<long>(r.array.size()), const_cast<object **>(r.array.data())),
                  r.match);
        std::vector<atom> atoms;
        for (object *o : r.array) atoms.push_back(O(o));
        EXPECT_EQ(objectlist_matchatomlist(l, static_cast<long>(atoms.size()), atoms.data()), r.match);
    }
    // A null list behaves as one with no members: it matches a count of 0 and not a count of 1.
    EXPECT_EQ(objectlist_matchlist(nullptr, 0, nullptr), 1);
    EXPECT_EQ(objectlist_matchlist(nullptr, 1, &a), 0);
    // Order counts for sameness.
    EXPECT_EQ(objectlist_same(l, list({a, b})), 1);
    EXPECT_EQ(objectlist_same(l, list({b, a})), 0);
    long ac = 0;
    atom *av = nullptr;
    // Allocates the atoms for the caller, who frees them with sysmem_freeptr once the second list
    // has been built from them.
    objectlist_toatoms(l, &ac, &av);
    EXPECT_EQ(objectlist_atom_sameobjects(l, ac, av), 1);
    t_objectlist *back = objectlist_new_fromatoms(ac, av, 0);
    lists.push_back(back);
    EXPECT_EQ(objectlist_same(l, back), 1);
    sysmem_freeptr(av);
    EXPECT_EQ(objectlist_classname(l), gensym("jpatcher"));
    // An empty list has no class to agree on, so the answer is 0.
    EXPECT_EQ(objectlist_sameclass(list({})), 0);
    for (object *o : {a, b, c}) object_free(o);
}

TEST_F(ObjectLists, MembersWithAnAttributeAndTheObjectsBoxesHold) {
    t_jbox *a = make_newobj(p, "pt.pass");
    t_jbox *b = comment();
    t_objectlist *l = list({&a->b_ob, &b->b_ob});
    // Starts as a pointer that is not null, so the check after the call proves that a search
    // without hits writes null instead of leaving the variable alone.
    t_objectlist *with = reinterpret_cast<t_objectlist *>(-1);
    objectlist_allwithattr(l, gensym("nosuchattribute"), 0, &with);
    EXPECT_EQ(with, nullptr);
    std::vector<atom> v = {L(1)};
    object_addattr_atoms(b, "mood", gensym("long"), 0, 1, v.data());
    objectlist_allwithattr(l, gensym("mood"), 0, &with);
    ASSERT_NE(with, nullptr);
    lists.push_back(with);
    EXPECT_THAT(members(with), ElementsAre(&b->b_ob));
    // Both boxes have this attribute; the answer is the earlier one in list order.
    EXPECT_EQ(objectlist_firstwithattr(l, gensym("patching_rect"), 0), &a->b_ob);
    EXPECT_EQ(objectlist_anyhasattr(l, gensym("nosuchattribute"), 0), 0);
    EXPECT_EQ(objectlist_readonly(l, gensym("numinlets")), 1);
    EXPECT_EQ(objectlist_readonly(l, gensym("patching_rect")), 0);
    // Without the style layer (its answers unbound) nothing has a style.
    void *bound = gensym("object_hasstyle")->binding;
    // The binding is shared by the whole process, so it is saved and put back. The check in
    // between is an EXPECT, which goes on after a failure, so the restoring line is reached either
    // way.
    gensym("object_hasstyle")->binding = nullptr;
    EXPECT_EQ(objectlist_anyhasstyle(l), 0);
    gensym("object_hasstyle")->binding = bound;
    t_objectlist *held = objectlist_fromboxobjectlist(l);
    lists.push_back(held);
    // The newobj box is replaced by the object inside it, while the comment box stands for itself.
    // The order of the list is kept.
    EXPECT_THAT(members(held), ElementsAre(a->b_firstin, &b->b_ob));
}

TEST_F(ObjectLists, ChangesGoThroughTheEditControllerAsOneEdit) {
    t_jbox *a = comment(), *b = comment(100);
    std::vector<atom> size = {F(18)};
    // Nothing to change: no edit, even with the controller's edits published.
    gensym("jpatchercontroller_setattr")->binding = reinterpret_cast<void *>(&record_setattr);
    gensym("jpatchercontroller_dictionary_setattr")->binding = reinterpret_cast<void *>(&record_dictionary_setattr);
    // The recorder is already bound here, so an empty log means that the empty list itself stopped
    // the edit.
    objectlist_setattr(list({}), gensym("fontsize"), p, 1, size.data());
    EXPECT_TRUE(edits().empty());
    // Two boxes must arrive in one call, not one call each: the log grows by exactly one entry
    // that names both.
    objectlist_setattr(list({&a->b_ob, &b->b_ob}), gensym("fontsize"), p, 1, size.data());
    ASSERT_EQ(edits().size(), 1u);
    EXPECT_THAT(edits()[0].objects, ElementsAre(&a->b_ob, &b->b_ob));
    EXPECT_EQ(edits()[0].name, "fontsize");
    // A dictionary sets several attributes at once.
    t_dictionary *d = dictionary_new();
    std::vector<atom> one = {O(d)};
    // The single atom holds a dictionary object, which sends the change to the dictionary
    // recorder. Had record_setattr been called, the entry's dictionary would be null.
    objectlist_setattr(list({&a->b_ob}), gensym("fontsize"), p, 1, one.data());
    ASSERT_EQ(edits().size(), 2u);
    EXPECT_EQ(edits()[1].dictionary, d);
    // Still the test's to free: the recorder only noted its address.
    object_free(d);
}

// Checks both routes a value can take: straight into the attribute, read back from the object, or,
// for a patcher with the layer bound, into a recorded edit.
TEST_F(ObjectLists, SettingValuesReachesBoxesAndPatchers) {
    t_jbox *a = comment();
    object *q = make_patcher();
    std::vector<atom> size = {F(21)};
    objectlist_attr_setvalueof(list({&a->b_ob}), gensym("fontsize"), 1, size.data());
    EXPECT_EQ(object_attr_getfloat(a, gensym("fontsize")), 21);
    // A patcher through its edit controller once the editing layer publishes it.
    std::vector<atom> title = {S("named")};
    // SetUp left the controller symbols unbound, so the title is written to the patcher directly
    // and can be read back.
    objectlist_attr_setvalueof(list({q}), gensym("title"), 1, title.data());
    EXPECT_EQ(object_attr_getsym(q, gensym("title")), gensym("named"));
    gensym("jpatchercontroller_setpatcherattr")->binding = reinterpret_cast<void *>(&record_setpatcherattr);
    // Now the recorder takes the call. It only logs, so the test looks at the log and not at q's
    // font size.
    objectlist_attr_setvalueof(list({q}), gensym("fontsize"), 1, size.data());
    ASSERT_EQ(edits().size(), 1u);
    // The edit is addressed to the patcher's own controller, found through its "controller"
    // attribute, and not to the patcher.
    EXPECT_EQ(edits()[0].controller, object_attr_getobj(q, gensym("controller")));
    EXPECT_EQ(edits()[0].name, "fontsize");
    object_free(q);
}

TEST_F(ObjectLists, InstanceAttributesAreAddedToEveryMemberAndDeleted) {
    t_jbox *a = comment(), *b = comment(100);
    t_objectlist *l = list({&a->b_ob, &b->b_ob});
    std::vector<atom> v = {L(3)};
    object *attr = objectlist_addattr(l, gensym("mood"), gensym("long"), 0, 1, v.data());
    ASSERT_NE(attr, nullptr);
    // The attribute handed back is the one the first member holds.
    EXPECT_EQ(object_attr_get(a, gensym("mood")), attr);
    for (t_jbox *box : {a, b}) {
        EXPECT_EQ(object_attr_getlong(box, gensym("mood")), 3);
        // The attribute sits on the box itself and not on its class, so other comment boxes do not
        // gain it.
        EXPECT_EQ(object_attr_instanceattr(box, gensym("mood")), 1);
    }
    objectlist_deleteattr(l, gensym("mood"));
    EXPECT_EQ(object_attr_get(b, gensym("mood")), nullptr);
}

// --- Patching domains ---------------------------------------------------------------------------------

// "pd.node": a domain object of the domain "pdx" with two inlets and one
// outlet, its node made once it sits in its box.
struct domain_node {
    // Has to stay first: the code casts between object * and domain_node * and relies on both
    // having the same address.
    object ob;
    void *obex;  // where its patcher is kept
    // Proxies for the inlets after the first, ended by a null entry. Two inlets therefore give one
    // proxy, as the first inlet is the object's own.
    void **inlets;
    void **outlets;
    // Null until node_at attaches it, and freed by node_free.
    t_multinode *node;
    // Shared by the nodes of one patcher and domain, so this object does not free it; it goes away
    // with the last node.
    t_multigraph *graph;
    long proxy;
};

symbol *domain_name() { return gensym("pdx"); }

void *node_getdomain(domain_node *, long, long) { return domain_name(); }
// Answers null between the object's making and the moment node_at attaches its node.
void *node_getmultinode(domain_node *x, symbol *, long, long) { return x->node; }
void *node_getmultigraph(domain_node *x, symbol *) { return x->graph; }
// The node may be missing, when the object was made but never got past node_new. The graph is not
// freed here, because other nodes may still be using it.
void node_free(domain_node *x) {
    if (x->node) patcherdomain_node_free(&x->ob, domain_name(), x->node);
    patcherdomain_freeinlets(&x->ob, x->inlets);
    patcherdomain_freeoutlets(&x->ob, x->outlets);
}
// Declared ahead because node_class names this function while node_new in turn asks node_class for
// the class.
void *node_new(symbol *, long, atom *);

qorclass *node_class() {
    // A function-local static runs the lambda once, so the class is registered a single time
    // however many suites or objects ask for it.
    static qorclass *c = [] {
        qorclass *k = class_new("pd.node", as_method(node_new), as_method(node_free), sizeof(domain_node), nullptr,
                                ARG_ATOMS, 0);
        class_obexoffset_set(k, offsetof(domain_node, obex));
        class_addmethod(k, as_method(node_getdomain), "patcherdomain_getdomain", ARG_DIRECT, 0);
        class_addmethod(k, as_method(node_getmultinode), "patcherdomain_getmultinode", ARG_DIRECT, 0);
        class_addmethod(k, as_method(node_getmultigraph), "patcherdomain_getmultigraph", ARG_DIRECT, 0);
        // The library's own handler serves as the method, so making or freeing a cord in the
        // patcher reaches the graph without code in this class.
        class_addmethod(k, as_method(patcherdomain_simple_patchlineupdate), "patchlineupdate", ARG_DIRECT, 0);
        // Registered among the box classes, which lets make_newobj find it by the name "pd.node".
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

void *node_new(symbol *, long, atom *) {
    auto *x = static_cast<domain_node *>(object_alloc(node_class()));
    // Set before anything else can look at them: node_free tests node, and the multinode and
    // multigraph methods return these fields as they are.
    x->node = nullptr;
    x->graph = nullptr;
    patcherdomain_makeinlets(&x->ob, 2, &x->inlets, &x->proxy);
    patcherdomain_makeoutlets(&x->ob, 1, &x->outlets, nullptr);
    return x;
}

// Records the console while installed; boxes still find their objects.
class domain_console : public console {
public:
    // The leading :: is needed: without it the name would find this member and call itself without
    // end.
    object *jbox_get_object(object *b) override { return ::jbox_get_object(b); }
};

// Adds the "pd.node" class and a way to make nodes and cords to the patcher and cleanup of
// ObjectLists.
class Domains : public ObjectLists {
protected:
    static void SetUpTestSuite() {
        // Called by hand because a static of the same name hides the base's, and only this one is
        // run for the Domains suite.
        ObjectLists::SetUpTestSuite();
        node_class();
    }
    domain_node *node_at(double x, double y = 0) {
        // Made as the patcher makes its boxes: it knows its patcher.
        gensym("#P")->binding = p;
        t_jbox *b = make_newobj(p, "pd.node", x, y);
        gensym("#P")->binding = nullptr;
        if (!b) return nullptr;
        // Cords join boxes while the tests hold the inner objects, so this records the way back
        // from object to box.
        boxes[b->b_firstin] = b;
        auto *n = reinterpret_cast<domain_node *>(b->b_firstin);
        // Done after the box exists, since the graph belongs to the patcher and the node has to
        // know which one that is. The counts agree with node_new: 2 inlets, 1 outlet.
        n->node = patcherdomain_node_new(&n->ob, domain_name(), 2, 1, &n->graph);
        return n;
    }
    // Joins outlet 0 to inlet 0. Both nodes must come from node_at, or the lookup inserts a null
    // box.
    t_jpatchline *cord(domain_node *from, domain_node *to) {
        return connect(p, boxes[&from->ob], 0, boxes[&to->ob], 0);
    }
    // Entries are not removed when a box is freed; a later object at the same address overwrites
    // its entry in node_at.
    std::map<object *, t_jbox *> boxes;
};

TEST_F(Domains, AConnectionThatClosesALoopIsRefused) {
    domain_node *a = node_at(0), *b = node_at(100);
    ASSERT_TRUE(a && b && a->node && b->node);
    EXPECT_EQ(a->graph, b->graph);  // one graph per patcher and domain
    EXPECT_EQ(patcherdomain_simple_connectionaccept(&a->ob, &b->ob, 0, 0), 1);
    ASSERT_NE(cord(a, b), nullptr);
    EXPECT_EQ(linklist_getsize(a->node->outputs[0]), 1);
    // With a to b in place, b to a would close the loop a, b, a.
    EXPECT_EQ(patcherdomain_simple_connectionaccept(&b->ob, &a->ob, 0, 0), 0);
    // An object may not feed itself either, even through its other inlet.
    EXPECT_EQ(patcherdomain_simple_connectionaccept(&a->ob, &a->ob, 0, 1), 0);
    domain_console heard;
    core_table_scope scope(&heard);
    ASSERT_NE(cord(b, a), nullptr);  // the cord is the caller's; the graph refuses the edge
    EXPECT_TRUE(heard.heard("infinite loop connecting outlet 0 to (pd.node) inlet 0"));
    EXPECT_EQ(linklist_getsize(b->node->outputs[0]), 0);
}

TEST_F(Domains, AnOutletsConnectionsAreOrderedRightToLeft) {
    domain_node *src = node_at(0);
    // The cords are made to x = 50, 200 and 120 in that order. Right to left this is 200, 120, 50,
    // or cords 1, 2, 0, so the expected order can come only from the positions and not from the
    // order of connecting.
    domain_node *ends[3] = {node_at(50, 100), node_at(200, 100), node_at(120, 100)};
    std::vector<t_jpatchline *> cords;
    for (domain_node *d : ends) cords.push_back(cord(src, d));
    t_linklist *edges = src->node->outputs[0];
    ASSERT_EQ(linklist_getsize(edges), 3);
    std::vector<object *> order;
    // Each edge carries its patch line in data, which ties the graph's order back to the cords.
    for (long i = 0; i < 3; ++i)
        order.push_back(static_cast<object *>(static_cast<t_multiedge *>(linklist_getindex(edges, i))->data));
    EXPECT_THAT(order, ElementsAre(&cords[1]->ob, &cords[2]->ob, &cords[0]->ob));
    // Disconnecting takes its edge out.
    object_free(cords[2]);
    EXPECT_EQ(linklist_getsize(edges), 2);
}

TEST_F(Domains, ThePatchersGraphGoesWithItsLastNode) {
    domain_node *a = node_at(0);
    t_jbox *b1 = boxes[&a->ob];
    t_multigraph *first = a->graph;
    ASSERT_NE(first, nullptr);
    // The graph is registered with the patcher's address standing in for the name space and the
    // domain as the name, so each patcher has its own graph for "pdx".
    EXPECT_EQ(object_findregistered(reinterpret_cast<symbol *>(p), domain_name()), first);
    // Freeing the box frees its object, whose node_free gives up the only node, and the graph goes
    // with it.
    object_free(&b1->b_ob);
    EXPECT_EQ(object_findregistered(reinterpret_cast<symbol *>(p), domain_name()), nullptr);
    domain_node *c = node_at(0);
    // Not compared with first: that memory is free, and the new graph may be given the same
    // address.
    ASSERT_NE(c->graph, nullptr);
    EXPECT_EQ(object_findregistered(reinterpret_cast<symbol *>(p), domain_name()), c->graph);
}

TEST_F(Domains, InletAndOutletArrays) {
    domain_node *x = node_at(0);
    void **inlets = reinterpret_cast<void **>(-1);
    // One inlet needs no proxy, so the array becomes null; the odd starting value shows that it
    // was written.
    patcherdomain_makeinlets(&x->ob, 1, &inlets, nullptr);
    EXPECT_EQ(inlets, nullptr);
    long slot = 0;
    patcherdomain_makeinlets(&x->ob, 3, &inlets, &slot);
    ASSERT_NE(inlets, nullptr);
    EXPECT_TRUE(inlets[0] && inlets[1]);
    // Three inlets make two proxies, with the null terminator in place 2.
    EXPECT_EQ(inlets[2], nullptr);
    // Growing and shrinking keep the proxies that stay.
    void *kept = inlets[0];
    // The new count comes before the array and the old one after it. Five inlets mean four
    // proxies, 0 to 3, and the terminator at 4.
    patcherdomain_inlets_resize(&x->ob, 5, &inlets, 3);
    EXPECT_EQ(inlets[0], kept);
    EXPECT_TRUE(inlets[3] && !inlets[4]);
    patcherdomain_inlets_resize(&x->ob, 2, &inlets, 5);
    EXPECT_EQ(inlets[0], kept);
    EXPECT_EQ(inlets[1], nullptr);
    // This array is the test's own. The one made in node_new is still in x->inlets and is freed
    // with the object.
    patcherdomain_freeinlets(&x->ob, inlets);

    // The object already has its own outlet, so the counts below are measured from here.
    const long before = outlet_count(&x->ob);
    void **outlets = nullptr;
    symbol *types[] = {gensym("signal"), nullptr, gensym("int")};
    patcherdomain_makeoutlets_with_types(&x->ob, 3, &outlets, 3, types);
    ASSERT_NE(outlets, nullptr);
    EXPECT_EQ(outlets[3], nullptr);
    EXPECT_EQ(outlet_count(&x->ob), before + 3);
    // The first one made is the rightmost.
    EXPECT_EQ(outlet_nth(&x->ob, 0), outlets[0]);
    // Resizing to 0 removes the outlets from the object, frees the array and sets the pointer to
    // null, so the next make can start from it.
    patcherdomain_outlets_resize(&x->ob, 0, &outlets, 3, "signal");
    EXPECT_EQ(outlets, nullptr);
    EXPECT_EQ(outlet_count(&x->ob), before);
    patcherdomain_makeoutlets(&x->ob, 2, &outlets, nullptr);
    patcherdomain_outlets_resize(&x->ob, 4, &outlets, 2, nullptr);
    EXPECT_EQ(outlet_count(&x->ob), before + 4);
    EXPECT_EQ(outlets[4], nullptr);
    patcherdomain_outlets_resize(&x->ob, 0, &outlets, 4, nullptr);
    EXPECT_EQ(outlet_count(&x->ob), before);
}

// A count below zero (an external's count of arguments less one, with none
// given) counts as none: the arrays were written before their start, and
// outlets were made for the positions there.
TEST_F(Domains, CountsBelowZeroCountAsNone) {
    domain_node *x = node_at(0);
    const long before = outlet_count(&x->ob);
    void **outlets = nullptr;
    // The old count of -3 is taken as 0: with a null array there is nothing to keep, and two
    // outlets are made.
    patcherdomain_outlets_resize(&x->ob, 2, &outlets, -3, nullptr);
    ASSERT_NE(outlets, nullptr);
    EXPECT_EQ(outlet_count(&x->ob), before + 2);
    EXPECT_TRUE(outlets[0] && outlets[1] && !outlets[2]);
    patcherdomain_outlets_resize(&x->ob, -1, &outlets, 2, nullptr);
    EXPECT_EQ(outlets, nullptr);
    EXPECT_EQ(outlet_count(&x->ob), before);

    // A class without a first inlet of its own counts every inlet as a proxy.
    qorclass *c = object_class(&x->ob);
    // The flag is on the class, which all "pd.node" objects share for the rest of the run, so it
    // is put back to 0 before the test ends.
    c->noinlet = 1;
    void **inlets = nullptr;
    patcherdomain_makeinlets(&x->ob, 3, &inlets, nullptr);
    ASSERT_NE(inlets, nullptr);
    patcherdomain_inlets_resize(&x->ob, -1, &inlets, 2);
    ASSERT_NE(inlets, nullptr);
    // With this flag, shrinking to none leaves an array that holds only its terminator, where the
    // outlets above left a null pointer.
    EXPECT_EQ(inlets[0], nullptr);
    patcherdomain_inlets_resize(&x->ob, 2, &inlets, -4);
    // Two inlets now give two proxies, in places 0 and 1, instead of the one they give when the
    // first inlet is the object's own.
    EXPECT_TRUE(inlets[0] && inlets[1] && !inlets[2]);
    c->noinlet = 0;
    patcherdomain_freeinlets(&x->ob, inlets);
}

TEST_F(Domains, ANameSpaceGetsItsBoxClassesOnceAndAFactory) {
    symbol *space = gensym("pdx.space");
    // The unary plus turns the lambda into a plain function pointer. It makes nothing; the test
    // only checks that a factory gets registered.
    auto factory = +[](symbol *, symbol *, long, atom *) -> object * { return nullptr; };
    qorclass *newobj = patcherdomain_namespace_init(space, factory);
    ASSERT_NE(newobj, nullptr);
    EXPECT_EQ(class_findbyname(space, gensym("newobj"), nullptr), newobj);
    EXPECT_NE(class_findbyname(space, gensym("comment"), nullptr), nullptr);
    EXPECT_NE(object_findregistered(gensym("jpatcher_classfactory"), space), nullptr);
    // A second call hands back the class from the first one, so callers need not remember whether
    // the name space is set up.
    EXPECT_EQ(patcherdomain_namespace_init(space, factory), newobj);  // once
    qorclass *c = class_new("pdx.thing", nullptr, nullptr, sizeof(object), nullptr, 0);
    EXPECT_EQ(patcherdomain_class_register(space, c), 0);
    EXPECT_EQ(class_findbyname(space, gensym("pdx.thing"), nullptr), c);
    // The class is found in its own name space only; a lookup among the ordinary boxes must not
    // see it.
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("pdx.thing"), nullptr), nullptr);
    EXPECT_TRUE(c->flags & CLASS_FLAG_BOX);
}

}  // namespace
