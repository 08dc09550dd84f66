// See postrow.h.
#include "app/console/postrow.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "app/console/qorwindow.h"
#include "kernel/model/object_model.h"
#include "platform/unicode_text.h"

namespace qor::app {
namespace {

using qor::kernel::is_object;

struct row_symbols {
    symbol *postname, *postreference, *jpatcher, *patcher, *pound_P, *plugdevice, *name, *nobox, *empty;
};

const row_symbols &syms() {
    static const row_symbols s{gensym("postname"), gensym("postreference"), gensym("jpatcher"),
                               gensym("patcher"),  gensym("#P"),            gensym("##plugdevice##"),
                               gensym("name"),     gensym("nobox"),         gensym("")};
    return s;
}

// Every object rows refer to, while it exists, with the serial its rows keep:
// an object made later at the same address gets a new serial, so the rows
// of the freed one stay dead.
struct referents {
    std::shared_mutex lock;
    std::unordered_map<object *, t_ptr_uint> table;
    t_ptr_uint next = 0;
};

referents &the_referents() {
    static referents *r = new referents;  // posts may come while the process ends
    return *r;
}

size_t kept_length(const char *text) {
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
    return n;
}

bool all_ascii(const char *text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// A row, the link the queue uses and its first text are one block. A text
// that grows by merging gets a block of its own.
struct row_block {
    t_postrow row;
    t_postrow *next;
};

char *inline_text(t_postrow *row) { return reinterpret_cast<char *>(reinterpret_cast<row_block *>(row) + 1); }

t_postrow *new_row(const char *text, size_t length) {
    auto *block = reinterpret_cast<row_block *>(sysmem_newptr(static_cast<long>(sizeof(row_block) + length + 1)));
    if (!block) return nullptr;
    std::memset(block, 0, sizeof(row_block));
    t_postrow *row = &block->row;
    row->text = inline_text(row);
    std::memcpy(row->text, text, length);
    row->text[length] = 0;
    row->textlength = static_cast<long>(length);
    return row;
}

// The device of the object's patcher and its name.
void find_device(object *x, object **device, symbol **devicename) {
    *device = nullptr;
    *devicename = nullptr;
    object *patcher = object_patcher(x);
    object *found = nullptr;
    if (!patcher || object_obex_lookup(patcher, syms().plugdevice, &found) != 0 || !is_object(found)) return;
    *device = found;
    *devicename = object_attr_getsym(found, syms().name);
}

}  // namespace

symbol *post_name(object *x) {
    if (!is_object(x)) return syms().empty;
    symbol *name = nullptr;
    if (zgetfn(x, syms().postname)) {
        // An object answers through the out-value, or (older ones) with its
        // result; what it wrote wins, and then its result is not read, since
        // a method that writes may return nothing.
        static symbol unwritten{};
        symbol *written = &unwritten;
        auto *answer = static_cast<symbol *>(object_method(x, syms().postname, &written));
        name = written != &unwritten ? written : answer;
    }
    if (!name || !name->name[0]) name = object_boxclassname(x, 0);
    if (!name) return syms().empty;
    return name == syms().jpatcher ? syms().patcher : name;
}

t_postrow *postrow_new(object *referent, long type, long flags, const char *text, t_atom_long badge,
                       object *loop) {
    if (!text) text = "";
    const size_t length = kept_length(text);
    t_postrow *row;
    if (all_ascii(text, length)) {
        row = new_row(text, length);
    } else {
        const std::string repaired = qor::platform::utf8_repaired(text, length);
        row = new_row(repaired.data(), repaired.size());
    }
    if (!row) return nullptr;
    row->postname = post_name(referent);
    if (referent) {
        // Always the global console, also for a row of a private one.
        row->serial = referent_enter(referent, console_attacher());
        if (row->serial) row->referent = referent;
    }
    row->type = static_cast<signed char>(type);
    row->flags = static_cast<unsigned char>(flags);
    row->shown = 0;
    if (is_object(referent)) find_device(referent, &row->device, &row->devicename);
    row->badge = badge;
    row->loop = loop;
    clock_getftime(&row->time);
    if (row->referent) {
        object *stand_in = row->referent;
        if (zgetfn(stand_in, syms().postreference))
            if (auto *o = static_cast<object *>(object_method(stand_in, syms().postreference))) stand_in = o;
        row->classname = object_classname(stand_in);
    }
    return row;
}

t_postrow *&postrow_next(t_postrow *row) { return reinterpret_cast<row_block *>(row)->next; }

void postrow_free(t_postrow *row) {
    if (!row) return;
    if (row->text && row->text != inline_text(row)) sysmem_freeptr(row->text);
    sysmem_freeptr(row);
}

void postrow_appendtext(t_postrow *row, const t_postrow *other) {
    if (!row || !other) return;
    const size_t a = static_cast<size_t>(row->textlength), b = static_cast<size_t>(other->textlength);
    const size_t length = a ? a + 1 + b : b;
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<long>(length + 1)));
    if (!block) return;
    size_t at = 0;
    if (a) {
        std::memcpy(block, row->text, a);
        block[a] = ' ';
        at = a + 1;
    }
    std::memcpy(block + at, other->text, b);
    block[length] = 0;
    if (row->text != inline_text(row)) sysmem_freeptr(row->text);
    row->text = block;
    row->textlength = static_cast<long>(length);
}

object *postrow_referent(const t_postrow *row) {
    if (!row || !row->referent || !row->serial) return nullptr;
    return referent_serial(row->referent) == row->serial ? row->referent : nullptr;
}

t_ptr_uint referent_enter(object *x, object *console) {
    referents &r = the_referents();
    {
        std::shared_lock<std::shared_mutex> hold(r.lock);
        auto it = r.table.find(x);
        if (it != r.table.end()) return it->second;
    }
    if (!console || !is_object(x)) return 0;
    std::unique_lock<std::shared_mutex> hold(r.lock);
    auto it = r.table.find(x);
    if (it != r.table.end()) return it->second;
    // The console hears of the object's freeing.
    if (object_attach_byptr_register(console, x, syms().nobox) != 0) return 0;
    const t_ptr_uint serial = ++r.next;
    r.table.emplace(x, serial);
    return serial;
}

t_ptr_uint referent_serial(object *x) {
    referents &r = the_referents();
    std::shared_lock<std::shared_mutex> hold(r.lock);
    auto it = r.table.find(x);
    return it == r.table.end() ? 0 : it->second;
}

void referent_forget(object *x) {
    referents &r = the_referents();
    std::unique_lock<std::shared_mutex> hold(r.lock);
    r.table.erase(x);
}

void referents_release(object *console) {
    referents &r = the_referents();
    std::unordered_map<object *, t_ptr_uint> table;
    {
        std::unique_lock<std::shared_mutex> hold(r.lock);
        table.swap(r.table);
    }
    if (console)
        for (const auto &entry : table) object_detach_byptr(console, entry.first);
}

}  // namespace qor::app
