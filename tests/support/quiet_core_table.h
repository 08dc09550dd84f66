// A core table for tests that play a part of the application the kernel
// calls through it: every operation answers as an uninstalled table does
// (0, null, nothing) and posts go to standard error, so a test overrides only
// the operations it plays. Install it with core_table_scope, which puts the
// application's own tables back when it ends.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_interfaces.hpp"

namespace qor::test {

class quiet_qorcore_interface : public qorcore_interface {
public:
    virtual ~quiet_qorcore_interface() = default;
    long attribute_isstyleattr(object *) override { return 0; }
    long class_buildprototype(qorclass *) override { return 0; }
    t_dictionary *class_cloneprototype(qorclass *) override { return nullptr; }
    long class_parameter_init(qorclass *) override { return 0; }
    long dictionary_copyunique_defaults(t_dictionary *, qorclass *) override { return 0; }
    object *event_getproject(object **toppatcher) override {
        if (toppatcher) *toppatcher = nullptr;
        return nullptr;
    }
    short event_locatefile_collectiveload(char *, t_path *, t_fourcc *, const t_fourcc *, short) override {
        return -1;  // no collective is being loaded
    }
    long external_load(const char *, t_path, symbol *) override { return 0; }
    void filepreferences_update() override {}
    short isnewex(object *) override { return 0; }
    object *jbox_get_object(object *) override { return nullptr; }
    void loadbang_clearqueue() override {}
    void loadbang_dequeue() override {}
    long loader_setdisablesetoldreadatom(long) override { return 0; }
    void loader_setpath(t_fourcc, t_path) override {}
    long qor_unlockoverdrive(void *, long) override { return 0; }
    void object_consolepurge(object *) override {}
    long object_parameter_alloc(object *) override { return 0; }
    // Posts read as the kernel writes them without a table.
    void object_poststring(object *, long kind, long, const char *text) override {
        const char *prefix = kind == POST_ERROR ? "error: "
                             : kind == POST_WARNING ? "warning: "
                             : kind == POST_BUG ? "bug: "
                                                : "";
        std::fprintf(stderr, "%s%s\n", prefix, text ? text : "");
    }
    t_dictionary *object_refpage_get_class_info_fromclassname(symbol *) override { return nullptr; }
    object *object_reveal(object *, long) override { return nullptr; }
    void ouchstring(const char *fmt, va_list args) override { vpost(fmt, args); }
    void object_error_obtrusive(object *, const char *fmt, va_list args) override { vpost(fmt, args); }
    t_path packages_getpackagepath_caseinsensitive(const char *) override { return 0; }
    const char **packages_getsearchpaths() override { return nullptr; }
    void packages_path_build() override {}
    void packages_resume_startup() override {}
    long packages_suspend_startup() override { return 0; }
    void packages_handlesupportfolder(t_path) override {}
    t_hashtab *packages_getpackagebasepaths() override { return nullptr; }
    void parameter_free() override {}
    void parameter_map_global_midievent(t_midi_eventnotification *) override {}
    object *primload(char *, t_path) override { return nullptr; }
    long single_check() override { return 0; }
    long textpreferences_default(t_path) override { return 0; }
    long wiretap_redraw() override { return 0; }
    void qorwindow_showoutput(object *) override {}
    void *popup_new() override { return nullptr; }
    void popup_free(void *) override {}
    void popup_show(void *, object *, const char *) override {}
    long qorwindowcontroller_showstandalone() override { return 0; }
    long qorwindowcontroller_showstandalone_frominterface() override { return 0; }
    long class_attr_dynamiccolor_init(qorclass *, symbol *, long) override { return 0; }
    void object_dynamiccolor_postprocess(object *, t_dictionary *) override {}

private:
    static void vpost(const char *fmt, va_list args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::vfprintf(stderr, fmt ? fmt : "", args);
#pragma GCC diagnostic pop
        std::fputc('\n', stderr);
    }
};

// Records what reaches the console while installed (from any thread).
class console : public quiet_qorcore_interface {
public:
    // One post as the console received it.
    struct post {
        object *source;
        long kind, flags;
        std::string text;
    };
    void object_poststring(object *x, long kind, long flags, const char *text) override {
        std::lock_guard<std::mutex> g(lock_);
        lines_.emplace_back(text ? text : "");
        posts_.push_back({x, kind, flags, text ? text : ""});
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> g(lock_);
        return lines_;
    }
    void clear() {
        std::lock_guard<std::mutex> g(lock_);
        lines_.clear();
        posts_.clear();
    }
    std::vector<post> posts() {
        std::lock_guard<std::mutex> g(lock_);
        return posts_;
    }
    // Whether a line containing the text was posted.
    bool heard(const std::string &part) {
        for (const std::string &l : lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // How often exactly this line was posted.
    int count(const std::string &line) {
        int n = 0;
        for (const std::string &l : lines()) n += l == line;
        return n;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
    std::vector<post> posts_;
};

// Installs a core table for the scope's lifetime.
class core_table_scope {
public:
    explicit core_table_scope(qorcore_interface *table) { qorcore_set_interface(table); }
    ~core_table_scope() { register_qorcore_interface(); }
    core_table_scope(const core_table_scope &) = delete;
    core_table_scope &operator=(const core_table_scope &) = delete;
};

}  // namespace qor::test
