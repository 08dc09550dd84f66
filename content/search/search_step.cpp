// The patcher interface start-up registers the search in its place: its
// names, the object of the day bound to "##unibrowser_search_ootd##", and,
// in the editor with its database, the file index that answers the search
// statements.
#include "content/database/file_index.h"
#include "content/search/search_entry.h"
#include "patcher/editing/editor_services.h"

namespace qor::content {

void unibrowser_search_initclass() {
    for (const char *name : {"searchterm_token", "sqlresult", "tags", "other", "filelist", "getcontents", "optimized",
                             "elements", "getnames", "snippetinfo", "file", "docs", "unibrowser", "tresksnippet"})
        gensym(name);
    gensym("##unibrowser_search_ootd##")->binding = reinterpret_cast<void *>(&unibrowser_search_ootd);
    file_index_install_table();
    const int flags = qor_target_flags_get();
    if (!(flags & (QOR_TARGET_ANY_RUNTIME | QOR_TARGET_EDITOR_NODB | QOR_TARGET_HOSTED))) file_index_start();
}

}  // namespace qor::content

namespace {

const bool g_search_filed = [] {
    qor::patcher::interface_step_set("unibrowser_search_initclass", qor::content::unibrowser_search_initclass);
    return true;
}();

}  // namespace
