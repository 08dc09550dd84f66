// Classes: making, method lists and tables, registration in name spaces,
// lookups, aliases and copies, the extra table, and the kernel's own classes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "quiet_core_table.h"
#include "qor/qor.h"

namespace {

using qor::test::as_method;
using qor::test::bad_object_post;
using qor::test::posts_of;

symbol *S(const char *s) { return gensym(s); }

struct plain {
    object ob;
    long value;
};

qorclass *make_class(const char *name) {
    return class_new(name, nullptr, nullptr, sizeof(plain), nullptr, 0);
}

void *answer_one(void *) { return reinterpret_cast<void *>(1); }
void *answer_two(void *) { return reinterpret_cast<void *>(2); }

std::string types_of(const t_messlist *e) {
    std::string out;
    for (int i = 0; i < 8 && e->argtypes[i]; ++i) out += std::to_string(e->argtypes[i]) + " ";
    return out;
}

TEST(ClassNew, RecordMethodListAndConstructorTypes) {
    qorclass *c = class_new("cn_record", as_method(answer_one), as_method(answer_two), 48, nullptr, ARG_LONG,
                            ARG_SYM, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, S("cn_record"));
    EXPECT_EQ(c->filename, S("cn_record"));
    EXPECT_EQ(c->size, 48);
    EXPECT_EQ(c->entrycount, 3);
    EXPECT_EQ(c->methodlist[0].selector, reinterpret_cast<symbol *>(c));
    uint64_t tag = 0;
    std::memcpy(&tag, c->methodlist[0].argtypes, 8);
    EXPECT_EQ(tag, QOR_CLASS_ENTRY_TAG);
    EXPECT_EQ(c->methodlist[1].selector, S("classname"));
    EXPECT_EQ(c->methodlist[1].argtypes[0], ARG_DIRECT);
    EXPECT_EQ(c->methodlist[2].selector, nullptr);
    EXPECT_EQ(c->newentry->selector, S("cn_record"));
    EXPECT_EQ(types_of(c->newentry), "1 3 ");
    EXPECT_EQ(class_free(c), 0);
    EXPECT_EQ(class_free(nullptr), -2);

    // A whole-list type ends the list; at most six are taken.
    c = class_new("cn_atoms", nullptr, nullptr, 32, nullptr, ARG_LONG, ARG_ATOMS, ARG_SYM, 0);
    EXPECT_EQ(types_of(c->newentry), "1 8 ");
    class_free(c);
    c = class_new("cn_many", nullptr, nullptr, 32, nullptr, 1, 1, 1, 1, 1, 1, 1, 1, 0);
    EXPECT_EQ(types_of(c->newentry), "1 1 1 1 1 1 ");
    class_free(c);
}

TEST(ClassMethods, AddingReplacingAndTooManyTypes) {
    qorclass *c = make_class("cm_add");
    class_addmethod(c, as_method(answer_one), "a", ARG_LONG, ARG_DEFSYM, 0);
    class_addmethod(c, as_method(answer_one), "b", 0);
    EXPECT_EQ(c->entrycount, 5);
    EXPECT_EQ(c->methodlist[2].selector, S("a"));
    EXPECT_EQ(types_of(&c->methodlist[2]), "1 7 ");

    class_addmethod(c, as_method(answer_two), "a", ARG_FLOAT, 0);
    EXPECT_EQ(c->entrycount, 5);  // replaced where it stood
    EXPECT_EQ(c->methodlist[2].selector, S("a"));
    EXPECT_EQ(c->methodlist[2].fun, as_method(answer_two));
    EXPECT_EQ(types_of(&c->methodlist[2]), "2 ");
    EXPECT_EQ(class_method(c, S("a")), as_method(answer_two));

    std::string posted = posts_of([&] { class_addmethod(c, as_method(answer_one), "long", 1, 1, 1, 1, 1, 1, 1, 1, 0); });
    EXPECT_EQ(posted, "bug: class_addmethod: too many args!\n");
    EXPECT_EQ(types_of(class_mess(c, S("long"))), "1 1 1 1 1 1 1 ");
    EXPECT_EQ(class_addmethod(nullptr, as_method(answer_one), "x", 0), -2);
    class_free(c);
}

TEST(ClassMethods, ListBelowTwentyOneEntriesTableFromThere) {
    // 18 methods besides "classname" make 21 entries with the class entry and the end.
    for (int methods : {17, 18, 30}) {
        std::string name = "cm_threshold_" + std::to_string(methods);
        qorclass *c = make_class(name.c_str());
        for (int i = 0; i < methods; ++i)
            class_addmethod(c, i % 2 ? as_method(answer_one) : as_method(answer_two), ("m" + std::to_string(i)).c_str(),
                            ARG_DIRECT, 0);
        ASSERT_EQ(class_register(S("nobox"), c), 0);
        bool hashed = c->entrycount >= 21;
        EXPECT_EQ(hashed, methods >= 18) << methods;
        auto in_list = [&](t_messlist *e) { return e >= c->methodlist && e < c->methodlist + c->entrycount; };
        for (int i = 0; i < methods; ++i) {
            symbol *sel = S(("m" + std::to_string(i)).c_str());
            t_messlist *e = class_mess(c, sel);
            ASSERT_NE(e, nullptr) << methods << " " << i;
            EXPECT_EQ(in_list(e), !hashed) << methods << " " << i;
            EXPECT_EQ(e->fun, i % 2 ? as_method(answer_one) : as_method(answer_two));
            ASSERT_NE(class_getmethod_object(c, sel), nullptr);
            EXPECT_EQ(method_object_getmesslist(class_getmethod_object(c, sel))->fun, e->fun);
        }
        // Both ways answer the same for the method class_new made and for strangers.
        EXPECT_EQ(class_method(c, S("classname")), as_method(object_classname)) << methods;
        EXPECT_EQ(class_mess(c, S("nothing_here")), nullptr);
        EXPECT_EQ(class_method(c, S("nothing_here")), as_method(method_false));
        EXPECT_EQ(class_method(c, S("free")), as_method(object_free));
        EXPECT_EQ(class_mess(c, S("free"))->fun, as_method(object_free));
    }
    EXPECT_EQ(class_mess(nullptr, S("x"))->selector, S("nonmethod"));
    EXPECT_EQ(class_method(nullptr, S("x")), as_method(method_false));
}

TEST(ClassMethods, LongListsKeepTheirOrderAndAnInstanceKeepsItsList) {
    // Hundreds of methods, as the application's receiver has: the list grows
    // past several sizes, and an instance made part-way still points into a
    // list that holds what the class had then.
    qorclass *c = make_class("cm_long");
    const int methods = 300, before_instance = 50;
    auto selector = [](int i) { return S(("ml" + std::to_string(i)).c_str()); };
    object *x = nullptr;
    for (int i = 0; i < methods; ++i) {
        if (i == before_instance) x = static_cast<object *>(object_alloc(c));
        class_addmethod(c, i % 2 ? as_method(answer_one) : as_method(answer_two), selector(i)->name, ARG_DIRECT, 0);
    }
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(c->entrycount, methods + 3);
    EXPECT_EQ(c->methodlist[1].selector, S("classname"));
    for (int i = 0; i < methods; ++i) ASSERT_EQ(c->methodlist[2 + i].selector, selector(i)) << i;
    EXPECT_EQ(c->methodlist[methods + 2].selector, nullptr);

    // The instance's list: "classname" and the first methods, then its end.
    auto *list = static_cast<t_messlist *>(x->messlist);
    std::vector<symbol *> seen;
    for (t_messlist *e = list; e->selector; ++e) seen.push_back(e->selector);
    ASSERT_EQ(seen.size(), static_cast<size_t>(before_instance + 1));
    for (int i = 0; i < before_instance; ++i) EXPECT_EQ(seen[1 + i], selector(i)) << i;
    EXPECT_EQ(reinterpret_cast<qorclass *>(list[-1].selector), c);
    for (int i = 0; i < methods; ++i)
        EXPECT_EQ(class_method(c, selector(i)), i % 2 ? as_method(answer_one) : as_method(answer_two)) << i;
    object_free(x);
    class_free(c);
}

TEST(ClassRegister, NamesAreTakenOncePerSpace) {
    qorclass *first = make_class("cr_foo");
    qorclass *second = make_class("cr_foo");
    EXPECT_EQ(class_register(S("nobox"), first), 0);
    EXPECT_EQ(class_register(S("nobox"), second), -3);
    EXPECT_EQ(class_register(S("nobox"), first), -3);
    EXPECT_EQ(class_findbyname(S("nobox"), S("cr_foo"), nullptr), first);
    EXPECT_EQ(class_namespace(first), S("nobox"));
    EXPECT_EQ(class_namespace(second), S(""));
    class_free(second);

    qorclass *defaulted = make_class("cr_default");
    EXPECT_EQ(class_register(nullptr, defaulted), 0);
    EXPECT_EQ(class_getifloaded(nullptr, S("cr_default"), nullptr), defaulted);
    EXPECT_EQ(class_getifloaded(S("box"), S("cr_default"), nullptr), nullptr);
    EXPECT_EQ(class_findbyname(S("nobox"), nullptr, nullptr), nullptr);
    EXPECT_EQ(class_register(S("nobox"), nullptr), -2);

    // A further space is made on first use.
    qorclass *elsewhere = make_class("cr_foo");
    EXPECT_EQ(class_register(S("cr_space"), elsewhere), 0);
    EXPECT_EQ(class_findbyname(S("cr_space"), S("cr_foo"), nullptr), elsewhere);
    long count = 0;
    symbol **names = nullptr;
    class_namespace_getclassnames(S("cr_space"), &count, &names);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(names[0], S("cr_foo"));
    sysmem_freeptr(names);

    // A name with the external suffix finds the class without it.
    EXPECT_EQ(class_getifloaded(S("nobox"), S("cr_foo.qbo"), nullptr), first);
}

long getvalueof_m(void *, long *, atom **) { return 0; }
long setvalueof_m(void *, long, atom *) { return 0; }

TEST(ClassRegister, BoxClassesGetTheirFlagSendboxAndParameters) {
    qorclass *c = make_class("cr_boxed");
    class_addmethod(c, as_method(getvalueof_m), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(setvalueof_m), "setvalueof", ARG_DIRECT, 0);
    EXPECT_EQ(class_register(S("box"), c), 0);
    EXPECT_TRUE(c->flags & CLASS_FLAG_BOX);
    EXPECT_TRUE(c->flags & CLASS_FLAG_PARAMETER);
    EXPECT_EQ(class_method(c, S("sendbox")), as_method(object_sendbox));
    EXPECT_EQ(class_mess(c, S("sendbox"))->argtypes[0], ARG_ATOMS);
    EXPECT_EQ(class_namespace(c), S("box"));
    EXPECT_EQ(class_findbyname(S("box"), S("cr_boxed"), nullptr), c);

    // With a "parameter_enable" attribute the class chose for itself.
    qorclass *d = make_class("cr_boxed_param");
    class_addmethod(d, as_method(getvalueof_m), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(d, as_method(setvalueof_m), "setvalueof", ARG_DIRECT, 0);
    d->attributes = hashtab_new(0);
    hashtab_storelong(d->attributes, S("parameter_enable"), 1);
    EXPECT_EQ(class_register(S("box"), d), 0);
    EXPECT_FALSE(d->flags & CLASS_FLAG_PARAMETER);

    // A taken name in "box" is not reported.
    qorclass *again = make_class("cr_boxed");
    EXPECT_EQ(class_register(S("box"), again), 0);
    EXPECT_EQ(class_findbyname(S("box"), S("cr_boxed"), nullptr), c);
    class_free(again);  // filed nowhere
}

TEST(ClassRegister, AliasesAndCopiesShareTheMethods) {
    qorclass *c = make_class("ca_source");
    class_addmethod(c, as_method(answer_one), "one", ARG_DIRECT, 0);
    ASSERT_EQ(class_register(S("box"), c), 0);
    EXPECT_EQ(class_alias(c, S("ca_alias")), 0);
    qorclass *alias = class_findbyname(S("box"), S("ca_alias"), nullptr);
    ASSERT_NE(alias, nullptr);
    EXPECT_NE(alias, c);
    EXPECT_TRUE(alias->flags & CLASS_FLAG_ALIAS);
    EXPECT_EQ(class_method(alias, S("one")), as_method(answer_one));
    EXPECT_EQ(class_namespace(alias), S("box"));  // the shared extra table records the source's space
    EXPECT_EQ(class_alias(c, S("ca_alias")), -3);

    EXPECT_EQ(class_copy(S("box"), S("ca_source"), S("ca_elsewhere"), S("ca_copy")), 0);
    qorclass *copy = class_findbyname(S("ca_elsewhere"), S("ca_copy"), nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->flags & CLASS_FLAG_BOX);
    EXPECT_TRUE(copy->flags & CLASS_FLAG_ALIAS);
    EXPECT_EQ(class_method(copy, S("one")), as_method(answer_one));
    EXPECT_EQ(class_copy(S("box"), S("ca_nothing"), nullptr, nullptr), -1);
    EXPECT_EQ(class_copy(S("box"), nullptr, nullptr, nullptr), -1);
}

TEST(ClassExtra, StoresStickiesAdornmentsAndOffsets) {
    qorclass *c = make_class("ce_extra");
    EXPECT_EQ(class_extra_lookup(c, S("thing")), nullptr);
    EXPECT_EQ(class_extra_storeflags(c, S("thing"), reinterpret_cast<object *>(42), OWNFLAG_DATA), 0);
    EXPECT_EQ(class_extra_lookup(c, S("thing")), reinterpret_cast<void *>(42));
    EXPECT_EQ(class_extra_store(nullptr, S("thing"), nullptr), -2);
    EXPECT_EQ(class_setpath(c, 7), 0);
    EXPECT_EQ(class_extra_lookup(c, S("filevolume")), reinterpret_cast<void *>(7));
    EXPECT_EQ(class_setpath(nullptr, 7), -1);

    class_obexoffset_set(c, 24);
    EXPECT_EQ(class_obexoffset_get(c), 24);
    EXPECT_EQ(class_obexoffset_get(nullptr), 0);
    class_obexoffset_set(c, 0);

    t_symobject *a = symobject_new(S("a")), *b = symobject_new(S("b"));
    EXPECT_EQ(class_sticky(c, S("sticky_method"), S("undocumented"), &a->ob), 0);
    EXPECT_EQ(class_sticky(c, S("sticky_method"), S("label"), &b->ob), 0);
    auto *table = static_cast<t_hashtab *>(class_extra_lookup(c, S("sticky_method")));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(hashtab_getsize(table), 2);
    EXPECT_EQ(class_sticky_clear(c, S("sticky_method"), S("label")), 0);
    EXPECT_EQ(hashtab_getsize(table), 1);
    EXPECT_EQ(class_sticky_clear(c, S("sticky_method"), S("all")), 0);
    EXPECT_EQ(class_extra_lookup(c, S("sticky_method")), nullptr);
    EXPECT_EQ(class_sticky_clear(c, S("sticky_method"), S("all")), -1);

    t_symobject *adorn = symobject_new(S("x"));
    EXPECT_EQ(class_addadornment(c, &adorn->ob), 0);
    EXPECT_EQ(class_adornment_get(c, S("symobject")), &adorn->ob);
    char foreign[64] = {};
    std::string posted = posts_of([&] { EXPECT_EQ(class_addadornment(c, reinterpret_cast<object *>(foreign)), 0); });
    EXPECT_EQ(posted, bad_object_post(foreign));
    EXPECT_EQ(class_adornment_get(c, S("")), reinterpret_cast<object *>(foreign));
    EXPECT_EQ(class_addadornment(nullptr, &adorn->ob), -2);

    qorclass *k = c;
    EXPECT_EQ(class_symcompare_casefree(&k, S("CE_Extra")), 1);
    EXPECT_EQ(class_symcompare_casefree(&k, S("ce_other")), 0);
    EXPECT_EQ(class_nameget(c), S("ce_extra"));
    EXPECT_EQ(class_nameget(nullptr), nullptr);
    // The adornment table owns what it holds; the foreign block must not be freed with it.
    hashtab_chuckkey(static_cast<t_hashtab *>(class_extra_lookup(c, S("adornments"))), S(""));
    class_free(c);
}

TEST(KernelClasses, StartUpRegistersTheKernelsOwnClasses) {
    for (const char *name : {"#N", "symobject", "linklist", "hashtab", "hashtab_entry", "method_object"})
        EXPECT_NE(class_findbyname(S("nobox"), S(name), nullptr), nullptr) << name;
    auto *qnew = static_cast<object *>(S("#N")->binding);
    ASSERT_NE(qnew, nullptr);
    EXPECT_EQ(qnew->magic, QOR_MAGIC);
    EXPECT_EQ(object_classname(qnew), S("#N"));
    EXPECT_EQ(object_namespace(qnew), S("nobox"));

    qorclass *ll = class_findbyname(S("nobox"), S("linklist"), nullptr);
    EXPECT_TRUE(ll->flags & CLASS_FLAG_DO_NOT_ZERO);
    EXPECT_EQ(class_method(ll, S("getsize")), as_method(linklist_getsize));
    EXPECT_EQ(class_method(ll, S("funallsafe")), as_method(linklist_funall));
    qorclass *ht = class_findbyname(S("nobox"), S("hashtab"), nullptr);
    EXPECT_EQ(class_method(ht, S("object_clone")), as_method(hashtab_clone));
}

TEST(ClassTests, IsnewexAndIspatcherReadTheClassName) {
    qorclass *newobj = make_class("newobj");
    qorclass *jpatcher = make_class("jpatcher");
    auto *box = static_cast<object *>(object_alloc(newobj));
    auto *patcher = static_cast<object *>(object_alloc(jpatcher));
    EXPECT_EQ(isnewex(box), 1);
    EXPECT_EQ(ispatcher(box), 0);
    EXPECT_EQ(ispatcher(patcher), 1);
    EXPECT_EQ(isnewex(patcher), 0);
    EXPECT_EQ(posts_of([] { EXPECT_EQ(isnewex(nullptr), 0); }), "");
    char foreign[32] = {};
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(isnewex(reinterpret_cast<object *>(foreign)), 0); }), bad_object_post(foreign));
    freeobject(box);
    freeobject(patcher);
    class_free(newobj);
    class_free(jpatcher);
}

// A box class's style attributes: those the application calls style
// attributes are listed, the first whose style ends in "file" is the class's
// file attribute (ending the scan), and colour attributes get dynamic colours.
struct style_app : qor::test::quiet_qorcore_interface {
    std::vector<std::string> dynamic;
    long attribute_isstyleattr(object *attr) override {
        symbol *name = static_cast<symbol *>(object_method(attr, gensym("getname")));
        return name && std::strncmp(name->name, "st_", 3) == 0;
    }
    long class_attr_dynamiccolor_init(qorclass *, symbol *name, long) override {
        dynamic.push_back(name ? name->name : "");
        return 0;
    }
};

struct styled {
    object ob;
    long v[8];
};

void add_styled(qorclass *c, const char *name, const char *style, bool alias, bool dynamic) {
    class_addattr(c, attr_offset_new(name, S("long"), 0, nullptr, nullptr, offsetof(styled, v)));
    if (style) class_attr_addattr_parse(c, name, "style", S("symbol"), 0, style);
    if (alias) class_attr_addattr_parse(c, name, "alias", S("symbol"), 0, "other");
    if (dynamic) class_attr_addattr_parse(c, name, "dynamiccolor_default", S("symbol"), 0, "x");
}

TEST(ClassRegister, BoxClassesScanTheirStyleAttributes) {
    style_app app;
    qor::test::core_table_scope scope(&app);
    qorclass *c = class_new("cr_styled", nullptr, nullptr, sizeof(styled), nullptr, 0);
    add_styled(c, "st_color", "rgba", false, false);
    add_styled(c, "st_both", "rgba", true, true);
    add_styled(c, "only_alias", "rgba", true, false);
    add_styled(c, "style", "rgba", false, true);
    add_styled(c, "plain", nullptr, false, false);
    ASSERT_EQ(class_register(S("box"), c), 0);
    auto *names = static_cast<t_hashtab *>(class_extra_lookup(c, S("stylenames")));
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(hashtab_hasentry(names, S("st_color")));
    EXPECT_TRUE(hashtab_hasentry(names, S("st_both")));
    EXPECT_FALSE(hashtab_hasentry(names, S("only_alias")));
    EXPECT_FALSE(hashtab_hasentry(names, S("style")));
    EXPECT_EQ(app.dynamic, std::vector<std::string>{"st_color"});
    EXPECT_NE(object_attr_get(class_attr_get(c, S("st_color")), S("dynamiccolor_default")), nullptr);
    EXPECT_EQ(object_attr_get(class_attr_get(c, S("st_both")), S("dynamiccolor_default")), nullptr);
    EXPECT_NE(object_attr_get(class_attr_get(c, S("style")), S("dynamiccolor_default")), nullptr);
    EXPECT_EQ(class_extra_lookup(c, S("file")), nullptr);

    // The file attribute ends the scan; a "file" inside the style does not count.
    qorclass *f = class_new("cr_filed", nullptr, nullptr, sizeof(styled), nullptr, 0);
    add_styled(f, "st_inner", "filed", false, false);
    add_styled(f, "st_source", "imagefile", false, false);
    ASSERT_EQ(class_register(S("box"), f), 0);
    EXPECT_EQ(class_extra_lookup(f, S("file")), S("st_source"));

    // Other name spaces are not scanned.
    qorclass *n = class_new("cr_unstyled", nullptr, nullptr, sizeof(styled), nullptr, 0);
    add_styled(n, "st_color", "rgba", false, false);
    ASSERT_EQ(class_register(S("nobox"), n), 0);
    EXPECT_EQ(class_extra_lookup(n, S("stylenames")), nullptr);
    EXPECT_EQ(app.dynamic.size(), 1u);
}

TEST(ClassRegister, BoxClassOfAnInstallingExternalTakesItsFileAndFolder) {
    c_setup(nullptr, S("cr_ext"), -7, S("cr_ext.qbo"));
    qorclass *box = make_class("cr_ext_box");
    qorclass *nobox = make_class("cr_ext_nobox");
    ASSERT_EQ(class_register(S("box"), box), 0);
    ASSERT_EQ(class_register(S("nobox"), nobox), 0);
    c_install(nullptr);
    EXPECT_EQ(box->filename, S("cr_ext"));
    EXPECT_EQ(reinterpret_cast<t_atom_long>(class_extra_lookup(box, S("filevolume"))), -7);
    EXPECT_EQ(nobox->filename, S("cr_ext_nobox"));
    EXPECT_EQ(reinterpret_cast<t_atom_long>(class_extra_lookup(nobox, S("filevolume"))), -7);
    qorclass *later = make_class("cr_ext_later");
    ASSERT_EQ(class_register(S("box"), later), 0);
    EXPECT_EQ(later->filename, S("cr_ext_later"));
    EXPECT_EQ(class_extra_lookup(later, S("filevolume")), nullptr);
}

std::vector<std::string> g_dumped;

void *record_dumpout(object *, symbol *s, long ac, atom *av) {
    std::string row = s->name;
    for (long i = 0; i < ac; ++i) row += " " + std::to_string(atom_getlong(av + i));
    g_dumped.push_back(row);
    return nullptr;
}

TEST(ClassDumpoutWrap, GettersSendTheValueOutOfTheDumpOutlet) {
    qorclass *c = class_new("cr_dumpout", nullptr, nullptr, sizeof(styled), nullptr, 0);
    EXPECT_EQ(class_dumpout_wrap(c), -1);
    EXPECT_EQ(c->entrycount, 3);
    class_addattr(c, attr_offset_new("width", S("long"), 0, nullptr, nullptr, offsetof(styled, v)));
    class_addattr(c, attr_offset_new("secret", S("long"), ATTR_GET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(styled, v) + sizeof(long)));
    class_addmethod(c, as_method(record_dumpout), "dumpout", ARG_DIRECT, 0);
    EXPECT_EQ(class_dumpout_wrap(c), 0);
    class_register(S("nobox"), c);
    EXPECT_EQ(class_method(c, S("getwidth")), as_method(object_attr_dumpout));
    EXPECT_EQ(class_mess(c, S("getwidth"))->argtypes[0], ARG_ATOMS);
    EXPECT_EQ(class_mess(c, S("getsecret")), nullptr);
    auto *x = static_cast<styled *>(object_alloc(c));
    x->v[0] = 9;
    g_dumped.clear();
    typedmess(&x->ob, S("getwidth"), 0, nullptr);
    EXPECT_EQ(g_dumped, std::vector<std::string>{"width 9"});
    freeobject(&x->ob);
}

}  // namespace
