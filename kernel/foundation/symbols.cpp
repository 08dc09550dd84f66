// The symbol table: every text interned once, looked up without a lock.
//
// Pre-made records live in a fixed open-addressing table built once at start-up.
// Records made at run time are carved from blocks and linked at the head of one
// of 32,749 hash chains; a record is complete and fenced before it is linked, so
// readers walk the chains without locking. Only creation takes the mutex.
#include "kernel/foundation/symbols.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/mman.h>

#include "kernel/foundation/memory.h"
#include "kernel/foundation/premade_symbols.h"
#include "kernel/model/obex.h"
#include "kernel/model/unique_pool.h"
#include "qor/qor_core.h"
#include "qor/qor_memory.h"
#include "qor/qor_symbols.h"

namespace {

constexpr size_t kStaticSlots = 1973;
constexpr size_t kChainHeads = 32768;
constexpr size_t kChainsUsed = 32749;
constexpr size_t kRecordsPerBlock = 160;
constexpr size_t kMaxText = qor::kernel::symbol_text_max;
constexpr size_t kTextPoolSize = kMaxText + 1;

struct runtime_symbol {
    symbol sym;                         // name, binding: what every caller sees
    std::atomic<runtime_symbol *> next; // the hash chain, newest first
};
static_assert(sizeof(runtime_symbol) == 24);
static_assert(kRecordsPerBlock * sizeof(runtime_symbol) == 3840);

struct symbol_table {
    symbol **static_slots = nullptr;
    size_t static_longest = 0;          // the length of the longest pre-made text
    std::atomic<runtime_symbol *> *chains = nullptr;
    runtime_symbol *block = nullptr;  // current record block
    size_t block_used = kRecordsPerBlock;
    char *pool = nullptr;             // current text pool
    size_t pool_used = kTextPoolSize;
    std::mutex mutex;
};

symbol_table g_table;

// The chain heads, zero (empty) from the program's start: no start-up pass
// writes all 32,768 of them.
alignas(4096) std::atomic<runtime_symbol *> g_chain_heads[kChainHeads];

// The table's own hash of a text, over the whole text, and its length, in
// one pass. (rawhash, the exported hash, reads the text twice and at most 16
// of its bytes.) Which chain or slot a record sits in is the table's affair:
// nothing outside it sees the hash.
struct text_hash {
    uint64_t h;
    size_t length;
};

text_hash hash_text(const char *text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    uint64_t h = 14695981039346656037ull;
    for (; *p; ++p) h = (h ^ *p) * 1099511628211ull;
    return {h ^ (h >> 29), static_cast<size_t>(p - reinterpret_cast<const unsigned char *>(text))};
}

symbol *find_static(const char *s, const text_hash &th) {
    symbol **slots = g_table.static_slots;
    if (!slots || th.length > g_table.static_longest) return nullptr;
    const uint64_t h = th.h;
    for (size_t i = h % kStaticSlots; slots[i]; i = (i + 1) % kStaticSlots)
        if (std::strcmp(slots[i]->name, s) == 0) return slots[i];
    return nullptr;
}

symbol *find_chain(const char *s, uint64_t h) {
    if (!g_table.chains) return nullptr;
    for (runtime_symbol *r = g_table.chains[h % kChainsUsed].load(std::memory_order_acquire); r;
         r = r->next.load(std::memory_order_acquire))
        if (std::strcmp(r->sym.name, s) == 0) return &r->sym;
    return nullptr;
}

// Makes the chain heads, the first record block and the first text pool.
void make_table_storage() {
    if (!g_table.pool) {
        g_table.pool = static_cast<char *>(sysmem_newptrclear(kTextPoolSize));
        if (g_table.pool)
            g_table.pool_used = 0;
        else
            cpost("no space for symtab");
    }
    if (!g_table.block) {
        g_table.block = reinterpret_cast<runtime_symbol *>(sysmem_newptrclear(3840));
        if (g_table.block)
            g_table.block_used = 0;
        else
            cpost("no space for symtab 2");
    }
    if (!g_table.chains) {
#ifdef MADV_POPULATE_WRITE
        // The start-up's symbols land in every page of the heads: the pages
        // are made in one call instead of each being faulted in on its first
        // read and again on its first write. A system without the call
        // faults them in as they are used.
        madvise(static_cast<void *>(g_chain_heads), sizeof g_chain_heads, MADV_POPULATE_WRITE);
#endif
        g_table.chains = g_chain_heads;
    }
}

// Creates a record for s, of length `length`; the table mutex is held.
symbol *create_symbol(const char *s, uint64_t h, size_t length) {
    if (!g_table.chains) make_table_storage();
    if (!g_table.chains) return nullptr;
    if (g_table.block_used == kRecordsPerBlock) {
        auto *fresh = reinterpret_cast<runtime_symbol *>(sysmem_newptrclear(3840));
        if (!fresh) {
            cpost("no space for new symbol");
            return nullptr;
        }
        g_table.block = fresh;
        g_table.block_used = 0;
    }
    size_t n = length + 1;
    if (n > kTextPoolSize - g_table.pool_used || !g_table.pool) {
        char *fresh = static_cast<char *>(sysmem_newptrclear(kTextPoolSize));
        if (!fresh) {
            cpost("no space for new string");
            return nullptr;
        }
        g_table.pool = fresh;
        g_table.pool_used = 0;
    }
    char *text = g_table.pool + g_table.pool_used;
    if (n < kTextPoolSize) {
        std::memcpy(text, s, n);
        g_table.pool_used += n;
    } else {
        std::memcpy(text, s, kMaxText);
        text[kMaxText] = 0;
        g_table.pool_used = kTextPoolSize;
    }
    runtime_symbol *r = g_table.block + g_table.block_used;
    r->sym.name = text;
    r->sym.binding = nullptr;
    std::atomic<runtime_symbol *> &head = g_table.chains[h % kChainsUsed];
    qor::kernel::sysatomic_memorybarrier();
    r->next.store(head.load(std::memory_order_relaxed), std::memory_order_relaxed);
    head.store(r, std::memory_order_release);
    ++g_table.block_used;
    return &r->sym;
}

}  // namespace

namespace qor::kernel {

context_serial &serial() {
    static context_serial s;
    return s;
}

std::string unique_name() {
    static std::atomic<long> counter{0};
    const long r = rerand() % 1000;
    const long n = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    char buf[64];
    if (r < 0 || n < 0) {
        std::snprintf(buf, sizeof buf, "u%03ld%06ld", r, n);
        return buf;
    }
    // "u", three digits of the random number and at least six of the count,
    // as "u%03ld%06ld" writes them (every new companion and patcher takes
    // one).
    char *out = buf;
    *out++ = 'u';
    const auto digits = [&out](long v, int width) {
        char rev[24];
        int k = 0;
        do {
            rev[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (k < width) rev[k++] = '0';
        while (k) *out++ = rev[--k];
    };
    digits(r, 3);
    digits(n, 6);
    return std::string(buf, out);
}

}  // namespace qor::kernel

using namespace qor;

extern "C" {

uint64_t rawhash(const char *text) {
    const signed char *s = reinterpret_cast<const signed char *>(text);
    size_t len = std::strlen(text);
    if (len >= 17 && std::strncmp(text, "obj:", 4) == 0) s += len - 16;
    if (!*s) return 1;
    uint64_t c0 = static_cast<uint64_t>(static_cast<int64_t>(s[0]));
    uint64_t h = c0 * (c0 + 1);
    for (int i = 1; i < 16 && s[i]; ++i) {
        uint64_t c = static_cast<uint64_t>(static_cast<int64_t>(s[i]));
        h = (h + c) * c;
    }
    return h;
}

void mess_init(void) {
    make_table_storage();
    kernel::symbols_init();
    if (!g_table.static_slots) {
        auto **slots = reinterpret_cast<symbol **>(sysmem_newptrclear(kStaticSlots * sizeof(symbol *)));
        if (slots) {
            symbol *premade = kernel::premade_symbols();
            for (size_t k = 0; k < kernel::premade_symbol_count(); ++k) {
                const text_hash th = hash_text(premade[k].name);
                if (th.length > g_table.static_longest) g_table.static_longest = th.length;
                size_t i = th.h % kStaticSlots;
                while (slots[i]) i = (i + 1) % kStaticSlots;
                slots[i] = &premade[k];
            }
            g_table.static_slots = slots;
        }
    }
    common_symbols_gettable();
}

symbol *gensym(const char *text) {
    if (!text) text = "";
    kernel::context_serial &cs = kernel::serial();
    if (cs.inuse && text[0] == '-' && text[1] == '-' && text[2] == '-' && text[3] != '-') {
        std::snprintf(cs.text + 3, sizeof cs.text - 3, "%s", text + 3);
        text = cs.text;
    }
    const text_hash th = hash_text(text);
    if (symbol *s = find_static(text, th)) return s;
    if (symbol *s = find_chain(text, th.h)) return s;
    std::lock_guard<std::mutex> lock(g_table.mutex);
    if (symbol *s = find_chain(text, th.h)) return s;
    if (th.length > kMaxText) {
        // A text too long for a pool is stored cut; it is the same symbol as its
        // cut form, every time, rather than a new record per call.
        std::string cut(text, kMaxText);
        const text_hash tc = hash_text(cut.c_str());
        if (symbol *s = find_chain(cut.c_str(), tc.h)) return s;
        return create_symbol(cut.c_str(), tc.h, tc.length);
    }
    return create_symbol(text, th.h, th.length);
}

long symtab_total(void) {
    std::lock_guard<std::mutex> lock(g_table.mutex);
    object_post(nullptr, "%lld static symbols", static_cast<long long>(kStaticSlots));
    long total = static_cast<long>(kStaticSlots);
    if (g_table.chains)
        for (size_t i = 0; i < kChainHeads; ++i)
            for (runtime_symbol *r = g_table.chains[i].load(std::memory_order_acquire); r;
                 r = r->next.load(std::memory_order_acquire))
                ++total;
    return total;
}

symbol *symbol_unique(void) {
    // Released names are handed out again once more than 10,000 wait.
    if (symbol *reused = kernel::unique_pool_take_over(10000)) {
        if (kernel::kernel_debug()) object_post(nullptr, "symbol_unique: reusing %s", reused->name);
        return reused;
    }
    return gensym(kernel::unique_name().c_str());
}

long symbol_is_unique(symbol *s) {
    if (!s || !s->name || s->name[0] != 'u') return 0;
    int digits = 0;
    for (const char *p = s->name + 1; *p; ++p, ++digits)
        if (*p < '0' || *p > '9') return 0;
    return digits == 9;
}

void utils_setcontext(void *, long n) {
    if (n < 0) n = -n;  // only the digits count
    char *t = kernel::serial().text;
    t[0] = static_cast<char>('0' + (n / 100) % 10);
    t[1] = static_cast<char>('0' + (n / 10) % 10);
    t[2] = static_cast<char>('0' + n % 10);
}

short utils_usecontext(short flag) {
    short old = static_cast<short>(kernel::serial().inuse);
    kernel::serial().inuse = flag ? 1 : 0;
    return old;
}

long utils_getcontextnumber(void) {
    const char *t = kernel::serial().text;
    return (t[0] - '0') * 100 + (t[1] - '0') * 10 + (t[2] - '0');
}

long utils_contextinuse(void) { return kernel::serial().inuse; }

}  // extern "C"
