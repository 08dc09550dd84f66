// The file format table (suffixes to four-character types, with a
// description and a file kind), the sniffers that recognise a type from a
// file's first bytes, and the suffix rules that locating, opening and saving
// use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "files/kinds/filetypes_internal.h"
#include "files/paths/path_table.h"
#include "qor/qor_atoms.h"
#include "qor/qor_core.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_memory.h"
#include "qor/qor_path.h"
#include "qor/qor_symbols.h"

using qor::files::fourcc;

namespace {

// One recogniser: a test function, the number of leading bytes it wants to see, and the pattern
// handed to it. The pattern is null for tests that judge the bytes by rule, such as text_test.
struct sniffer {
    t_fourcc type;
    long length;
    t_fileformat_sniffertest test;
    const short *pattern;
};

// All fields are guarded by lock, which is not recursive: a function that holds it must not call a
// helper that takes it, such as first_entry, suffixes_of or table_exists. Both containers hold the
// same pointers, so an entry must enter and leave them together.
struct format_table {
    std::mutex lock;
    bool exists = false;
    std::vector<t_fileformat *> entries;                          // registration order; owned
    std::unordered_map<t_fourcc, std::vector<t_fileformat *>> by_type;  // refers to the entries
    // Shutdown keeps these. After a new fileformat_init the types are still present, so
    // fileformat_installsniffer leaves the existing sniffers and their order as they are.
    std::vector<sniffer> sniffers;                                 // never freed
};

format_table &table() {
    // Allocated once and never deleted, so no destructor runs at process exit while another static
    // object or thread may still use the table. The language makes this first initialisation
    // thread-safe.
    static format_table *t = new format_table;  // outlives every caller
    return *t;
}

// Suffixes whose folders are packages (bundles shown as one file).
constexpr const char *kPackageSuffixes[] = {".qbo", ".app", ".component"};

// Copies text into a buffer of size bytes, cutting it when needed.
void copy_cut(char *dst, const std::string &text, std::size_t size) {
    // size must be at least 1: with 0, size - 1 would wrap to a huge value. One byte is reserved
    // for the closing zero.
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = 0;
}

// The first entry for a suffix (case ignored), or null.
t_fileformat *first_entry(const std::string &suffix) {
    if (suffix.empty()) return nullptr;
    format_table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    // Registration order decides between entries that share a suffix: ".pat" yields its "qorb"
    // entry, because that row is added before the "TEXT" one. The returned pointer is used after
    // the lock is released and stays valid until fileformat_shutdown deletes the entries.
    for (t_fileformat *f : t.entries)
        if (strcasecmp(f->suffix->name, suffix.c_str()) == 0) return f;
    return nullptr;
}

// The suffixes of a type in table order.
std::vector<symbol *> suffixes_of(t_fourcc type) {
    // Returns a copy, so callers can walk the suffixes without holding the lock. An unknown type
    // gives an empty vector.
    format_table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    std::vector<symbol *> out;
    auto it = t.by_type.find(type);
    if (it != t.by_type.end())
        for (t_fileformat *f : it->second) out.push_back(f->suffix);
    return out;
}

bool table_exists() {
    format_table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.exists;
}

// --- Sniffing ------------------------------------------------------------------

// Text as this program has always read it: printable characters of the
// "C" locale (the ASCII graphic characters and the blank) and the controls
// 9 to 13. Deliberately independent of the process locale, so that a file
// is the same type whatever locale the program runs in.
bool is_text_byte(unsigned char c) { return (c >= 0x20 && c <= 0x7e) || (c >= 9 && c <= 13); }

// One byte outside the text set rejects the data, including bytes above 0x7e, so UTF-8 accents
// within the tested range fail. An empty range counts as text.
long text_test(void *, const unsigned char *data, long start, long count, t_atom_long, const short *) {
    for (long i = start; i < count; ++i)
        if (!is_text_byte(data[i])) return 0;
    return 1;
}

// Needs at least two bytes: a 2 or a 3 followed by a 0. Neither 0, 2 nor 3 is a text byte, so such
// data can never also pass text_test.
long legacy_patcher_test(void *, const unsigned char *data, long start, long count, t_atom_long, const short *) {
    return count - start >= 2 && (data[start] == 2 || data[start] == 3) && data[start + 1] == 0;
}

// Compares byte for byte, with -1 in the pattern standing for any byte. Patterns are shorts so
// that -1 stays distinct from the byte value 255. No data or no pattern means no match.
long pattern_test(void *, const unsigned char *data, long start, long count, t_atom_long, const short *pattern) {
    if (count - start <= 0 || !pattern) return 0;
    for (long i = start; i < count; ++i)
        if (pattern[i] != -1 && pattern[i] != data[i]) return 0;
    return 1;
}

constexpr short kCollective[] = {'q', 'b', '@', 'c'};
// The four -1 entries skip the chunk size at offsets 4 to 7, which differs from file to file. The
// pattern stops after "AIF", so the form types "AIFF" and "AIFC" both match.
constexpr short kAiff[] = {'F', 'O', 'R', 'M', -1, -1, -1, -1, 'A', 'I', 'F'};
constexpr short kSnd[] = {'.', 's', 'n', 'd'};
constexpr short kWave[] = {'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'A', 'V', 'E'};
constexpr short kMidi[] = {'M', 'T', 'h', 'd'};
constexpr short kGif[] = {'G', 'I', 'F'};
// Offsets 3 to 5 are skipped and "JFIF" must stand at offset 6, so a JPEG that carries another tag
// there is not recognised.
constexpr short kJpeg[] = {0xff, 0xd8, 0xff, -1, -1, -1, 'J', 'F', 'I', 'F'};
// The first four bytes are skipped as the atom's size; the atom's name follows at offset 4.
constexpr short kMoov[] = {-1, -1, -1, -1, 'm', 'o', 'o', 'v'};

// One sniff run over a file (read once, at its first need) or over data.
struct sniff_context {
    // For data in memory the caller fills buffer and count and sets opened, so this empty path is
    // never used.
    std::string native;  // empty for data in memory
    bool opened = false;
    bool failed = false;
    unsigned char buffer[FILEFORMAT_SNIFF_BYTES] = {};
    long count = 0;
    std::int64_t filesize = 0;

    // Reads the file at most once per context. Success and failure are both remembered, so trying
    // many types costs one open, and a file that failed is not tried again.
    bool ensure_read() {
        if (opened) return true;
        if (failed) return false;
        // The -1 that reports failure is turned back into 0, so that count never goes negative.
        count = qor::files::read_leading_bytes(native.c_str(), buffer, FILEFORMAT_SNIFF_BYTES, &filesize);
        if (count < 0) {
            failed = true;
            count = 0;
            return false;
        }
        opened = true;
        return true;
    }
};

// Walks the sniffers for one wanted type (0: any). 1 with the type, 0 when
// none matched, -1 when the file cannot be read.
int sniff_walk(sniff_context &ctx, t_fourcc wanted, t_fourcc *found) {
    // The list is copied under the lock and the tests run without it. A test function supplied by
    // a caller may therefore use this table itself without a deadlock.
    std::vector<sniffer> sniffers;
    {
        format_table &t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        sniffers = t.sniffers;
    }
    for (const sniffer &s : sniffers) {
        // The type is compared before the file is read, so a wanted type that has no sniffer gives
        // 0 without opening the file.
        if (wanted && s.type != wanted) continue;
        if (!ctx.ensure_read()) return -1;
        // A test sees no more than its own declared length, whatever was read: with a length of
        // 16, a 5000-byte file is judged as text by its first 16 bytes.
        long available = std::min(ctx.count, s.length);
        if (s.test(nullptr, ctx.buffer, 0, available, ctx.filesize, s.pattern)) {
            *found = s.type;
            return 1;
        }
    }
    return 0;
}

// With a list of types the caller's order decides which match wins; without one, the order in
// which sniffers were installed does. An unreadable file and no match both return 0 and leave
// *type untouched.
long sniff_run(sniff_context &ctx, t_fourcc *type, const t_fourcc *types, long count) {
    t_fourcc found = 0;
    int result = 0;
    if (count <= 0 || !types) {
        result = sniff_walk(ctx, 0, &found);
    } else {
        // The loop goes on only while the result is 0. A match (1) ends it, and so does an
        // unreadable file (-1), which no other type could change.
        for (long i = 0; i < count && result == 0; ++i) result = sniff_walk(ctx, types[i], &found);
    }
    if (result != 1) return 0;
    if (type) *type = found;
    return 1;
}

// The name's suffix with the double ".xml" rule applied and lower-cased.
std::string lookup_suffix(const char *filename, bool *doubled = nullptr) {
    char suffix[FILEFORMAT_SUFFIX_CHARS];
    fileformat_suffix(filename, suffix);
    // The call rewrites suffix in place when it returns true: "song.qorpat.xml" first gives ".xml"
    // and then ".qorpat.xml".
    bool twice = suffix[0] && fileformat_isxml_doublesuffix(filename, suffix);
    if (doubled) *doubled = twice;
    return qor::files::lower_ascii(suffix);
}

// False for a null or empty list. Suffixes are fetched type by type, so the lock is taken and
// released once per type and must not be held by the caller.
bool among_suffixes_of(const std::string &suffix, const t_fourcc *types, long count) {
    for (long i = 0; types && i < count; ++i)
        for (symbol *s : suffixes_of(types[i]))
            if (strcasecmp(s->name, suffix.c_str()) == 0) return true;
    return false;
}

// What the desktop tells of the item at a native path named name: whether it
// is a package (a folder with a package suffix) and its type (the package's,
// else the type stored with the item, 0 when none). False when the item
// cannot be read.
bool desktop_item(const char *native, const char *name, bool &package, t_fourcc &type) {
    package = false;
    type = 0;
    struct stat st {};
    // stat follows symbolic links, so a link to a package folder is treated like the folder
    // itself.
    if (::stat(native, &st) != 0) return false;
    // Only a folder can be a package: a plain file named "x.app" gets 0 here and falls through to
    // its stored type.
    type = S_ISDIR(st.st_mode) ? qor::files::package_type_by_name(name) : 0;
    package = type != 0;
    t_fourcc creator = 0;
    if (!package && !qor::files::stored_type_and_creator(native, &type, &creator)) type = 0;
    return true;
}

}  // namespace

namespace qor::files {

std::string fourcc_text(t_fourcc type) {
    char text[5];
    fileformat_typetostring(type, text);
    // The length is given explicitly, so a zero byte within the code does not shorten the text.
    return std::string(text, 4);
}

// Null gives an empty string. The conversion is done by hand so that the process locale has no
// influence.
std::string lower_ascii(const char *text) {
    std::string out = text ? text : "";
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

long read_leading_bytes(const char *native, unsigned char *buffer, long size, std::int64_t *filesize) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the check for a regular
    // file then rejects it. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    int fd = ::open(native, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    // Checks the opened descriptor rather than the path, so the type and size belong to the very
    // file that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (filesize) *filesize = st.st_size;
    long total = 0;
    // read may deliver less than asked, so the loop continues until the buffer is full or the file
    // ends. An interrupted call is repeated; another error ends the loop and the bytes read so far
    // are returned.
    while (total < size) {
        ssize_t n = ::read(fd, buffer + total, static_cast<std::size_t>(size - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    ::close(fd);
    return total;
}

t_fourcc package_type_by_name(const char *name) {
    char suffix[FILEFORMAT_SUFFIX_CHARS];
    fileformat_suffix(name, suffix);
    std::string lower = lower_ascii(suffix);
    for (const char *package : kPackageSuffixes)
        if (lower == package) {
            // With the built-in rows ".app" finds "APPL" in the table. ".component" has no row
            // there, so unless one was added the type comes from path_package_type.
            if (t_fourcc type = fileformat_suffixtotype(gensym(package))) return type;
            return path_package_type(name);
        }
    return 0;
}

}  // namespace qor::files

extern "C" {

// --- Building the table ----------------------------------------------------------

void fileformat_add(symbol *suffix, symbol *type, t_atom_long flags, symbol *description, symbol *kind) {
    // Registers a suffix for a type, or updates the description when the pair is already known. A
    // null suffix or type is ignored; a null description is stored as the empty symbol, so readers
    // need no null check.
    if (!suffix || !type) return;
    symbol *empty = gensym("");
    auto *entry = new (std::nothrow) t_fileformat;
    if (!entry) {
        object_error(nullptr, "fileformat_add: out of memory");
        return;
    }
    entry->suffix = suffix;
    fileformat_symtofiletype(type, &entry->type);
    entry->flags = flags;
    entry->description = description ? description : empty;
    entry->ambiguous = 0;
    {
        format_table &t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        t_fileformat *same = nullptr;
        // Type and suffix (case ignored) together identify an entry. A repeated pair keeps the
        // first entry's place, flags and address, so pointers handed out earlier stay valid.
        for (t_fileformat *f : t.entries)
            if (f->type == entry->type && strcasecmp(f->suffix->name, suffix->name) == 0) same = f;
        if (same) {
            same->description = entry->description;
            delete entry;
        } else {
            t.entries.push_back(entry);
            t.by_type[entry->type].push_back(entry);
        }
        std::vector<t_fileformat *> sharing;
        for (t_fileformat *f : t.entries)
            if (strcasecmp(f->suffix->name, suffix->name) == 0) sharing.push_back(f);
        // Every entry of a shared suffix is marked, the earlier ones too. Adding ".pat" as "TEXT"
        // after ".pat" as "qorb" sets the mark on both, which lets fileformat_filetype_foldertest
        // look into the file.
        if (sharing.size() > 1)
            for (t_fileformat *f : sharing) f->ambiguous = 1;
    }
    // Called after the lock is released, and also when the pair was already present, so a repeated
    // registration can still add a further kind.
    if (kind && kind != empty) filekind_add(kind, suffix, type);
}

void fileformat_addmulti(symbol *suffix, symbol *type, t_atom_long flags, symbol *description, long nkinds,
                         symbol **kinds) {
    // The first kind travels with the entry itself; the loop below links the remaining ones to the
    // same suffix and type.
    fileformat_add(suffix, type, flags, description, nkinds > 0 && kinds ? kinds[0] : gensym(""));
    for (long i = 1; kinds && i < nkinds; ++i)
        if (kinds[i]) filekind_add(kinds[i], suffix, type);
}

// Returns -1 for a refused sniffer and 0 otherwise, also when the type already has one and the new
// one is dropped. The pattern is stored by pointer, not copied, so it must live as long as the
// process.
long fileformat_installsniffer(t_fourcc type, t_fileformat_sniffertest test, long length, const short *pattern) {
    if (!test || length < 0 || length > FILEFORMAT_SNIFF_BYTES || (length > 0 && !pattern && test == pattern_test)) {
        object_error(nullptr, "fileformat_installsniffer: refusing a sniffer of %ld bytes (at most %d)", length,
                     FILEFORMAT_SNIFF_BYTES);
        return -1;
    }
    format_table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    for (const sniffer &s : t.sniffers)
        if (s.type == type) return 0;
    t.sniffers.push_back({type, length, test, pattern});
    return 0;
}

// The first atom names the type, each later one describes one byte. All entries are checked before
// anything is allocated, so a bad argument leaves the table unchanged.
long fileformat_definesniffer(void *, symbol *, long argc, atom *argv) {
    if (argc < 1 || !argv || atom_gettype(&argv[0]) != ATOM_SYM) return 0;
    long length = argc - 1;
    if (length > FILEFORMAT_SNIFF_BYTES) {
        object_error(nullptr, "definesniffer: a pattern holds at most %d bytes, not %ld", FILEFORMAT_SNIFF_BYTES,
                     length);
        return 0;
    }
    std::vector<short> entries;
    for (long i = 1; i < argc; ++i) {
        const atom &a = argv[i];
        // Atoms that are neither integers nor symbols keep this value and so match any byte.
        short value = -1;
        if (atom_gettype(&a) == ATOM_LONG) {
            t_atom_long byte = atom_getlong(&a);
            if (byte < -1 || byte > 255) {
                object_error(nullptr, "definesniffer: %lld is no byte value", static_cast<long long>(byte));
                return 0;
            }
            value = static_cast<short>(byte);
        } else if (atom_gettype(&a) == ATOM_SYM) {
            const char *text = atom_getsym(&a)->name;
            // "*" matches any byte; other symbols stand for their first character, so "R" becomes
            // 82. Going through unsigned char keeps characters above 127 positive, as pattern_test
            // compares them with unsigned data.
            value = std::strcmp(text, "*") == 0 ? -1 : static_cast<short>(static_cast<unsigned char>(text[0]));
        }
        entries.push_back(value);
    }
    t_fourcc type = 0;
    fileformat_symtofiletype(atom_getsym(&argv[0]), &type);
    {
        // A second sniffer for a type is dropped: keep no pattern for it.
        format_table &t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        for (const sniffer &s : t.sniffers)
            if (s.type == type) return 0;
    }
    // Sniffers live for the rest of the process, and so do their patterns.
    short *pattern = nullptr;
    if (length) {
        pattern = new (std::nothrow) short[static_cast<std::size_t>(length)];
        if (!pattern) return 0;
        std::copy(entries.begin(), entries.end(), pattern);
    }
    fileformat_installsniffer(type, pattern_test, length, pattern);
    return 0;
}

// Expects suffix, type, then optionally flags, a description and up to 16 kinds. The first symbol
// after the flags is always taken as the description, so kinds can only be given after one.
long fileformat_message(void *, symbol *, long argc, atom *argv) {
    if (argc < 2 || !argv || atom_gettype(&argv[0]) != ATOM_SYM || atom_gettype(&argv[1]) != ATOM_SYM) return 0;
    long i = 2;
    t_atom_long flags = 0;
    if (i < argc && (atom_gettype(&argv[i]) == ATOM_LONG || atom_gettype(&argv[i]) == ATOM_FLOAT))
        flags = atom_getlong(&argv[i++]);
    symbol *description = gensym("");
    if (i < argc && atom_gettype(&argv[i]) == ATOM_SYM) description = atom_getsym(&argv[i++]);
    symbol *kinds[16];
    long nkinds = 0;
    // Atoms that are not symbols are skipped without using up one of the 16 places.
    for (; i < argc && nkinds < 16; ++i)
        if (atom_gettype(&argv[i]) == ATOM_SYM) kinds[nkinds++] = atom_getsym(&argv[i]);
    fileformat_addmulti(atom_getsym(&argv[0]), atom_getsym(&argv[1]), flags, description, nkinds, kinds);
    return 0;
}

void fileformat_init(void) {
    if (table_exists()) return;
    {
        format_table &t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        // The lock is released again before the rows are added, because fileformat_add takes it
        // itself.
        t.exists = true;
    }
    struct row {
        const char *suffix, *type;
        long flags;
        const char *description, *kind;
    };
    // Row order matters in both directions. The first row of a suffix gives its default type, and
    // the first row of a type gives its default suffix: "TEXT" maps to ".txt" and "JSON" to
    // ".qorpat".
    static const row rows[] = {
        {".txt", "TEXT", 0, "Text file", "textfile"},
        {".qbo", "iLaX", 0, "External object", "object"},
        {".qbe", "iLaF", 0, "Windows 32-bit external object", "object"},
        {".qbe64", "qb64", 0, "Windows 64-bit external object", "object"},
        {".app", "APPL", 0, "Application", "application"},
        {".qbl_i386", "ELFI", 0, "Linux external object (i386)", "object"},
        {".qbl_x86_64", "ELFX", 0, "Linux external object (x86_64)", "object"},
        {".qbl_aarch64", "ELFA", 0, "Linux external object (aarch64)", "object"},
        {".pat", "qorb", 0, nullptr, "patcher"},
        {".qbb", "qorb", 0, nullptr, "patcher"},
        {".pat", "TEXT", 0, nullptr, "patcher"},
        {".qbf", "qb@c", 0, "Collective", "collective"},
        {".help", "qorb", 1, nullptr, "helpfile"},
        {".help", "TEXT", 1, nullptr, "helpfile"},
        {".qorpat", "JSON", 0, "Qor 5 patcher", "patcher"},
        {".qorhelp", "JSON", 1, "Qor 5 help file", "helpfile"},
        {".strings", "TEXT", 0, nullptr, "stringsfile"},
        {".tzdv", "tzdv", 0, "Qor for Tarv device", "qorfortarv"},
        {".qorsnap", "qb@s", 0, "Qor Snapshot", "qorsnapshot"},
    };
    for (const row &r : rows)
        fileformat_add(gensym(r.suffix), gensym(r.type), r.flags, r.description ? gensym(r.description) : nullptr,
                       gensym(r.kind));
    // The text test comes first, so in a sniff for any type, data whose first 16 bytes are all
    // text is "TEXT" before another pattern is tried.
    fileformat_installsniffer(fourcc("TEXT"), text_test, 16, nullptr);
    fileformat_installsniffer(fourcc("qorb"), legacy_patcher_test, 16, nullptr);
    // For the pattern sniffers the length must not exceed the number of entries in the array,
    // since pattern_test indexes the pattern up to it.
    fileformat_installsniffer(fourcc("qb@c"), pattern_test, 4, kCollective);
    fileformat_installsniffer(fourcc("AIFF"), pattern_test, 11, kAiff);
    fileformat_installsniffer(fourcc("NxTS"), pattern_test, 4, kSnd);
    fileformat_installsniffer(fourcc("WAVE"), pattern_test, 12, kWave);
    fileformat_installsniffer(fourcc("Midi"), pattern_test, 4, kMidi);
    fileformat_installsniffer(fourcc("GIFf"), pattern_test, 3, kGif);
    fileformat_installsniffer(fourcc("JPEG"), pattern_test, 10, kJpeg);
    fileformat_installsniffer(fourcc("MooV"), pattern_test, 8, kMoov);
}

// Deletes the entries, so t_fileformat pointers obtained from earlier lookups must no longer be
// used. Clearing exists lets fileformat_init fill the table again.
void fileformat_shutdown(void) {
    format_table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    for (t_fileformat *f : t.entries) delete f;
    t.entries.clear();
    t.by_type.clear();
    t.exists = false;
}

void fileformat_printentry(t_fileformat *format) {
    if (!format) return;
    post("%s -> %s, flags %ld, ambiguous %d", format->suffix->name, qor::files::fourcc_text(format->type).c_str(),
         static_cast<long>(format->flags), format->ambiguous);
}

void fileformat_printlist(void) {
    std::vector<t_fileformat *> entries;
    {
        format_table &t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        // Only the pointers are copied, so that posting happens without the lock.
        entries = t.entries;
    }
    for (t_fileformat *f : entries) fileformat_printentry(f);
}

// --- Lookups by name and suffix ------------------------------------------------------

void fileformat_divide(const char *filename, char *suffix, char *base) {
    // The name is copied first, so base may be the same buffer as filename. base must have room
    // for the whole name, suffix for FILEFORMAT_SUFFIX_CHARS.
    std::string name = filename ? filename : "";
    if (suffix) suffix[0] = 0;
    std::size_t dot = name.rfind('.');
    // A leading dot does not start a suffix: ".profile" is all base. "a.tar.gz" splits into
    // "a.tar" and ".gz".
    if (dot != std::string::npos && dot > 0) {
        if (suffix) copy_cut(suffix, name.substr(dot), FILEFORMAT_SUFFIX_CHARS);
        name.resize(dot);
    }
    if (base) std::memcpy(base, name.c_str(), name.size() + 1);
}

t_fileformat *fileformat_typelist_findtype(const char *filename, symbol **suffix) {
    char text[FILEFORMAT_SUFFIX_CHARS];
    fileformat_suffix(filename, text);
    std::string lower = qor::files::lower_ascii(text);
    // Set even when no entry is found: the lower-cased suffix, or the empty symbol for a name
    // without one.
    if (suffix) *suffix = gensym(lower.c_str());
    if (lower.empty() || !table_exists()) return nullptr;
    return first_entry(lower);
}

long fileformat_type(const char *filename, t_fourcc *type) {
    t_fileformat *f = fileformat_typelist_findtype(filename, nullptr);
    if (!f) return 0;
    if (type) *type = f->type;
    return 1;
}

t_fourcc fileformat_suffixtotype(symbol *suffix) {
    t_fileformat *f = suffix ? first_entry(suffix->name) : nullptr;
    return f ? f->type : 0;
}

// Null means an unknown suffix; a known one without a description gives the empty symbol.
symbol *fileformat_suffixtodesc(symbol *suffix) {
    t_fileformat *f = suffix ? first_entry(suffix->name) : nullptr;
    return f ? f->description : nullptr;
}

// An unknown suffix gives 0, just like one whose entry is flagged to keep its suffix.
long fileformat_subok(symbol *suffix) {
    t_fileformat *f = suffix ? first_entry(suffix->name) : nullptr;
    return f && !(f->flags & FILEFORMAT_FLAG_KEEPSUFFIX) ? 1 : 0;
}

long fileformat_typetosuffix_description(t_fourcc type, symbol **suffixes, symbol **descriptions, long *count) {
    format_table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    long n = 0;
    auto it = t.by_type.find(type);
    if (it != t.by_type.end())
        for (t_fileformat *f : it->second) {
            if (n >= 64) break;  // the callers' arrays hold 64 suffixes
            if (suffixes) suffixes[n] = f->suffix;
            if (descriptions) descriptions[n] = f->description;
            ++n;
        }
    if (count) *count = n;
    return n;
}

long fileformat_typetosuffix(t_fourcc type, symbol **suffixes, long *count) {
    return fileformat_typetosuffix_description(type, suffixes, nullptr, count);
}

// The result is never null: a type without suffixes gives the empty symbol.
void fileformat_typetofirstsuffix(t_fourcc type, symbol **suffix) {
    if (!suffix) return;
    std::vector<symbol *> all = suffixes_of(type);
    *suffix = all.empty() ? gensym("") : all.front();
}

long fileformat_suffixcouldmap(const char *filename, t_fourcc type) {
    char suffix[FILEFORMAT_SUFFIX_CHARS];
    fileformat_suffix(filename, suffix);
    // A name without a suffix rules nothing out, so it could map to whatever type is asked.
    // "notes.txt" could map to "TEXT" but not to "JSON".
    if (!suffix[0]) return 1;
    if (!table_exists()) return 0;
    return among_suffixes_of(qor::files::lower_ascii(suffix), &type, 1) ? 1 : 0;
}

long fileformat_isxml_doublesuffix(const char *filename, char *suffix) {
    if (!filename || !suffix || strcasecmp(suffix, ".xml") != 0) return 0;
    std::string name = filename;
    std::size_t last = name.rfind('.');
    // A dot at position 0 is refused here, which also keeps last - 1 below from wrapping around.
    if (last == std::string::npos || last == 0) return 0;
    std::size_t earlier = name.rfind('.', last - 1);
    if (earlier == std::string::npos) return 0;
    // In "song.qorpat.xml" the dots are at 4 and 11, so suffix becomes ".qorpat.xml". "data.xml"
    // has no earlier dot and keeps its ".xml".
    copy_cut(suffix, name.substr(earlier), FILEFORMAT_SUFFIX_CHARS);
    return 1;
}

// Gives the lower-cased suffix only if it belongs to one of the types, else an empty string.
// "a.TXT" with "TEXT" gives ".txt"; with "JSON" it gives nothing.
void fileformat_typesuffix(const char *filename, char *suffix, const t_fourcc *types, long count) {
    if (!suffix) return;
    suffix[0] = 0;
    char plain[FILEFORMAT_SUFFIX_CHARS];
    fileformat_suffix(filename, plain);
    if (!plain[0]) return;
    bool doubled = false;
    std::string wanted = lookup_suffix(filename, &doubled);
    if (among_suffixes_of(wanted, types, count)) {
        copy_cut(suffix, wanted, FILEFORMAT_SUFFIX_CHARS);
        return;
    }
    // A double suffix that belongs to none of the types still reports its outer ".xml".
    if (doubled) copy_cut(suffix, ".xml", FILEFORMAT_SUFFIX_CHARS);
}

void fileformat_stripsuffixnosub(char *filename, const t_fourcc *types, long count, long force) {
    if (!filename) return;
    char suffix[FILEFORMAT_SUFFIX_CHARS];
    fileformat_typesuffix(filename, suffix, types, count);
    if (!suffix[0]) return;
    if (!force) {
        t_fileformat *f = first_entry(suffix);
        if (f && (f->flags & FILEFORMAT_FLAG_KEEPSUFFIX)) return;
    }
    // Stops the plain ".xml" fallback from being cut when the listed types do not include it.
    // Without a type list it is cut: "a.b.xml" becomes "a.b".
    if (count > 0 && types && !among_suffixes_of(suffix, types, count)) return;
    std::size_t length = std::strlen(filename), cut = std::strlen(suffix);
    // Lower-casing keeps the byte count, so the suffix can be cut by length whatever its case in
    // the name.
    if (cut <= length) filename[length - cut] = 0;
}

void fileformat_stripsuffix(char *filename, const t_fourcc *types, long count) {
    fileformat_stripsuffixnosub(filename, types, count, 0);
}

long fileformat_filetypelist_containsfiletype(const char *filename, t_filetype *matched, t_filetypelist *list) {
    symbol *lower = nullptr;
    t_fileformat *f = fileformat_typelist_findtype(filename, &lower);
    if (list && list->count > 0) {
        for (long i = 0; i < list->count && i < FILETYPELIST_CAPACITY; ++i) {
            const t_filetype &e = list->types[i];
            // Suffix entries are compared as symbol pointers with the lower-cased suffix, so one
            // written with capitals does not match. The last condition keeps a name without a
            // suffix from matching an empty entry.
            bool match = (f && e.kind == FILETYPE_KIND_CODE && e.value.type == f->type) ||
                         (e.kind == FILETYPE_KIND_SUFFIX && e.value.suffix == lower && lower->name[0]);
            if (match) {
                if (matched) *matched = e;
                return 1;
            }
        }
        return 0;
    }
    // With no list, or an empty one, any name that has a suffix is accepted, and matched then
    // describes it by type if known, else by suffix.
    if (!lower || !lower->name[0]) return 0;
    if (matched) {
        if (f) {
            matched->kind = FILETYPE_KIND_CODE;
            matched->value.type = f->type;
        } else {
            matched->kind = FILETYPE_KIND_SUFFIX;
            matched->value.suffix = lower;
        }
    }
    return 1;
}

// For an item that is no package the result is 0, yet *type still receives its stored type, if it
// has one. The suffix buffer is written only for a package.
long fileformat_ispkg(const char *filename, t_path path, char *suffix, t_fourcc *type) {
    if (type) *type = 0;
    std::string native;
    if (!filename || !qor::files::item_native_path(path, filename, "fileformat_ispkg", native)) return 0;
    bool package = false;
    t_fourcc found = 0;
    if (!desktop_item(native.c_str(), filename, package, found)) return 0;
    if (type) *type = found;
    if (package && suffix) fileformat_suffix(filename, suffix);
    return package ? 1 : 0;
}

long fileformat_ispackage(const t_fsref *ref, symbol **extension, t_fourcc *type) {
    if (extension) *extension = nullptr;
    if (type) *type = 0;
    if (!ref || !ref->path[0]) return 0;
    const char *slash = std::strrchr(ref->path, '/');
    // A path that ends in a slash leaves nothing after it, so the whole path is then used as the
    // name.
    const char *name = slash && slash[1] ? slash + 1 : ref->path;
    bool package = false;
    t_fourcc found = 0;
    if (!desktop_item(ref->path, name, package, found)) return 0;
    if (type) *type = found;
    char suffix[FILEFORMAT_SUFFIX_CHARS];
    fileformat_suffix(name, suffix);
    // The extension is given without its dot, "app" for "Foo.app", and for items that are no
    // packages too. A suffix of just a dot leaves it null.
    if (extension && suffix[0] && suffix[1]) *extension = gensym(suffix + 1);
    return package ? 1 : 0;
}

long fileformat_filetype_foldertest(const char *filename, t_path path, t_fourcc *type, const t_fourcc *types,
                                    long count, long sniff, long foldertest) {
    if (!table_exists() || !filename) return 0;
    t_fourcc package_type = 0;
    char suffix[FILEFORMAT_SUFFIX_CHARS] = "";
    bool package = false;
    if (foldertest) {
        package = fileformat_ispkg(filename, path, suffix, &package_type) != 0;
        if (package) {
            // A package is a folder and has no leading bytes to read, so its type must come from
            // its suffix.
            sniff = 0;
        } else if (path_namesfolder(path, filename, 0)) {
            if (type) *type = fourcc("fold");
            return 1;
        }
    }
    if (!package) fileformat_suffix(filename, suffix);
    if (!suffix[0]) {
        if (!sniff) return 0;
        return fileformat_sniff(filename, path, type, types, count);
    }
    std::string lower = lookup_suffix(filename);
    t_fileformat *f = first_entry(lower);
    if (f) {
        // When sniffing succeeds it has already written *type; only otherwise is the first entry's
        // type used. A ".pat" file starting with the bytes 2 and 0 becomes "qorb", one starting
        // with plain text becomes "TEXT".
        if (!(sniff && f->ambiguous && fileformat_sniffambiguous(filename, path, f, type)))
            if (type) *type = f->type;
        return 1;
    }
    // An unknown suffix without sniffing still returns 1. The type is then what fileformat_ispkg
    // reported, which may be 0, so callers must check the type as well.
    if (!sniff) {
        if (type) *type = package_type;
        return 1;
    }
    return fileformat_sniff(filename, path, type, types, count);
}

long fileformat_filetype(const char *filename, t_path path, t_fourcc *type, const t_fourcc *types, long count,
                         long sniff) {
    return fileformat_filetype_foldertest(filename, path, type, types, count, sniff, 1);
}

// --- Sniffing --------------------------------------------------------------------

long fileformat_sniff(const char *filename, t_path path, t_fourcc *type, const t_fourcc *types, long count) {
    sniff_context ctx;
    if (!filename || !qor::files::item_native_path(path, filename, "fileformat_sniff", ctx.native)) return 0;
    return sniff_run(ctx, type, types, count);
}

long fileformat_sniffdata(const void *data, long length, t_fourcc *type, const t_fourcc *types, long count) {
    sniff_context ctx;
    // Null data and negative lengths count as empty, and longer data is cut to the buffer's size.
    long n = data ? std::clamp<long>(length, 0, FILEFORMAT_SNIFF_BYTES) : 0;
    if (n) std::memcpy(ctx.buffer, data, static_cast<std::size_t>(n));
    ctx.count = n;
    // Marks the buffer as filled, so ensure_read never opens a file. filesize stays 0 for data in
    // memory, and that is what the tests receive.
    ctx.opened = true;
    return sniff_run(ctx, type, types, count);
}

long fileformat_sniffambiguous(const char *filename, t_path path, t_fileformat *format, t_fourcc *type) {
    if (!format) return 0;
    std::vector<t_fourcc> candidates;
    {
        format_table &t = table();
        std::lock_guard<std::mutex> hold(t.lock);
        // Collects the types in registration order, which is then the order of trial. The lock is
        // released before sniffing because sniff_walk takes it again; candidates without a sniffer
        // are simply passed over.
        for (t_fileformat *f : t.entries)
            if (strcasecmp(f->suffix->name, format->suffix->name) == 0) candidates.push_back(f->type);
    }
    return fileformat_sniff(filename, path, type, candidates.data(), static_cast<long>(candidates.size()));
}

}  // extern "C"
