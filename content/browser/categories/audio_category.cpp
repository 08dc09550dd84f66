// The Audio category: "audio_categoryowner" answers the browser and its
// query model for the sound files of the file index, and keeps a hidden
// patcher whose players preview a file. The players report their position
// and their end on the thread the audio engine outputs on; those reports
// only store values and set a qelem, which updates the results view on the
// main thread.
#include "content/browser/categories/audio_category.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "content/browser/categories/category_shared.h"
#include "content/browser/category_owner.h"
#include "content/browser/patcher_browser.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {
namespace {

symbol *audio_sym(const char *text) { return gensym(text); }

constexpr long kScaleTop = 128;

const std::vector<double> &scale() {
    static const std::vector<double> table = [] {
        std::vector<double> t{0};
        auto samples = [&t](int from, int to, int step) {
            for (int n = from; n <= to; n += step) t.push_back(n / 44.1);
        };
        auto ms = [&t](double from, double to, double step) {
            for (double v = from; v <= to + 1e-9; v += step) t.push_back(v);
        };
        samples(10, 100, 10);
        samples(200, 1000, 100);
        samples(1200, 2000, 200);
        samples(2500, 7000, 500);
        samples(8000, 8000, 1);
        ms(200, 600, 25);
        ms(650, 1500, 50);
        ms(1600, 3000, 100);
        ms(3250, 6000, 250);
        ms(6500, 10000, 500);
        ms(11000, 20000, 1000);
        ms(25000, 40000, 5000);
        ms(50000, 90000, 10000);
        for (double v : {300000.0, 600000.0, 1200000.0}) t.push_back(v);
        t.push_back(4503599627370496.0);  // no upper bound
        return t;
    }();
    return table;
}

long clip(long index) { return std::clamp(index, 0L, kScaleTop); }

// The settings every audio owner shares.
struct shared_settings {
    char builtin = 1;
    char useduration = 0;
    char autopreview = 0;
    long low = 25, high = 75;
};
// The switches as the preferences keep them.
char g_builtin_pref = 1, g_useduration_pref = 0;

shared_settings &shared() {
    static shared_settings s;
    return s;
}

struct audio_state {
    object *preview = nullptr;  // the preview patcher
    object *stereo = nullptr, *mono = nullptr, *output = nullptr, *sampler = nullptr;
    object *position_box = nullptr, *relay = nullptr;
    std::atomic<object *> active{nullptr};
    std::atomic<symbol *> current{nullptr};
    std::atomic<double> position{0};
    std::atomic<double> length{0};
    std::atomic<long> channels{0};
    std::atomic<bool> switching{false};
    object *results_view = nullptr;
    // The stored duration of each file whose metadata reads (0 without one).
    std::unordered_map<symbol *, double> metadata;
    void *qelem = nullptr;
    bool built = false;
    long low = 25, high = 75;
    object *browser = nullptr;
    option_boxes boxes;
    std::vector<symbol *> categories, labels;
    std::unordered_set<symbol *> seen;
    std::string range_text;
    std::string base, query, display;
    t_dictionary *recent = nullptr;
};

struct t_audio_categoryowner {
    object ob;
    t_atom_long rowheight;
    symbol *label, *description, *omnistring, *prefix, *kind, *cmd, *classnamespace;
    char multiselect, canpreview, isautopreviewing, builtin, useduration;
    t_atom_long detailsheight;
    audio_state *s;
};

qorclass *g_audio_class = nullptr;
qorclass *g_bbbang_class = nullptr;

audio_category_services &services() {
    static auto *s = new audio_category_services;
    return *s;
}

// --- Texts -------------------------------------------------------------------------------------

std::string format(const char *fmt, long a, long b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

std::string range_label(long index) {
    index = clip(index);
    const double v = scale()[static_cast<size_t>(index)];
    if (index <= 28) return format("%ld samples", std::lround(v * 44.1));
    if (index <= 59) return format("%ld ms", static_cast<long>(v));
    const long seconds = static_cast<long>(v / 1000);
    if (index <= 120) return format("00:%02ld", seconds);
    if (index <= 126) return format("%02ld:%02ld", seconds / 60, seconds % 60);
    return std::string();
}

std::string duration_text(double ms, double rate) {
    if (ms < 100) return format("%ld samples", static_cast<long>(ms * rate / 1000));
    if (ms < 1000) return format("%ld ms", static_cast<long>(ms));
    const long seconds = static_cast<long>(ms / 1000);
    if (ms < 60000) return format("00:%02ld", seconds);
    return format("%02ld:%02ld", seconds / 60, seconds % 60);
}

void clear_metadata(audio_state *s) { s->metadata.clear(); }

// --- Preview -----------------------------------------------------------------------------------

object *box_object(object *box) { return box ? jbox_getobject(reinterpret_cast<t_jbox *>(box)) : nullptr; }

void connect(object *patcher, object *from, long outlet, object *to, long inlet) {
    if (!from || !to) return;
    atom a[4];
    atom_setobj(a, from);
    atom_setlong(a + 1, outlet);
    atom_setobj(a + 2, to);
    atom_setlong(a + 3, inlet);
    jpatcher_connect(patcher, audio_sym("connect"), 4, a);
}

void makepreviewpatcher(t_audio_categoryowner *x) {
    audio_state *s = x->s;
    t_dictionary *d = dictionary_new();
    atom rect[4];
    for (int i = 0; i < 4; ++i) atom_setlong(rect + i, i < 2 ? 0 : 100);
    dictionary_appendatoms(d, audio_sym("defrect"), 4, rect);
    dictionary_appendsym(d, audio_sym("title"), audio_sym("preview"));
    dictionary_appendlong(d, audio_sym("isolateaudio"), 1);
    atom arg;
    atom_setobj(&arg, d);
    s->preview = static_cast<object *>(object_new_typed(audio_sym("nobox"), audio_sym("jpatcher"), 1, &arg));
    object_free(reinterpret_cast<object *>(d));
    object *p = s->preview;
    if (!p) return;
    // In a program without the audio engine these boxes are not made and a
    // preview does nothing.
    auto made = [p](const char *cls, const char *text) -> object * {
        if (!class_findbyname(audio_sym("box"), audio_sym(cls), nullptr)) return nullptr;
        return newobject_sprintf(p, "%s", text);
    };
    object *stereo = made("sfplay~", "@qorclass newobj @patching_rect 0 0 100 15 @text \"sfplay~ 2 120000 1\"");
    object *mono = made("sfplay~", "@qorclass newobj @patching_rect 0 200 100 15 @text \"sfplay~ 1 60000 1\"");
    object *output = made("dac~", "@qorclass newobj @patching_rect 0 20 100 15 @text dac~");
    object *sampler = made("snapshot~", "@qorclass newobj @patching_rect 0 40 100 15 @text \"snapshot~ 200\"");
    object *number = made("flonum", "@qorclass flonum @patching_rect 0 60 100 15");
    object *relay = made("bbbang", "@qorclass newobj @patching_rect 0 80 100 15 @text bbbang");
    connect(p, stereo, 0, output, 0);
    connect(p, stereo, 1, output, 1);
    connect(p, mono, 0, output, 0);
    connect(p, mono, 0, output, 1);
    connect(p, stereo, 2, sampler, 0);
    connect(p, mono, 1, sampler, 0);
    connect(p, sampler, 0, number, 0);
    connect(p, stereo, 3, relay, 0);
    connect(p, mono, 2, relay, 0);
    s->stereo = box_object(stereo);
    s->mono = box_object(mono);
    s->output = box_object(output);
    s->sampler = box_object(sampler);
    s->position_box = number;
    if (object *o = box_object(number)) object_attach_byptr_register(&x->ob, o, audio_sym("box"));
    s->relay = box_object(relay);
    if (s->relay) object_attach_byptr_register(&x->ob, s->relay, audio_sym("box"));
}

void send_long(object *o, long n) {
    if (o) object_method(o, audio_sym("int"), reinterpret_cast<void *>(n));
}

void send_message(object *o, const char *selector, symbol *arg = nullptr) {
    if (!o) return;
    atom a;
    if (arg) atom_setsym(&a, arg);
    typedmess(o, audio_sym(selector), arg ? 1 : 0, arg ? &a : nullptr);
}

void set_progress(object *view, double fraction) {
    using progress_fn = void (*)(object *, double);
    if (auto f = view ? reinterpret_cast<progress_fn>(zgetfn(view, audio_sym("setactivepreviewprogress"))) : nullptr)
        f(view, fraction);
}

void set_preview_row(object *view, long row, long on) {
    if (view) object_method(view, audio_sym("setactivepreviewrow"), reinterpret_cast<void *>(row), reinterpret_cast<void *>(on));
}

// The length and channels of the file, when it can be found and read.
bool read_info(symbol *file, sndfile_details &info) {
    const auto &read = services().sndfile_info;
    if (!read || !file) return false;
    char name[QOR_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", file->name);
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) return false;
    return read(name, path, &info) == 0 && info.samplerate > 0;
}

void audio_resume(t_audio_categoryowner *x, symbol *file, object *view, long row) {
    audio_state *s = x->s;
    s->results_view = view;
    s->switching = false;
    if (file && file == s->current.load()) {
        object *active = s->active.load();
        if (s->position.load() != 0)
            send_message(active, "resume");
        else
            send_long(active, 1);
        return;
    }
    if (s->current.load() && s->current.load() != audio_sym("")) s->switching = true;
    if (object *active = s->active.load()) send_long(active, 0);
    set_preview_row(view, row, 1);
    s->position = 0;
    set_progress(view, 0);
    send_long(s->output, 1);
    s->current = file;
    sndfile_details info;
    if (read_info(file, info)) {
        s->length = static_cast<double>(info.frames) * 1000.0 / info.samplerate;
        s->channels = info.channels;
    }
    object *player = s->channels.load() == 2 ? s->stereo : s->mono;
    s->active = player;
    send_message(player, "open", file);
    send_long(player, 1);
}

void audio_pause(t_audio_categoryowner *x, long flag) {
    object *active = x->s->active.load();
    if (!active) return;
    if (flag)
        send_long(active, 0);
    else
        send_message(active, "pause");
}

void audio_qfn(t_audio_categoryowner *x) {
    audio_state *s = x->s;
    object *view = s->results_view;
    if (!view) return;
    const double length = s->length.load();
    set_progress(view, length > 0 ? s->position.load() / length : 0);
    symbol *current = s->current.load();
    if (!current || current == audio_sym("")) set_preview_row(view, -1, 0);
}

// --- Options -----------------------------------------------------------------------------------

void describerange(t_audio_categoryowner *x) {
    audio_state *s = x->s;
    s->range_text = audio_describerange(s->low, s->high);
    categoryowner_set_comment_text(s->boxes.range_label, s->range_text.c_str());
}

void rangebarenable(t_audio_categoryowner *x) {
    if (object *range = x->s->boxes.range)
        jcolor_linkcolor(range, audio_sym(x->useduration ? "toolbar_active_unique" : "toolbar_disabled_active"),
                         audio_sym("fgcolor"));
}

void send_set(object *box, long n) {
    if (!box) return;
    atom a;
    atom_setlong(&a, n);
    typedmess(box, audio_sym("set"), 1, &a);
}

void audio_option_layout(t_audio_categoryowner *x, object *browser, object *patcher, object *, browser_rect *band) {
    audio_state *s = x->s;
    if (!band) return;
    s->browser = browser;
    categoryowner_layout_builtin_checkbox(&x->ob, patcher, *band, &s->boxes.builtin, &s->boxes.builtin_label);
    send_set(s->boxes.builtin, x->builtin);
    categoryowner_layout_duration_control(&x->ob, patcher, *band, &s->boxes.range, &s->boxes.duration_check,
                                          &s->boxes.duration_label, &s->boxes.range_label);
    describerange(x);
    rangebarenable(x);
    categoryowner_layout_autopreview_checkbox(&x->ob, patcher, *band, &s->boxes.autopreview,
                                              &s->boxes.autopreview_label);
    s->low = shared().low;
    s->high = shared().high;
    if (s->boxes.range) {
        atom a[2];
        atom_setlong(a, s->low);
        atom_setlong(a + 1, s->high);
        typedmess(s->boxes.range, audio_sym("set"), 2, a);
    }
    x->useduration = shared().useduration;
    send_set(s->boxes.duration_check, x->useduration);
    x->isautopreviewing = shared().autopreview;
    send_set(s->boxes.autopreview, x->isautopreviewing);
}

void tell_browser(t_audio_categoryowner *x, const char *message) {
    if (x->s->built && x->s->browser) object_method(x->s->browser, audio_sym(message));
}

bool is_box(object *sender, object *box) { return box && (sender == box || sender == box_object(box)); }

void audio_notify(t_audio_categoryowner *x, symbol *, symbol *msg, object *sender, void *) {
    audio_state *s = x->s;
    if (s->relay && sender == s->relay) {
        // A player finished or was stopped; a stop on the way to another
        // file leaves the new file current.
        if (!s->switching.load()) s->current = audio_sym("");
        s->switching = false;
        qelem_set(s->qelem);
        return;
    }
    if (msg != audio_sym("modified")) return;
    std::vector<double> v;
    if (is_box(sender, s->position_box)) {
        if (!categoryowner_boxvalue(box_object(s->position_box), v)) return;
        if (v[0] != s->position.load()) {
            s->position = v[0];
            qelem_set(s->qelem);
        }
        return;
    }
    if (is_box(sender, s->boxes.range)) {
        if (!categoryowner_boxvalue(box_object(s->boxes.range), v) || v.size() < 2) return;
        const long low = static_cast<long>(v[0]), high = static_cast<long>(v[1]);
        if (low == s->low && high == s->high) return;
        s->low = shared().low = low;
        s->high = shared().high = high;
        describerange(x);
        tell_browser(x, "initquery");
        return;
    }
    if (is_box(sender, s->boxes.builtin)) {
        if (!categoryowner_boxvalue(box_object(s->boxes.builtin), v)) return;
        const char on = v[0] != 0;
        if (on == x->builtin) return;
        x->builtin = shared().builtin = on;
        g_builtin_pref = on;
        preferences_setchar("audiobrowser_factorycontent", on);
        tell_browser(x, "sendquery");
        return;
    }
    if (is_box(sender, s->boxes.duration_check)) {
        if (!categoryowner_boxvalue(box_object(s->boxes.duration_check), v)) return;
        const char on = v[0] != 0;
        if (on == x->useduration) return;
        x->useduration = shared().useduration = on;
        g_useduration_pref = on;
        preferences_setchar("audiobrowser_useduration", on);
        rangebarenable(x);
        tell_browser(x, "sendquery");
        return;
    }
    if (is_box(sender, s->boxes.autopreview)) {
        if (!categoryowner_boxvalue(box_object(s->boxes.autopreview), v)) return;
        x->isautopreviewing = shared().autopreview = v[0] != 0;
    }
}

// --- Owner messages ----------------------------------------------------------------------------

// The blanks JSON allows between its parts, and decimal digits.
bool json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether a stored metadata text reads as a dictionary, with its "duration"
// (0 when it has none).
bool read_metadata(const char *meta, double *duration) {
    double ms = 0;
    if (audio_stored_duration(meta, &ms)) {
        if (duration) *duration = ms;
        return true;
    }
    t_dictionary *d = dictionary_new();
    const bool ok = dictionary_deserializeblob(d, static_cast<long>(std::strlen(meta)), meta) == 0;
    if (ok && duration) {
        *duration = 0;
        if (dictionary_hasentry(d, audio_sym("duration"))) dictionary_getfloat(d, audio_sym("duration"), duration);
    }
    object_free(reinterpret_cast<object *>(d));
    return ok;
}

void audio_basequery(t_audio_categoryowner *x, long index, const char **out) {
    if (!out) return;
    *out = nullptr;
    if (index != 0 || x->s->built) return;
    x->s->base = "SELECT _filename, _path, _meta, _package FROM _things WHERE _status = '' AND _kind IS 'audiofile'";
    *out = x->s->base.c_str();
}

void audio_baseresult(t_audio_categoryowner *x, long, long, long fields, const char **values) {
    audio_state *s = x->s;
    if (!values || fields < 1 || !values[0]) return;
    // Most files of a scan carry no metadata and belong to no collection:
    // their names are not made symbols.
    const bool described = fields > 2 && values[2] && *values[2];
    const std::vector<collection_tester> &testers = categoryowner_collectiontesters();
    if (!described && testers.empty()) return;
    symbol *file = gensym(values[0]);
    if (described) {
        double duration = 0;
        if (read_metadata(values[2], &duration)) s->metadata[file] = duration;
    }
    if (testers.empty()) return;
    membership_record r;
    r.names = &s->categories;
    r.filename = file;
    r.labels = &s->labels;
    r.package = fields > 3 && values[3] ? gensym(values[3]) : nullptr;
    r.seen = &s->seen;
    categoryowner_membertest_all(r);
}

void audio_finalize(t_audio_categoryowner *x, long flag) {
    audio_state *s = x->s;
    if (flag == 0) {
        clear_metadata(s);
        s->categories.clear();
        s->labels.clear();
        s->seen.clear();
    }
    s->built = flag != 0;
}

void audio_filtertab(t_audio_categoryowner *x, t_dictionary **out) {
    if (out) categoryowner_filtertab_list(&x->ob, x->s->labels, out);
}

void audio_ouc_dictionary(t_audio_categoryowner *x, long tab, long, t_dictionary **out) {
    if (!out) return;
    *out = categoryowner_tab_dictionary(tab, x->s->categories);
}

void audio_query(t_audio_categoryowner *x, symbol *text, t_dictionary *, const char **out) {
    if (!out) return;
    audio_state *s = x->s;
    char *cmd = const_cast<char *>(x->cmd->name), *ns = const_cast<char *>(x->classnamespace->name);
    s->recent = nullptr;
    categoryowner_getrecentdrags(&cmd, &ns, &s->recent);
    // The index's unique key starts with the name, so SQLite reads the table
    // in name order through it, a lookup a row. With a search text most rows
    // fail the text's test: reading the table as it lies and sorting the few
    // that pass is faster ("+" keeps the key out of it; the name's collation
    // stays, and so do the order and the rows).
    const std::string condition = categoryowner_search_condition(text);
    s->query = "SELECT _filename, _name, _package, _path FROM _things WHERE _status = '' AND _kind IS 'audiofile' " +
               condition + " " + (x->builtin ? "" : "AND (_factory != 1)") +
               (condition.empty() ? " ORDER BY _name" : " ORDER BY +_name");
    *out = s->query.c_str();
}

void audio_filter(t_audio_categoryowner *x, long, long fields, const char **values, t_dictionary *selected,
                  const char **display, char *skip, t_dictionary **metadata, symbol **kind) {
    audio_state *s = x->s;
    *skip = 1;
    if (!values || fields < 4 || !values[0]) return;
    symbol *file = gensym(values[0]);
    if (!categoryowner_tab_keeps(selected, s->recent, file, values[2])) return;
    if (x->useduration) {
        auto found = s->metadata.find(file);
        if (found == s->metadata.end()) return;
        const long low = clip(s->low), high = clip(s->high);
        if (s->low > 0 || s->high > 0) {
            const double duration = found->second;
            const bool above = duration >= scale()[static_cast<size_t>(low)];
            const bool below = s->high < 1 || duration < scale()[static_cast<size_t>(high)];
            if (!above || !below) return;
        }
    }
    *skip = 0;
    s->display = values[1] ? values[1] : "";
    *display = s->display.c_str();
    // Every row kept comes through here: the symbols are made once.
    static symbol *const s_audiofile = audio_sym("audiofile"), *const s_path = audio_sym("path");
    *kind = s_audiofile;
    t_dictionary *meta = dictionary_new();
    dictionary_appendstring(meta, s_path, values[3] ? values[3] : "");
    *metadata = meta;
}

void audio_makedetails(t_audio_categoryowner *, t_dictionary *result, const char **text, char *mustfree) {
    if (mustfree) *mustfree = 0;
    if (!text) return;
    *text = "";
    if (!result) return;
    object *meta = nullptr;
    const char *path = "";
    if (dictionary_getdictionary(result, audio_sym("metadata"), &meta) == 0 && meta)
        dictionary_getstring(reinterpret_cast<t_dictionary *>(meta), audio_sym("path"), &path);
    symbol *file = nullptr;
    dictionary_getsym(result, audio_sym("filename"), &file);
    if (!file) return;
    const std::string whole = std::string(path ? path : "") + "/" + file->name;
    char name[QOR_PATH_CHARS];
    t_path folder = 0;
    if (whole.size() >= QOR_PATH_CHARS || path_frompathname(whole.c_str(), &folder, name) != 0) return;
    std::string info;
    sndfile_details details;
    if (services().sndfile_info && services().sndfile_info(name, folder, &details) == 0 && details.samplerate > 0)
        info = audio_info_line(details);
    *text = categoryowner_makedetails(file->name, path, info.c_str());
}

void audio_close(t_audio_categoryowner *x) {
    audio_state *s = x->s;
    if (object *active = s->active.load()) send_long(active, 0);
    send_long(s->output, 0);
    categoryowner_free_options(&x->ob, s->boxes);
    s->results_view = nullptr;
    s->active = nullptr;
    s->position = 0;
    s->current = audio_sym("");
}

void audio_createpreviewcomponent(t_audio_categoryowner *, object *, void **out) {
    if (out) *out = nullptr;
}

t_audio_categoryowner *audio_new(symbol *cmd, symbol *classnamespace) {
    auto *x = static_cast<t_audio_categoryowner *>(object_alloc(g_audio_class));
    if (!x) return nullptr;
    x->s = new audio_state;
    x->rowheight = 22;
    x->canpreview = 1;
    x->isautopreviewing = shared().autopreview;
    x->label = gensym_tr("Audio");
    x->prefix = audio_sym("");
    x->description = gensym_tr("audio files");
    x->omnistring = audio_sym("kind:audio factory:true");
    x->kind = audio_sym("audiofile");
    x->multiselect = 1;
    x->detailsheight = 60;
    x->cmd = cmd ? cmd : audio_sym("browser_audio");
    x->classnamespace = classnamespace ? classnamespace : audio_sym("box");
    x->builtin = shared().builtin;
    x->useduration = shared().useduration;
    x->s->low = shared().low;
    x->s->high = shared().high;
    x->s->current = audio_sym("");
    x->s->qelem = qelem_new(x, as_method(audio_qfn));
    x->s->range_text = "hello";
    makepreviewpatcher(x);
    return x;
}

void audio_free(t_audio_categoryowner *x) {
    audio_state *s = x->s;
    if (!s) return;
    categoryowner_free_options(&x->ob, s->boxes);
    if (s->qelem) qelem_free(s->qelem);
    if (s->relay) object_detach_byptr(&x->ob, s->relay);
    if (object *o = box_object(s->position_box)) object_detach_byptr(&x->ob, o);
    if (s->preview) object_free(s->preview);
    clear_metadata(s);
    delete s;
    x->s = nullptr;
}

object *audio_categoryowner_new(symbol *cmd, symbol *classnamespace) {
    return reinterpret_cast<object *>(audio_new(cmd, classnamespace));
}

// --- The end relay -----------------------------------------------------------------------------

struct t_bbbang {
    object ob;
};

void *bbbang_new(symbol *, long, atom *) { return object_alloc(g_bbbang_class); }

void bbbang_bang(t_bbbang *x) { object_notify(x, audio_sym("bbbang"), nullptr); }

// --- Settings ----------------------------------------------------------------------------------

void pref_builtin_changed(object *, long value) { shared().builtin = value != 0; }
void pref_useduration_changed(object *, long value) { shared().useduration = value != 0; }

}  // namespace

audio_category_services &audio_category_services_get() { return services(); }

double audio_duration_scale(long index) { return scale()[static_cast<size_t>(clip(index))]; }

std::string audio_describerange(long low, long high) {
    std::string a = range_label(low), b = range_label(high);
    if (a.find("samples") != std::string::npos && b.find("samples") != std::string::npos)
        a.erase(a.find("samples"));
    return a + " - " + b;
}

std::string audio_info_line(const sndfile_details &info) {
    const double ms = info.samplerate > 0 ? static_cast<double>(info.frames) * 1000.0 / info.samplerate : 0;
    const std::string duration = duration_text(ms, info.samplerate);
    char line[512];
    std::snprintf(line, sizeof line, gensym_tr("%s, %ld %s, %ld bits")->name, duration.c_str(), info.channels,
                  gensym_tr(info.channels < 2 ? "channel" : "channels")->name, info.samplesize * 8);
    return line;
}

bool audio_stored_duration(const char *meta, double *ms) {
    if (!meta) return false;
    const char *p = meta;
    const auto blanks = [&p] {
        while (json_blank(*p)) ++p;
    };
    const auto take = [&p](char c) {
        if (*p != c) return false;
        ++p;
        return true;
    };
    blanks();
    if (!take('{')) return false;
    blanks();
    if (std::strncmp(p, "\"duration\"", 10) != 0) return false;
    p += 10;
    blanks();
    if (!take(':')) return false;
    blanks();
    const char *first = p;
    take('-');
    if (!take('0')) {
        if (!digit(*p)) return false;
        while (digit(*p)) ++p;
    }
    if (take('.')) {
        if (!digit(*p)) return false;
        while (digit(*p)) ++p;
    }
    const char *last = p;
    blanks();
    if (!take('}')) return false;
    blanks();
    if (*p) return false;
    double v = 0;
    const auto read = std::from_chars(first, last, v);
    if (read.ec != std::errc() || read.ptr != last) return false;
    *ms = v;
    return true;
}

bool audio_metadata_duration(const char *meta, double *ms) {
    if (!meta || !*meta) return false;
    double v = 0;
    if (audio_stored_duration(meta, &v)) {
        if (ms) *ms = v;
        return true;
    }
    t_dictionary *d = dictionary_new();
    bool ok = false;
    if (dictionary_deserializeblob(d, static_cast<long>(std::strlen(meta)), meta) == 0) {
        double v = 0;
        ok = dictionary_hasentry(d, audio_sym("duration")) && dictionary_getfloat(d, audio_sym("duration"), &v) == 0;
        if (ok && ms) *ms = v;
    }
    object_free(reinterpret_cast<object *>(d));
    return ok;
}

void audio_category_restart() {
    shared_settings &s = shared();
    s.low = 25;
    s.high = 75;
    s.autopreview = 0;
    s.builtin = g_builtin_pref != 0;
    s.useduration = g_useduration_pref != 0;
}

audio_owner_view audio_categoryowner_state(object *owner) {
    audio_owner_view v;
    if (!owner || object_class(owner) != g_audio_class) return v;
    auto *x = reinterpret_cast<t_audio_categoryowner *>(owner);
    audio_state *s = x->s;
    v.current = s->current.load();
    v.position = s->position.load();
    v.length = s->length.load();
    v.channels = s->channels.load();
    v.low = s->low;
    v.high = s->high;
    v.switching = s->switching.load();
    v.builtin = x->builtin;
    v.useduration = x->useduration;
    v.autopreview = x->isautopreviewing;
    v.active = s->active.load();
    v.stereo = s->stereo;
    v.mono = s->mono;
    v.output = s->output;
    v.position_box = s->position_box;
    v.end_relay = s->relay;
    v.range = s->boxes.range;
    v.builtin_box = s->boxes.builtin;
    v.duration_box = s->boxes.duration_check;
    v.autopreview_box = s->boxes.autopreview;
    v.range_label = s->boxes.range_label;
    v.range_text = s->range_text;
    return v;
}

}  // namespace qor::content

using namespace qor::content;

extern "C" void audio_categoryowner_initclass(void) {
    if (g_audio_class) return;
    qorclass *c = class_new("audio_categoryowner", as_method(audio_new), as_method(audio_free),
                            static_cast<long>(sizeof(t_audio_categoryowner)), nullptr, ARG_SYM, ARG_SYM, 0);
    struct row {
        const char *name;
        method m;
    };
    const row direct[] = {
        {"makedetails", as_method(audio_makedetails)}, {"filtertab", as_method(audio_filtertab)},
        {"ouc_dictionary", as_method(audio_ouc_dictionary)}, {"resume", as_method(audio_resume)},
        {"pause", as_method(audio_pause)}, {"notify", as_method(audio_notify)},
        {"basequery", as_method(audio_basequery)}, {"baseresult", as_method(audio_baseresult)},
        {"finalize", as_method(audio_finalize)}, {"query", as_method(audio_query)},
        {"filter", as_method(audio_filter)}, {"close", as_method(audio_close)},
        {"option_layout", as_method(audio_option_layout)},
        {"createpreviewcomponent", as_method(audio_createpreviewcomponent)},
    };
    for (const row &r : direct) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    struct attr_row {
        const char *name, *type;
        long offset;
    };
    const attr_row attrs[] = {
        {"rowheight", "long", offsetof(t_audio_categoryowner, rowheight)},
        {"canpreview", "char", offsetof(t_audio_categoryowner, canpreview)},
        {"isautopreviewing", "char", offsetof(t_audio_categoryowner, isautopreviewing)},
        {"label", "symbol", offsetof(t_audio_categoryowner, label)},
        {"prefix", "symbol", offsetof(t_audio_categoryowner, prefix)},
        {"description", "symbol", offsetof(t_audio_categoryowner, description)},
        {"omnistring", "symbol", offsetof(t_audio_categoryowner, omnistring)},
        {"kind", "symbol", offsetof(t_audio_categoryowner, kind)},
        {"multiselect", "char", offsetof(t_audio_categoryowner, multiselect)},
        {"detailsheight", "long", offsetof(t_audio_categoryowner, detailsheight)},
        {"cmd", "symbol", offsetof(t_audio_categoryowner, cmd)},
        {"classnamespace", "symbol", offsetof(t_audio_categoryowner, classnamespace)},
    };
    for (const attr_row &a : attrs)
        class_addattr(c, attr_offset_new(a.name, audio_sym(a.type), 0, nullptr, nullptr, a.offset));
    class_register(audio_sym("nobox"), c);
    g_audio_class = c;
    categoryowner_addcreator(audio_sym("browser_audio"), audio_categoryowner_new);
    if (auto add = patcherbrowser_barcalls().addcommand) add(audio_sym("browser_audio"));

    if (!class_getifloaded(audio_sym("box"), audio_sym("bbbang"), nullptr)) {
        qorclass *b = class_new("bbbang", as_method(bbbang_new), nullptr, static_cast<long>(sizeof(t_bbbang)), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(b, as_method(bbbang_bang), "bang", 0);
        class_register(audio_sym("box"), b);
        g_bbbang_class = b;
    }
    preferences_defineoption("audiobrowser_factorycontent", "Audio Browser Built-in Content", "interface",
                             &g_builtin_pref, as_method(pref_builtin_changed), 1);
    preferences_defineoption("audiobrowser_useduration", "Audio Browser Use Duration", "interface",
                             &g_useduration_pref, as_method(pref_useduration_changed), 1);
    shared().builtin = g_builtin_pref != 0;
    shared().useduration = g_useduration_pref != 0;
}
