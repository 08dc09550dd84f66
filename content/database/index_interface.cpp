// The file index's database table: the conversion of path names into the
// form the database stores and the listener are its own; the other entries
// stay with the table it replaces (the application's stand-ins).
#include <cstring>

#include "content/database/file_index.h"
#include "kernel/system/interfaces.h"
#include "qor/qor_interfaces.hpp"
#include "qor/qor_pathnames.h"

namespace qor::content {
namespace {

// Stands in front of the database table already in place and passes nearly every call on to it,
// answering by itself only where path names are brought into stored form and where the listener is
// asked for. file_index_install_table puts one such table in front of the current one. With no
// table behind it, adding or removing a file and importing give -1, the ready and existence calls
// give 0, calls that return a pointer give null, and the rest do nothing.
class index_table final : public interface_qordb {
public:
    explicit index_table(interface_qordb *before) : before_(before) {}
    long qordb_addfile(const char *p, long *id) override { return before_ ? before_->qordb_addfile(p, id) : -1; }
    void *qordb_addfolder(t_path p) override { return before_ ? before_->qordb_addfolder(p) : nullptr; }
    void qordb_enablenotifications(long on) override {
        if (before_) before_->qordb_enablenotifications(on);
    }
    // The native path, slash-separated, without a trailing slash.
    void *qordb_pathname_conform(const char *pathname, char *conformed) override {
        if (!conformed) return nullptr;
        // Emptied before pathname is looked at, so a null pathname leaves the caller an empty text
        // beside the null result. The buffer's size is not passed: it must have room for whatever
        // path_nameconform writes.
        conformed[0] = 0;
        if (!pathname || path_nameconform(pathname, conformed, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_NATIVE) != 0)
            return nullptr;
        // Slashes at the end go one by one, so "/a/b//" becomes "/a/b"; stopping at length 1 keeps
        // the root "/" from becoming an empty name.
        std::size_t n = std::strlen(conformed);
        while (n > 1 && conformed[n - 1] == '/') conformed[--n] = 0;
        return conformed;
    }
    long qordb_removefile(const char *p) override { return before_ ? before_->qordb_removefile(p) : -1; }
    void qordb_removefolder(t_path p) override {
        if (before_) before_->qordb_removefolder(p);
    }
    void qordb_transaction_start() override {
        if (before_) before_->qordb_transaction_start();
    }
    void qordb_transaction_end() override {
        if (before_) before_->qordb_transaction_end();
    }
    long qordb_update_setready(long ready) override { return before_ ? before_->qordb_update_setready(ready) : 0; }
    long qordb_user_singleton_import(t_atomarray *p) override {
        return before_ ? before_->qordb_user_singleton_import(p) : -1;
    }
    void qordb_user_singleton_add(const char *p) override {
        if (before_) before_->qordb_user_singleton_add(p);
    }
    void qordb_user_singleton_remove(const char *p) override {
        if (before_) before_->qordb_user_singleton_remove(p);
    }
    long qordb_user_singleton_exists(const char *p) override {
        return before_ ? before_->qordb_user_singleton_exists(p) : 0;
    }
    t_atomarray *qordb_user_singleton_getall() override {
        return before_ ? before_->qordb_user_singleton_getall() : nullptr;
    }
    object *qordb_getlistener() override { return file_index_listener(); }
    t_dictionary *qordb_search(t_dictionary *criteria, t_dictionary *result) override {
        return before_ ? before_->qordb_search(criteria, result) : nullptr;
    }

private:
    interface_qordb *before_;
};

}  // namespace

// The static pointer makes a second call return at once, so a table is not put in front of an
// earlier one of its own kind.
void file_index_install_table() {
    static index_table *table = nullptr;
    if (table) return;
    // Takes the table now in place as the one to pass calls on to, so it is read before
    // set_qordb_interface names the new one.
    table = new index_table(qor::kernel::g_qordb_interface);
    set_qordb_interface(table);
}

}  // namespace qor::content
