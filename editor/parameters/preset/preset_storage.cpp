// The saved forms of a preset box's slots: counted runs of (count, box id,
// class name, selector, arguments) in the box's "preset_data" and in
// ".qorpresets" files, and the conversion of a legacy patcher's slots.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/parameters/preset/preset_box.h"

namespace qor::preset {

namespace {

// Symbols are compared by pointer throughout, so these are looked up once and kept.
struct storage_symbols {
    symbol *empty = gensym("");
    symbol *preset_data = gensym("preset_data");
    symbol *pattrstorage = gensym("pattrstorage");
    symbol *number = gensym("number");
    symbol *name = gensym("name");
    symbol *data = gensym("data");
    symbol *semicolon = gensym(";");
    symbol *invalid = gensym("<invalid>");
    symbol *read = gensym("read");
    symbol *write = gensym("write");
    symbol *dictionary = gensym("dictionary");
};

// Built at the first call, not at program start, so gensym is not run during static
// initialisation.
const storage_symbols &ss() {
    static const storage_symbols s;
    return s;
}

// The leading count includes itself, the id, the class and the selector, hence the 4: "set" with
// two arguments is written as 6, id, class, set and the two arguments. entries_from_runs relies on
// the same count to find the next run.
void append_run(std::vector<atom> &out, symbol *id, symbol *cls, const entry &m) {
    atom a;
    atom_setlong(&a, static_cast<t_atom_long>(m.args.size()) + 4);
    out.push_back(a);
    atom_setsym(&a, id);
    out.push_back(a);
    atom_setsym(&a, cls);
    out.push_back(a);
    atom_setsym(&a, m.message);
    out.push_back(a);
    out.insert(out.end(), m.args.begin(), m.args.end());
}

bool is_dictionary(const atom &a) {
    return a.type == ATOM_OBJ && a.value.w_obj && object_classname(a.value.w_obj) == ss().dictionary;
}

// One saved slot's dictionary read into slot n.
void read_saved_slot(t_preset *x, t_dictionary *d, t_atom_long n) {
    long ac = 0;
    atom *av = nullptr;
    // Without data the slot is left exactly as it was, not emptied.
    if (dictionary_getatoms(d, ss().data, &ac, &av) != 0 || ac <= 0 || !av) return;
    std::vector<atom> data(av, av + ac);
    slot &s = grow_to(x, n);
    s.entries = entries_from_runs(static_cast<long>(data.size()), data.data(), x);
    // The new entries carry box ids but no object pointers yet. Resetting checked and raising
    // needsresolution below marks them as still to be matched with objects.
    s.checked = -1;
    s.legacy_atoms.clear();
    s.stored = true;
    symbol *name = nullptr;
    if (dictionary_getsym(d, ss().name, &name) == 0 && name) s.name = name;
    x->needsresolution = 1;
}

// The slot number and the file name of "read" and "write", in either order.
void file_arguments(long argc, atom *argv, t_atom_long &n, symbol *&name) {
    n = 0;
    name = nullptr;
    if (argc >= 1 && argv[0].type == ATOM_LONG) {
        n = argv[0].value.w_long;
        if (argc >= 2 && argv[1].type == ATOM_SYM) name = argv[1].value.w_sym;
    } else if (argc >= 1 && argv[0].type == ATOM_SYM) {
        name = argv[0].value.w_sym;
        if (argc >= 2 && argv[1].type == ATOM_LONG) n = argv[1].value.w_long;
    }
}

// A name's native path: absolute names as they are, others found along the
// search path.
std::string locate(const char *name) {
    // An empty result stands for "not found" throughout, and preset_read tests for just that.
    if (!name || !*name) return {};
    if (name[0] == '/') return std::filesystem::exists(name) ? std::string(name) : std::string();
    char buf[4096];
    // The search gets a writable copy of the name, cut at 4095 characters, and the same buffer is
    // then combined with the folder it reports.
    snprintf(buf, sizeof buf, "%s", name);
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(buf, &path, &type, nullptr, 0) != 0) return {};
    char full[4096] = {};
    if (path_toabsolutesystempath(path, buf, full) != 0) return {};
    return full;
}

// The comparison is case-sensitive, with two spellings of the JSON extension listed; ".Json" is
// refused.
bool is_preset_file(const std::string &path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    return ext == ".qorpresets" || ext == ".json" || ext == ".JSON";
}

}  // namespace

// Undoes runs_from_entries. Neighbouring runs with the same id become one group: ids A, A, B give
// a group of two and a single entry. The same id met again after another one starts a new entry.
// The entries returned are not bound to objects, and x is needed only for the error text, so it
// may be null.
std::vector<entry> entries_from_runs(long argc, const atom *argv, t_preset *x) {
    std::vector<entry> out;
    long i = 0;
    while (i < argc) {
        const atom &c = argv[i];
        const t_atom_long count = c.type == ATOM_LONG ? c.value.w_long : -1;
        // A run shorter than its head or longer than what is left: the rest
        // of the slot cannot be read in step.
        if (count < 4 || count > argc - i) {
            if (x) preset_debug_error(x, "something went wrong with list counting");
            break;
        }
        const atom *r = argv + i;
        // Moved on before the checks below, so a run that is dropped for a missing id or selector
        // still leaves the next one in step.
        i += static_cast<long>(count);
        symbol *id = r[1].type == ATOM_SYM ? r[1].value.w_sym : ss().empty;
        if (id == ss().empty || r[3].type != ATOM_SYM) continue;
        entry m;
        m.id = id;
        m.classname = r[2].type == ATOM_SYM ? r[2].value.w_sym : ss().empty;
        m.message = r[3].value.w_sym;
        // The count includes the four head atoms, so a count of 5 leaves one argument and a count
        // of 4 leaves none.
        m.args.assign(r + 4, r + count);
        if (!out.empty() && out.back().id == id) {
            entry &last = out.back();
            // The second run for an id turns the single entry into a group whose first member is
            // that entry. The id and class are copied before last is moved from, and only then
            // does the group take its place.
            if (!last.is_group()) {
                entry g;
                g.id = last.id;
                g.classname = last.classname;
                g.list.push_back(std::move(last));
                last = std::move(g);
            }
            // Members share the class name of their group, whatever their own run said.
            m.classname = last.classname;
            last.list.push_back(std::move(m));
        } else {
            out.push_back(std::move(m));
        }
    }
    return out;
}

// Id and class are taken from the live object, not from what the entry remembers, so an entry
// without an object cannot be written. An object without a box gets an empty id, and
// entries_from_runs drops such runs when they are read back.
std::vector<atom> runs_from_entries(t_preset *x, const std::vector<entry> &entries) {
    std::vector<atom> out;
    for (const entry &e : entries) {
        if (!entry_bound(e)) {
            preset_debug_error(x, "refusing to write out dictionary for %s", e.classname ? e.classname->name : "");
            continue;
        }
        object *o = e.pointer;
        object *b = nullptr;
        symbol *id = ss().empty;
        if (object_obex_lookup(o, gensym("#B"), &b) == 0 && b)
            if (symbol *bid = jbox_get_id(reinterpret_cast<t_jbox *>(b))) id = bid;
        symbol *cls = object_classname(o);
        // Members are written as neighbouring runs under one id, which is what lets the reader
        // rebuild the group. A group of one comes back as a single entry, and groups nested inside
        // a group are left out.
        if (e.is_group()) {
            for (const entry &m : e.list)
                if (!m.is_group()) append_run(out, id, cls, m);
        } else {
            append_run(out, id, cls, e);
        }
    }
    return out;
}

void preset_jsave(t_preset *x, t_dictionary *d) {
    if (!d) return;
    preset_loadtime(x);
    // A box linked by name saves only that name and none of its own slots.
    if (x->linkedname && x->linkedname != ss().empty) {
        dictionary_appendsym(d, ss().pattrstorage, x->linkedname);
        return;
    }
    std::vector<atom> saved;
    bool any = false;
    for (size_t i = 0; i < x->slots->size(); ++i) {
        const slot &s = (*x->slots)[i];
        const t_atom_long n = static_cast<t_atom_long>(i + 1);
        if (!s.stored || s.entries.empty()) continue;
        any = true;
        // In single-slot mode the other slots are passed over, but the one written keeps its own
        // number.
        if (x->singleslot > 0 && n != x->singleslot) continue;
        std::vector<atom> runs = runs_from_entries(x, s.entries);
        if (runs.empty()) continue;
        t_dictionary *one = dictionary_new();
        dictionary_appendlong(one, ss().number, n);
        if (s.name && s.name != ss().empty) dictionary_appendsym(one, ss().name, s.name);
        dictionary_appendatoms(one, ss().data, static_cast<long>(runs.size()), runs.data());
        atom a;
        atom_setobj(&a, reinterpret_cast<object *>(one));
        saved.push_back(a);
    }
    // Slots whose entries are all unbound write nothing either.
    if ((!any || saved.empty()) && x->singleslot <= 0) return;
    // The flag hands the slot dictionaries to the array, which frees them with itself. In
    // single-slot mode the list may be empty here, and an empty array is then saved.
    t_atomarray *arr = atomarray_newflags(static_cast<long>(saved.size()), saved.empty() ? nullptr : saved.data(),
                                          ATOMARRAY_FLAG_FREECHILDREN);
    if (!arr) {
        // No array took the dictionaries over, so they must be freed one by one.
        for (atom &a : saved) object_free(a.value.w_obj);
        return;
    }
    dictionary_appendatomarray(d, ss().preset_data, reinterpret_cast<object *>(arr));
}

// Fills slots from an array of dictionaries. With singleslot set, exactly one is read into that
// slot: the one carrying its number, or else the first. With singleslot 5 and saved slots 2 and 7,
// slot 2 lands in slot 5. Otherwise each goes to its own number, and slots not mentioned keep
// their content.
t_qor_err preset_data_set(t_preset *x, void *, long argc, atom *argv) {
    if (!x || !x->slots || argc < 0 || (argc > 0 && !argv)) return -1;
    if (x->busy) return 0;  // from inside a recall or store
    if (x->singleslot > 0) {
        if (x->singleslot > kMaxSlots) return 0;
        t_dictionary *use = nullptr;
        for (long i = 0; i < argc; ++i) {
            if (!is_dictionary(argv[i])) continue;
            auto *d = reinterpret_cast<t_dictionary *>(argv[i].value.w_obj);
            if (!use) use = d;
            t_atom_long n = 0;
            if (dictionary_getlong(d, ss().number, &n) == 0 && n == x->singleslot) {
                use = d;
                break;
            }
        }
        if (use) read_saved_slot(x, use, x->singleslot);
    } else {
        for (long i = 0; i < argc; ++i) {
            if (!is_dictionary(argv[i])) continue;
            auto *d = reinterpret_cast<t_dictionary *>(argv[i].value.w_obj);
            t_atom_long n = 0;
            // A dictionary without a usable number is passed over and the others are still read.
            if (dictionary_getlong(d, ss().number, &n) != 0 || n < 1 || n > kMaxSlots) continue;
            read_saved_slot(x, d, n);
        }
    }
    preset_redraw(x);
    return 0;
}

std::string presets_file_name(const std::string &name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // A dot counts as an extension only inside the last path part and not as its first character:
    // "songs/a.txt" becomes "songs/a.qorpresets", while ".mine" and "v1.2/a" merely get the ending
    // added.
    const bool has_ext = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    return (has_ext ? name.substr(0, dot) : name) + ".qorpresets";
}

void preset_read(t_preset *x, symbol *s, long argc, atom *argv) {
    // A linked box has its storage object do the reading; the message is passed on unchanged.
    if (preset_attach(x)) {
        typedmess(x->linked, s ? s : ss().read, static_cast<short>(argc), argv);
        return;
    }
    t_atom_long n = 0;
    symbol *name = nullptr;
    file_arguments(argc, argv, n, name);
    // Without a name the open dialog would ask; with none to ask, nothing.
    if (!name || name == ss().empty) return;
    const std::string path = locate(name->name);
    if (path.empty()) {
        object_error(&x->box.b_ob, "file %s not found", name->name);
        return;
    }
    if (!is_preset_file(path)) {
        object_error(&x->box.b_ob, "%s: not a preset file", name->name);
        return;
    }
    if (n > kMaxSlots) return;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    t_dictionary *d = in ? dictionary_fromjson(text.str().c_str()) : nullptr;
    if (!d) {
        object_error(&x->box.b_ob, "%s: error reading file", name->name);
        return;
    }
    long ac = 0;
    atom *av = nullptr;
    // A number, a text or a dictionary in place of the array is no preset data either.
    if (!dictionary_entryisatomarray(d, ss().preset_data) || dictionary_getatoms(d, ss().preset_data, &ac, &av) != 0) {
        object_error(&x->box.b_ob, "%s: does not contain preset data", name->name);
    } else {
        // singleslot serves as a hidden argument to preset_data_set and is put back to 0 straight
        // after. A slot number of 0 or less reads the whole file.
        x->singleslot = n > 0 ? n : 0;
        preset_data_set(x, nullptr, ac, av);
        x->singleslot = 0;
        preset_loadtime(x);
        preset_update_links(x);
        preset_redraw(x);
    }
    // av points into this dictionary, so it is freed only once the slots have copied what they
    // need.
    object_free(reinterpret_cast<object *>(d));
}

void preset_write(t_preset *x, symbol *s, long argc, atom *argv) {
    if (preset_attach(x)) {
        typedmess(x->linked, s ? s : ss().write, static_cast<short>(argc), argv);
        return;
    }
    t_atom_long n = 0;
    symbol *name = nullptr;
    file_arguments(argc, argv, n, name);
    if (!name || name == ss().empty) return;
    std::string path = presets_file_name(name->name);
    // A relative name goes into the default folder. If that folder cannot be had, the path stays
    // relative.
    if (path[0] != '/') {
        char folder[4096] = {};
        if (path_toabsolutesystempath(path_getdefault(), "", folder) == 0 && *folder)
            path = (std::filesystem::path(folder) / path).string();
    }
    t_dictionary *d = dictionary_new();
    // Limits preset_jsave to one slot for this call only; 0 lets it write them all.
    x->singleslot = n > 0 ? n : 0;
    preset_jsave(x, d);
    x->singleslot = 0;
    t_jsonwriter *w = jsonwriter_new();
    t_handle text = nullptr;
    std::string json;
    // The text stays empty if any step of the chain fails, and an empty text later counts as a
    // failed write.
    if (w && jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &text) == 0 && text) json = *text;
    if (w) object_free(reinterpret_cast<object *>(w));
    object_free(reinterpret_cast<object *>(d));
    // Written beside the file and moved over it, so that a failed write
    // leaves the old file whole.
    const std::string temp = path + ".part";
    bool ok = !json.empty();
    if (ok) {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << json;
        // Closed before the state is tested, since an error may only show when the buffered text
        // is flushed.
        out.close();
        ok = static_cast<bool>(out);
    }
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(temp, ec);
        object_error(&x->box.b_ob, "%s: error writing file", path.c_str());
    }
}

// A legacy slot is a flat list of runs, each ended by a semicolon and opened by the index of a box
// in the patcher. The runs are rewritten with box ids in the saved form and handed to
// entries_from_runs. Atoms after the last semicolon are not converted.
void preset_convert_legacy(t_preset *x) {
    for (slot &s : *x->slots) {
        if (!s.stored || s.legacy_atoms.empty()) continue;
        std::vector<atom> runs;
        std::vector<atom> &a = s.legacy_atoms;
        std::size_t start = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!(a[i].type == ATOM_SYM && a[i].value.w_sym == ss().semicolon)) continue;
            const std::size_t len = i - start;
            if (len >= 1) {
                const t_atom_long index = a[start].type == ATOM_LONG ? a[start].value.w_long : -1;
                object *bo = index >= 0 && x->patcher ? jpatcher_getnthobject(x->patcher, static_cast<long>(index))
                                                      : nullptr;
                auto *b = reinterpret_cast<t_jbox *>(bo);
                // A box that cannot be found leaves an empty id, and entries_from_runs then drops
                // the run without losing its place.
                symbol *id = b && jbox_get_id(b) ? jbox_get_id(b) : ss().empty;
                object *o = b ? jbox_get_object(bo) : nullptr;
                symbol *cls = o ? object_classname(o) : ss().invalid;
                // The selector and arguments stand from the fifth atom on.
                const std::size_t first = start + 4;
                // Compared before subtracting because the sizes are unsigned: a run shorter than
                // its four head atoms would otherwise wrap round to a huge count.
                const std::size_t count = first <= i ? i - first : 0;
                if (count >= 1) {
                    atom h;
                    // The selector is already in count, so 3 is added for the count atom, the id
                    // and the class. Four head atoms followed by "set 5" give a count of 2 and a
                    // run opening with 5.
                    atom_setlong(&h, static_cast<t_atom_long>(count) + 3);
                    runs.push_back(h);
                    atom_setsym(&h, id);
                    runs.push_back(h);
                    atom_setsym(&h, cls);
                    runs.push_back(h);
                    runs.insert(runs.end(), a.begin() + static_cast<long>(first), a.begin() + static_cast<long>(i));
                }
            }
            start = i + 1;
        }
        // Emptying the list marks the slot as converted, so another call passes it by.
        s.legacy_atoms.clear();
        s.entries = entries_from_runs(static_cast<long>(runs.size()), runs.data(), x);
        s.checked = -1;
        s.stored = true;
        x->needsresolution = 1;
    }
}

}  // namespace qor::preset
