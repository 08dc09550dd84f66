// An external written against qor.h alone declares its own float parameter:
// loaded in a patcher, its parameter registers with the patcher's hub, takes
// values through the value road, and keeps its name and order with the file.
#include <gtest/gtest.h>

#include <string>

#include "param_hub_support.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace {

class loading_console : public qor::test::console {
public:
    long external_load(const char *filename, t_path path, symbol *classname) override {
        return ::external_load(filename, path, classname);
    }
    // The parameter layer for real, as the program has it.
    long class_parameter_init(qorclass *c) override { return ::class_parameter_init(c); }
    long object_parameter_alloc(object *x) override { return ::object_parameter_init_flags(x, -1, 0); }
};

class ParamExternal : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(bundles.c_str(), &path, name), 0) << bundles;
        path_addpath(path, 0, 0);
        external_loadfailclear(nullptr, nullptr, 0, nullptr);
    }
    void TearDown() override {
        path_removepath(path);
        path_freecache();
    }
    std::string bundles = qor::test::test_externals_dir();
    t_path path = 0;
    loading_console console_;
    qor::test::core_table_scope scope_{&console_};
};

object *load(t_dictionary *d) {
    object *p = jpatcher_load_fromdictionary("external.qorpat", 0, d, 0, nullptr);
    loadbang_dequeue();
    return p;
}

TEST_F(ParamExternal, ItsParameterRegistersTakesValuesAndComesBackWithTheFile) {
    t_dictionary *d = dictionary_fromjson(
        R"({"patcher": {"rect": [0, 0, 300, 200], "boxes": [)"
        R"({"box": {"id": "obj-1", "qorclass": "newobj", "text": "qe_param", "patching_rect": [10, 10, 60, 22],)"
        R"( "saved_object_attributes": {"parameter_enable": 1}}}], "lines": []}})");
    ASSERT_NE(d, nullptr);
    object *p = load(d);
    object_free(d);
    ASSERT_NE(p, nullptr);
    object *box = jpatcher_get_firstobject(p);
    ASSERT_NE(box, nullptr);
    object *x = jbox_get_object(box);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(object_classname(x), gensym("qe_param"));
    t_param_object *param = hubtest::companion(x);
    ASSERT_NE(param, nullptr);
    EXPECT_TRUE(param->initialized);
    EXPECT_EQ(param->longname, gensym("qe_param"));
    object_attr_setlong(param, gensym("parameter_order"), 3);
    // Set and read through the road: clipped to 0 .. 1.
    object_method_float(x, gensym("set"), 0.25, nullptr);
    double real = -1;
    EXPECT_EQ(object_parameter_value_get(x, 0, 2, &real), 0);
    EXPECT_DOUBLE_EQ(real, 0.25);
    object_method_float(x, gensym("set"), 4.0, nullptr);
    object_parameter_value_get(x, 0, 2, &real);
    EXPECT_DOUBLE_EQ(real, 1.0);

    t_dictionary *saved = dictionary_new();
    object_method(p, gensym("appendtodictionary"), saved);
    object_free(p);
    object *again = load(saved);
    object_free(saved);
    ASSERT_NE(again, nullptr);
    object *x2 = jbox_get_object(jpatcher_get_firstobject(again));
    t_param_object *param2 = hubtest::companion(x2);
    ASSERT_NE(param2, nullptr);
    EXPECT_EQ(param2->longname, gensym("qe_param"));
    EXPECT_EQ(param2->order, 3);
    // Its value came back with the file, into the external itself.
    EXPECT_EQ(object_parameter_value_get(x2, 0, 2, &real), 0);
    EXPECT_DOUBLE_EQ(real, 1.0);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_getvalueof(x2, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 1.0);
    sysmem_freeptr(av);
    object_free(again);
}

}  // namespace
