// The array boxes that ask the patch: array.sort (a merge sort that sends
// each comparison out and waits for the patch's 0 or 1, or sorts by itself
// in its two simple orders), array.filter, array.some and array.every (one
// 0 or 1 per element), array.map (any answer per element) and array.reduce
// (a fold, with the accumulated value sent along each element).
#include "objects/values/array_jobs.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <numeric>
#include <utility>

#include "kernel/model/obex.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace qor::objects::values::jobs {

bool make_lock(t_jobbox *x) { return systhread_mutex_new(&x->lock, SYSTHREAD_MUTEX_RECURSIVE) == 0 && x->lock; }

void free_lock(t_jobbox *x) {
    if (x->lock) systhread_mutex_free(x->lock);
    x->lock = nullptr;
}

t_atom_long start_job(t_jobbox *x) { return x->job = ++x->numbered; }

namespace {
// The box whose question this thread is sending (the innermost send), and
// the box whose lock an answer during that send handed back to it.
thread_local t_jobbox *t_asking = nullptr;
thread_local t_jobbox *t_handed = nullptr;
}  // namespace

run::asking::asking(t_jobbox *x) : x_(x), outer_(t_asking), outer_handed_(t_handed) {
    t_asking = x;
    t_handed = nullptr;
}

run::asking::~asking() {
    t_asking = outer_;
    t_handed = outer_handed_;
}

bool run::asking::handed_back() const { return t_handed == x_; }

run::run(t_jobbox *x, bool keep) : x_(x), retained_(false) {
    if (keep) hold();
    systhread_mutex_lock(x->lock);
}

void run::hold() {
    if (retained_ || object_retain(&x_->ob) != 0) return;
    retained_ = true;
    std::atomic_ref<int32_t>(x_->holds).fetch_add(1);
}

run::~run() {
    t_jobbox *x = x_;
    // An answer during this thread's own send of the box's question keeps
    // the lock for the asking run (once per send).
    if (!retained_ && t_asking == x && !t_handed && during_send(x))
        t_handed = x;
    else
        systhread_mutex_unlock(x->lock);
    if (!retained_) return;
    std::atomic_ref<int32_t>(x->holds).fetch_sub(1);
    object_release(&x->ob);  // the last reference frees the box
}

bool orphaned_after_send(t_jobbox *x) {
    qor::kernel::t_mobex *m = qor::kernel::object_mobex(&x->ob);
    if (!m) return false;
    return std::atomic_ref<int32_t>(m->refcount).load() <= std::atomic_ref<int32_t>(x->holds).load();
}

void send_job_element(void *outlet, const atom &a) { send_element(outlet, a, atom_getsym(&a)); }

void copy_elements(t_atomarray *v, job_atoms &into) {
    into.assign(v->atoms, v->atoms + v->count);
    into.objects = retain_objects(into.data(), static_cast<t_atom_long>(into.size()));
}

void release_atom(atom &a) {
    if (a.type == ATOM_OBJ && a.value.w_obj) object_release(a.value.w_obj);
    a = atom{};
}

void release_objects(job_atoms &atoms) {
    if (atoms.objects)
        for (atom &a : atoms)
            if (a.type == ATOM_OBJ) release_atom(a);
    atoms.objects = false;
}

void release_elements(job_atoms &atoms) {
    release_objects(atoms);
    atoms.clear();
}

}  // namespace qor::objects::values::jobs

using namespace qor::objects::values::jobs;

namespace {

// The input value's elements (each object retained); false when the box
// has no input value.
bool take_input(object *x, job_atoms &items) {
    locked l(x);
    t_atomarray *v = l.in(0);
    if (!v) return false;
    copy_elements(v, items);
    return true;
}

// The job of a box ends: its elements (and answers) released, no job in
// progress. Each job type releases what it owns when cleared.
template <class Box>
void drop(Box *x) {
    if (auto *j = x->job) {
        // Its storage serves the next job: a steady stream of inputs
        // allocates nothing once it has grown.
        j->clear();
        if (x->spare)
            delete j;
        else
            x->spare = j;
    }
    x->job = nullptr;
    x->jb.job = 0;
    x->jb.sending = 0;
}

// A job box of class c with its job lock; null when either is missing.
template <class Box>
Box *alloc_job_box(qorclass *c) {
    auto *x = c ? static_cast<Box *>(object_alloc(c)) : nullptr;
    if (x && !make_lock(&x->jb)) {
        freeobject(&x->jb.ob);
        return nullptr;
    }
    return x;
}

template <class Box>
void free_job_box(Box *x) {
    if (x->jb.lock) systhread_mutex_lock(x->jb.lock);
    drop(x);
    delete x->spare;
    x->spare = nullptr;
    if (x->jb.lock) systhread_mutex_unlock(x->jb.lock);
    free_lock(&x->jb);
}

// A job for the box's input: the spare one or a new one, holding the input
// value's elements; null when the box has no input value or memory is out.
template <class Box>
auto new_job(Box *x, const char *what) -> decltype(x->job) {
    auto *j = x->spare;
    x->spare = nullptr;
    if (!j) j = new (std::nothrow) std::remove_pointer_t<decltype(x->job)>;
    try {
        if (j && take_input(&x->jb.ob, j->items)) return j;
    } catch (const std::bad_alloc &) {
        object_error(&x->jb.ob, "%s: out of memory for the input's elements", what);
    }
    if (j) {
        j->clear();
        x->spare = j;
    }
    return nullptr;
}

// Drops the job in progress and starts one on the box's input.
template <class Box>
auto begin_job(Box *x, const char *what) -> decltype(x->job) {
    drop(x);
    auto *j = new_job(x, what);
    if (!j) return nullptr;
    x->job = j;
    start_job(&x->jb);
    return j;
}

// Grows the job's storage by grow(j); false, with an error and the job
// dropped, when memory is out.
template <class Box, class Grow>
bool make_room(Box *x, const char *what, Grow &&grow) {
    try {
        grow(x->job);
        return true;
    } catch (const std::bad_alloc &) {
        object_error(&x->jb.ob, "%s: out of memory for %zu elements", what, x->job->items.size());
        drop(x);
        return false;
    }
}

// Sends a question of the job in progress (see ask); a job whose box was
// let go of during the send is dropped. False when the job is over.
template <class Box, class F>
bool ask_job(run &r, Box *x, F &&send) {
    const t_atom_long id = x->jb.job;
    if (ask(r, &x->jb, send)) return true;
    if (x->jb.job == id) drop(x);
    return false;
}

template <class Box>
void cancel(Box *x) {
    run r(&x->jb);
    drop(x);
}

// A 0 or 1 answer at the right inlet: taken when a question waits; the loop
// goes on when the send returns, or here for an answer that comes later.
template <class Box, void (*Steps)(Box *, run &)>
void answer_01(Box *x, t_atom_long v) {
    run r(&x->jb, false);
    auto *j = x->job;
    if (!j || !j->pending) return;
    j->pending = false;
    j->answer = v != 0 ? 1 : 0;
    if (during_send(&x->jb)) return;
    r.hold();
    Steps(x, r);
}

// --- array.sort --------------------------------------------------------------------------------------

struct sort_job {
    job_atoms items;                      // the private copy, owning a reference per object
    std::vector<t_atom_long> from, to;    // positions in items: this pass's order, the next one's
    t_atom_long n = 0, k = 1, start = 0, merges = 0;
    t_atom_long i = 0, iend = 0, j = 0, jend = 0, o = 0;  // the two runs being merged
    bool pending = false;  // a comparison is out
    int answer = -1;       // -1 none, 0 the left run's element first, 1 the right run's
    std::vector<atom> buf;  // the simple orders' second half of the merge
    void clear() {
        release_elements(items);
        n = start = merges = i = iend = j = jend = o = 0;
        k = 1;
        pending = false;
        answer = -1;
    }
    ~sort_job() { clear(); }
};

struct t_sort {
    t_jobbox jb;
    void *out1, *out2;
    t_atom_long simple;
    sort_job *job, *spare;
};
qorclass *g_sort = nullptr;

void *sort_new(symbol *, long ac, atom *av) {
    auto *x = alloc_job_box<t_sort>(g_sort);
    if (!x) return nullptr;
    intin(&x->jb.ob, 1);
    x->out2 = outlet_new(&x->jb.ob, nullptr);
    x->out1 = outlet_new(&x->jb.ob, nullptr);
    setup_box(&x->jb.ob, true);
    ac = list_count(ac, av);
    if (ac > 0) attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    return x;
}

// Sends the job's elements, in the order of the positions when given, and
// ends the job.
void sort_finish(t_sort *x, run &r, const t_atom_long *order) {
    const job_atoms &items = x->job->items;
    const auto n = static_cast<t_atom_long>(items.size());
    bool ok = false;
    {
        locked l(&x->jb.ob);
        if (!order) {
            ok = set_result(&x->jb.ob, l.out(0), items.data(), n, "array.sort", !items.objects);
        } else if (atom *dst = result_storage(&x->jb.ob, l.out(0), n, "array.sort", &ok); ok) {
            for (t_atom_long i = 0; i < n; ++i) dst[i] = items[order[i]];
            if (items.objects) retain_objects(dst, n);
        }
    }
    drop(x);  // the outlet value took its own references
    if (ok) r.unlocked([&] { send_array_outlet(&x->jb.ob, 0); });
}

// Sends one comparison: the right run's element from outlet 2, then the
// left run's from outlet 1. False when the job is over after the send.
bool sort_ask(t_sort *x, run &r, sort_job *j) {
    j->pending = true;
    element p, q;
    p.prepare(j->items[j->from[j->i]]);
    q.prepare(j->items[j->from[j->j]]);
    const bool going = ask_job(r, x, [&] {
        send_job_element(x->out2, q.a);
        send_job_element(x->out1, p.a);
    });
    p.release();
    q.release();
    return going;
}

// The merge, from where it stopped: the runs of each pass merged pair by
// pair, a comparison asked whenever both runs still hold elements.
void sort_steps(t_sort *x, run &r) {
    while (sort_job *j = x->job) {
        if (j->i < j->iend || j->j < j->jend) {
            bool right = false;
            if (j->i == j->iend) {
                right = true;
            } else if (j->j == j->jend) {
                right = false;
            } else if (j->pending) {
                return;  // waits for the answer
            } else if (j->answer >= 0) {
                right = j->answer == 1;
                j->answer = -1;
            } else {
                if (!sort_ask(x, r, j)) return;
                continue;
            }
            j->to[j->o++] = right ? j->from[j->j++] : j->from[j->i++];
            continue;
        }
        if (j->start < j->n) {
            ++j->merges;
            j->i = j->start;
            j->iend = std::min(j->start + j->k, j->n);
            j->j = j->iend;
            j->jend = std::min(j->iend + j->k, j->n);
            j->start = j->jend;
            continue;
        }
        std::swap(j->from, j->to);
        if (j->merges <= 1) {
            sort_finish(x, r, j->from.data());
            return;
        }
        j->k *= 2;
        j->start = j->merges = j->o = 0;
    }
}

void sort_bang(t_sort *x) {
    run r(&x->jb);
    sort_job *j = begin_job(x, "array.sort");
    if (!j) return;
    const auto n = static_cast<t_atom_long>(j->items.size());
    if (n == 0) {  // an empty input sends nothing
        drop(x);
        return;
    }
    const bool simple = x->simple == 1 || x->simple == 2;
    if (!make_room(x, "array.sort", [&](sort_job *k) {
            if (simple) {
                k->buf.resize(k->items.size());
            } else {
                k->from.resize(k->items.size());
                k->to.resize(k->items.size());
            }
        }))
        return;
    if (x->simple == 1) {
        merge_sort(j->items.data(), j->buf.data(), n, simple_less);
        sort_finish(x, r, nullptr);
    } else if (x->simple == 2) {
        merge_sort(j->items.data(), j->buf.data(), n, [](const atom &a, const atom &b) { return !simple_less(a, b); });
        sort_finish(x, r, nullptr);
    } else {
        j->n = n;
        std::iota(j->from.begin(), j->from.end(), t_atom_long{0});
        sort_steps(x, r);
    }
}

void sort_in1(t_sort *x, t_atom_long v) {
    if (x->simple != 1 && x->simple != 2) answer_01<t_sort, sort_steps>(x, v);
}

void sort_assist(t_sort *x, void *, long io, long i, char *s) {
    const bool simple = x->simple == 1 || x->simple == 2;
    if (io == assist_inlet)
        write_name(s, i == 0 ? "array in" : simple ? "disabled in simple sort mode" : "sort comparison response (0/1)");
    else if (i == 0)
        write_name(s, "sorted array out");
    else
        assist_text(s, "sort comparison output %ld%s", i, simple ? " (inactive)" : "");
}

// --- array.filter, array.some, array.every -----------------------------------------------------------------

enum test_mode : long { filter_mode = 0, some_mode = 1, every_mode = 2 };

struct test_job {
    job_atoms items;
    std::vector<char> verdicts;
    t_atom_long index = -1;
    bool pending = false;
    int answer = -1;
    void clear() {
        release_elements(items);
        verdicts.clear();
        index = -1;
        pending = false;
        answer = -1;
    }
    ~test_job() { clear(); }
};

struct t_test {
    t_jobbox jb;
    void *index_outlet, *element_outlet, *result_outlet;
    long mode;
    test_job *job, *spare;
};
qorclass *g_filter = nullptr;
qorclass *g_some = nullptr;

t_test *test_new(qorclass *c, long mode) {
    auto *x = alloc_job_box<t_test>(c);
    if (!x) return nullptr;
    x->mode = mode;
    intin(&x->jb.ob, 1);
    if (mode == filter_mode) {
        x->index_outlet = outlet_new(&x->jb.ob, nullptr);
        x->element_outlet = outlet_new(&x->jb.ob, nullptr);
        setup_box(&x->jb.ob, true);
    } else {
        setup_box(&x->jb.ob, false);
        x->index_outlet = outlet_new(&x->jb.ob, nullptr);
        x->element_outlet = outlet_new(&x->jb.ob, nullptr);
        x->result_outlet = intout(&x->jb.ob);
    }
    return x;
}

void *filter_new() { return test_new(g_filter, filter_mode); }

void *some_new(symbol *s, long, atom *) {
    return test_new(g_some, alias_index(s, {"array.every"}) == 0 ? every_mode : some_mode);
}

void test_finish(t_test *x, run &r) {
    test_job *j = x->job;
    const auto n = static_cast<t_atom_long>(j->items.size());
    if (x->mode == filter_mode) {
        t_atom_long kept = 0;
        for (char v : j->verdicts) kept += v ? 1 : 0;
        bool ok = false;
        {
            locked l(&x->jb.ob);
            if (atom *dst = result_storage(&x->jb.ob, l.out(0), kept, "array.filter", &ok); ok && kept > 0) {
                for (t_atom_long i = 0, o = 0; i < n; ++i)
                    if (j->verdicts[i]) dst[o++] = j->items[i];
                retain_objects(dst, kept);
            }
        }
        drop(x);
        if (ok) r.unlocked([&] { send_array_outlet(&x->jb.ob, 0); });
        return;
    }
    t_atom_long passed = 0;
    for (char v : j->verdicts) passed += v ? 1 : 0;
    const t_atom_long result = x->mode == some_mode ? passed > 0 : passed == n;
    drop(x);
    r.unlocked([&] { outlet_int(x->result_outlet, result); });
}

// From the element after the current one: each element asked about with its
// index, its answer recorded when it came back.
void test_steps(t_test *x, run &r) {
    while (test_job *j = x->job) {
        if (j->pending) return;
        if (j->answer >= 0) {
            j->verdicts[j->index] = static_cast<char>(j->answer);
            j->answer = -1;
        }
        if (j->index + 1 >= static_cast<t_atom_long>(j->items.size())) {
            test_finish(x, r);
            return;
        }
        const t_atom_long index = ++j->index;
        j->pending = true;
        element e;
        e.prepare(j->items[index]);
        const bool going = ask_job(r, x, [&] {
            outlet_int(x->index_outlet, index);
            send_job_element(x->element_outlet, e.a);
        });
        e.release();
        if (!going) return;
    }
}

void test_bang(t_test *x) {
    run r(&x->jb);
    const char *what = x->mode == filter_mode ? "array.filter" : "array.some";
    if (!begin_job(x, what) || !make_room(x, what, [](test_job *j) { j->verdicts.assign(j->items.size(), 0); }))
        return;
    test_steps(x, r);
}

void test_assist(t_test *x, void *, long io, long i, char *s) {
    if (io == assist_inlet) {
        write_name(s, i == 0                       ? "array in"
                      : x->mode == filter_mode ? "filter inclusion response (0/1)"
                                               : "test response (0/1)");
    } else if (i == 1) {
        write_name(s, "element value");
    } else if (i == 2) {
        write_name(s, "element index");
    } else if (x->mode == filter_mode) {
        write_name(s, "filtered array out");
    } else {
        const bool every = x->mode == every_mode;
        assist_text(s, "%s of input array pass%s test (0/1)", every ? "every element" : "some elements",
                    every ? "es" : "");
    }
}

void some_helpname(t_test *x, char *s) { write_name(s, x->mode == every_mode ? "array.every" : "array.some"); }

// --- array.map and array.reduce ------------------------------------------------------------------------

struct fold_job {
    job_atoms items;
    // map: one per element, each owning its object. Its size stays from one
    // job to the next (a job writes each answer before reading it), so a
    // stream of inputs of one size neither clears nor grows it.
    job_atoms answers;
    t_atom_long index = -1;
    bool pending = false;   // a question is out
    bool answered = false;  // response holds the answer to it
    atom response{};        // owned; for reduce also the accumulated value
    void clear() {
        release_elements(items);
        release_objects(answers);
        release_atom(response);
        index = -1;
        pending = answered = false;
    }
    ~fold_job() { clear(); }
};

struct t_fold;

// The answer inlet of array.map and array.reduce forwards to a receiver of
// its own instead of a proxy: the box's class then uses no proxies, so its
// questions take the kernel's short send paths, and an answer reaches the
// job without looking up which inlet it came through.
struct t_answerer {
    object ob;
    t_fold *box;
    void *inlet;
};

struct t_fold {
    t_jobbox jb;
    t_answerer *answerer;
    void *index_outlet, *element_outlet, *accum_outlet, *result_outlet;
    char reduce;
    atom initial;  // owned when an object
    fold_job *job, *spare;
};
qorclass *g_map = nullptr;
qorclass *g_reduce = nullptr;

// An answer as one atom the job owns: a list (or nothing) as a new array of
// clones, an object as its clone, a single atom of a named value's message
// as a new array holding it, a number or symbol as it is.
atom convert_answer(long ac, atom *av, long kind) {
    atom r{};
    ac = list_count(ac, av);
    if (ac != 1 || (av[0].type != ATOM_OBJ && kind >= ARRAYOBJ_KIND_DICTIONARY && kind <= ARRAYOBJ_KIND_STRING)) {
        if (t_atomarray *a = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK)) {
            if (ac > 0) atomarray_setatoms_clone(a, ac, av);
            atom_setobj(&r, a);
        }
    } else if (av[0].type == ATOM_OBJ) {
        if (auto *o = av[0].value.w_obj ? static_cast<object *>(object_clone(av[0].value.w_obj)) : nullptr)
            atom_setobj(&r, o);
    } else {
        r = av[0];
    }
    return r;
}

void fold_answer(object *box, long ac, atom *av, long kind);

// Every message at the answer inlet goes the input road of a value box, into
// the job's answer instead of the box's processor.
long answer_road_set(object *a, symbol *s, long ac, atom *av, long kind) {
    t_fold *x = reinterpret_cast<t_answerer *>(a)->box;
    return setatoms_through(reinterpret_cast<object *>(x), fold_answer, s, ac, av, kind);
}

using answer_road = input_road<answer_road_set>;

// A number needs nothing of the road: no list, no placeholder to read.
void answer_int(object *a, t_atom_long v) {
    atom n;
    atom_setlong(&n, v);
    fold_answer(reinterpret_cast<object *>(reinterpret_cast<t_answerer *>(a)->box), 1, &n, ARRAYOBJ_KIND_INT);
}

void answer_float(object *a, double v) {
    atom n;
    atom_setfloat(&n, v);
    fold_answer(reinterpret_cast<object *>(reinterpret_cast<t_answerer *>(a)->box), 1, &n, ARRAYOBJ_KIND_FLOAT);
}

// The array message carries a value's name: the answer is a copy of the
// value; the message's own atoms otherwise.
void answer_array(object *a, symbol *, long ac, atom *av) {
    t_atomarray *named =
        list_count(ac, av) == 1 && av[0].type == ATOM_SYM ? arrayobj_findregistered_retain(av[0].value.w_sym) : nullptr;
    if (!named) {
        answer_road_set(a, nullptr, ac, av, ARRAYOBJ_KIND_ARRAY);
        return;
    }
    atom v;
    atom_setobj(&v, named);
    answer_road_set(a, nullptr, 1, &v, ARRAYOBJ_KIND_ARRAY);
    arrayobj_release(named);
}

qorclass *answerer_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("array_answer_inlet", nullptr, nullptr, sizeof(t_answerer), nullptr, 0);
        if (!k) return k;
        class_addmethod(k, as_method(answer_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(answer_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(answer_road::list_in), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(answer_road::anything_in), "anything", ARG_ATOMS, 0);
        class_addmethod(k, as_method(answer_array), "array", ARG_ATOMS, 0);
        class_addmethod(k,
                        as_method(answer_road::named_in<t_string, stringobj_findregistered_retain, stringobj_release,
                                                        ARRAYOBJ_KIND_STRING>),
                        "string", ARG_ATOMS, 0);
        class_addmethod(k,
                        as_method(answer_road::named_in<t_dictionary, dictobj_findregistered_retain, dictobj_release,
                                                        ARRAYOBJ_KIND_DICTIONARY>),
                        "dictionary", ARG_ATOMS, 0);
        class_register(vsyms().nobox, k);
        return k;
    }();
    return c;
}

t_answerer *new_answerer(t_fold *x) {
    qorclass *c = answerer_class();
    auto *a = c ? static_cast<t_answerer *>(object_alloc(c)) : nullptr;
    if (!a) return nullptr;
    a->box = x;
    a->inlet = inlet4(&x->jb.ob, a, nullptr, nullptr);
    return a;
}

void free_answerer(t_answerer *a) {
    if (!a) return;
    if (a->inlet) inlet_delete(a->inlet);
    freeobject(&a->ob);
}

void *fold_new(symbol *s, long ac, atom *av) {
    const bool reduce = s == gensym("array.reduce");
    qorclass *c = reduce ? g_reduce : g_map;
    auto *x = alloc_job_box<t_fold>(c);
    if (!x) return nullptr;
    x->reduce = reduce;
    atom_setlong(&x->initial, 0);
    x->answerer = new_answerer(x);
    x->index_outlet = outlet_new(&x->jb.ob, nullptr);
    x->element_outlet = outlet_new(&x->jb.ob, nullptr);
    if (reduce) {
        setup_box(&x->jb.ob, false);
        x->accum_outlet = outlet_new(&x->jb.ob, nullptr);
        x->result_outlet = outlet_new(&x->jb.ob, nullptr);
    } else {
        setup_box(&x->jb.ob, true);
    }
    ac = list_count(ac, av);
    if (ac > 0) attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    return x;
}

void fold_free(t_fold *x) {
    free_job_box(x);
    release_atom(x->initial);
    free_answerer(x->answerer);
    x->answerer = nullptr;
}

t_qor_err fold_set_initial(t_fold *x, void *, long ac, atom *av) {
    atom v = list_count(ac, av) > 0 ? convert_answer(ac, av, ARRAYOBJ_KIND_ANYTHING) : atom{};
    if (v.type == 0) atom_setlong(&v, 0);
    if (x->jb.lock) systhread_mutex_lock(x->jb.lock);
    std::swap(x->initial, v);
    if (x->jb.lock) systhread_mutex_unlock(x->jb.lock);
    release_atom(v);
    return 0;
}

void fold_finish(t_fold *x, run &r) {
    fold_job *j = x->job;
    if (!x->reduce) {
        // The answers stay the job's until the outlet value took its own references.
        bool ok = false;
        {
            locked l(&x->jb.ob);
            ok = set_result(&x->jb.ob, l.out(0), j->answers.data(), static_cast<t_atom_long>(j->answers.size()),
                            "array.map", !j->answers.objects);
        }
        drop(x);
        if (ok) r.unlocked([&] { send_array_outlet(&x->jb.ob, 0); });
        return;
    }
    atom result = j->response;
    j->response = atom{};
    drop(x);
    if (result.type != 0) r.unlocked([&] { send_value(x->result_outlet, result); });
    release_atom(result);
}

void fold_steps(t_fold *x, run &r) {
    while (fold_job *j = x->job) {
        if (j->pending) return;
        if (j->answered && !x->reduce) {
            j->answers[j->index] = j->response;
            if (j->response.type == ATOM_OBJ) j->answers.objects = true;
            j->response = atom{};
        }
        j->answered = false;
        if (j->index + 1 >= static_cast<t_atom_long>(j->items.size())) {
            fold_finish(x, r);
            return;
        }
        const t_atom_long index = ++j->index;
        atom previous = j->response;  // reduce: the accumulated value, the job's no longer
        j->response = atom{};
        j->pending = true;
        element e, acc;
        e.prepare(j->items[index]);
        bool with_acc = false;
        if (x->reduce && index > 0) {
            acc.prepare(previous);
            with_acc = true;
        } else if (x->reduce && x->initial.type != ATOM_OBJ) {
            acc.a = x->initial;
            with_acc = true;
        }
        const bool going = ask_job(r, x, [&] {
            outlet_int(x->index_outlet, index);
            send_job_element(x->element_outlet, e.a);
            if (with_acc) send_job_element(x->accum_outlet, acc.a);
        });
        e.release();
        acc.release();
        release_atom(previous);
        if (!going) return;
    }
}

void fold_bang(t_fold *x) {
    run r(&x->jb);
    const char *what = x->reduce ? "array.reduce" : "array.map";
    const bool map = !x->reduce;
    if (!begin_job(x, what) ||
        !make_room(x, what, [map](fold_job *j) { j->answers.resize(map ? j->items.size() : 0); }))
        return;
    fold_steps(x, r);
}

// Input at the right inlet is the answer for the element asked about.
void fold_answer(object *box, long ac, atom *av, long kind) {
    auto *x = reinterpret_cast<t_fold *>(box);
    run r(&x->jb, false);
    fold_job *j = x->job;
    if (!j || !j->pending) return;
    j->response = convert_answer(ac, av, kind);
    if (j->response.type == 0) atom_setlong(&j->response, 0);
    j->pending = false;
    j->answered = true;
    if (during_send(&x->jb)) return;
    r.hold();
    fold_steps(x, r);
}

void fold_assist(t_fold *x, void *, long io, long i, char *s) {
    if (io == assist_inlet) {
        write_name(s, i == 0 ? "array in" : x->reduce ? "reduce response" : "map response");
        return;
    }
    static const char *const map_out[] = {"mapped array out", "element value", "element index"};
    static const char *const reduce_out[] = {"reduced value out", "accumulated value", "element value",
                                             "element index"};
    write_name(s, x->reduce ? reduce_out[std::clamp<long>(i, 0, 3)] : map_out[std::clamp<long>(i, 0, 2)]);
}

}  // namespace

namespace qor::objects::values {

void register_array_sort() {
    qorclass *c = declare({"array.sort", as_method(sort_new), as_method(free_job_box<t_sort>), sizeof(t_sort), args::atoms, 1, 1,
                           as_method(sort_bang)});
    if (c) {
        class_addmethod(c, as_method(sort_in1), "in1", ARG_DEFLONG, 0);
        class_addmethod(c, as_method(cancel<t_sort>), "cancel", 0);
    }
    add_attribute(c, "simple", "long", offsetof(t_sort, simple), "enumindex", "Simple sorting mode", "0");
    if (c) {
        class_attr_addattr_parse(c, "simple", "enumvals", gensym("atom"), 0, "Off Ascending Descending");
        if (auto *attr = static_cast<object *>(class_attr_get(c, gensym("simple"))))
            attr_addfilter_clip(attr, 0, 2, 1, 1);
    }
    finish(g_sort, c, as_method(sort_assist));
}

void register_array_filter_some() {
    qorclass *f = declare({"array.filter", as_method(filter_new), as_method(free_job_box<t_test>), sizeof(t_test), args::none, 1,
                           1, as_method(test_bang)});
    qorclass *s = declare({"array.some", as_method(some_new), as_method(free_job_box<t_test>), sizeof(t_test), args::atoms, 1, 0,
                           as_method(test_bang)});
    for (qorclass *c : {f, s}) {
        if (!c) continue;
        class_addmethod(c, as_method((answer_01<t_test, test_steps>)), "in1", ARG_DEFLONG, 0);
        class_addmethod(c, as_method(cancel<t_test>), "cancel", 0);
    }
    finish(g_filter, f, as_method(test_assist));
    finish(g_some, s, as_method(test_assist), as_method(some_helpname), {"array.every"});
}

void register_array_map_reduce() {
    for (bool reduce : {false, true}) {
        qorclass *c = declare({reduce ? "array.reduce" : "array.map", as_method(fold_new), as_method(fold_free),
                               sizeof(t_fold), args::atoms, 1, reduce ? 0 : 1, as_method(fold_bang)});
        if (!c) continue;
        class_addmethod(c, as_method(cancel<t_fold>), "cancel", 0);
        if (reduce) {
            class_addattr(c, attr_offset_new("initial", gensym("atom"), 0, nullptr, as_method(fold_set_initial),
                                             offsetof(t_fold, initial)));
            class_attr_addattr_format(c, "initial", "label", gensym("symbol"), 0, "s",
                                      gensym("Initial Accumulator Value"));
            class_attr_addattr_parse(c, "initial", "default", gensym("atom"), 0, "0");
        }
        finish(reduce ? g_reduce : g_map, c, as_method(fold_assist));
    }
}

}  // namespace qor::objects::values
