// The file object: a byte-level file handle that scripts and externals make
// by name and call with atom lists, each call setting a returned atom.
// Numbers are read and written whole, in the byte order of its "byteorder"
// attribute; lines end at CR, LF or CR LF whatever the "linebreak" says.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/kinds/obfile.h"
#include "files/paths/path_names.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_textfile.h"

// Gives scripts one open file per object and moves bytes, numbers and text between it and atoms.
// Opening turns the stored name, folder, type list and access into a handle, then writes back the
// name, folder and type it settled on, so the next open goes straight to that folder. The byte,
// character, number and line methods share one helper that reads whole items and one that writes a
// block; both do nothing while the file is closed. The two dialogs close the current file, fill in
// name, folder and type, and open the choice. Class setup runs once and must succeed before an
// object can be made.
struct _obfile {
    object ob;
    void *obex;
    symbol *filename;       // the empty symbol when none
    t_path path;            // the file's folder; 0 when not known
    t_filetypelist typelist;
    symbol *filetype;
    symbol *byteorder;      // "native", "big" or "little"
    symbol *linebreak;      // "native", "dos", "mac" or "unix"
    symbol *access;         // "read", "write" or "readwrite"
    long isopen;
    t_filehandle file;
};

namespace {

using qor::kernel::as_method;

// Bytes "readline" takes when called without an argument. The limit covers the line break too,
// since the break is looked for among the bytes read.
constexpr long kDefaultLineLength = 512;

qorclass *g_class = nullptr;
symbol *g_chars[256];   // one-character symbols by byte value; byte 0 is the empty symbol
// One folder for all file objects, not one for each; read and written under g_dialog_lock.
t_path g_dialog_folder = 0;
std::mutex g_dialog_lock;

struct syms_t {
    symbol *empty, *native, *big, *little, *dos, *mac, *unix_, *read, *write, *readwrite, *unknown_type;
};

// The table is built on the first call, and C++ makes that first call thread-safe. The values are
// listed in the order of the members in syms_t, so a new symbol must go in at the same place in
// both. Code here compares symbols by address, which works because gensym gives one symbol for
// each spelling.
const syms_t &syms() {
    static const syms_t s{gensym(""),     gensym("native"), gensym("big"),  gensym("little"),
                          gensym("dos"),  gensym("mac"),    gensym("unix"), gensym("read"),
                          gensym("write"), gensym("readwrite"), gensym("????")};
    return s;
}

bool big_endian(const t_obfile *x) {
    // "little" and "native" are the machine's order, least significant byte
    // first on every machine this runs on.
    static_assert(std::endian::native == std::endian::little);
    // Only "big" swaps the order; any other value reads and writes least significant byte first.
    return x->byteorder == syms().big;
}

// --- Reading and writing raw bytes ---------------------------------------------------------------

// The bytes left between the position and the end of the file.
int64_t bytes_left(const t_obfile *x) {
    int64_t pos = 0, eof = 0;
    // A handle that is missing or can't report its position or size counts as having nothing left,
    // so read_items returns an empty block instead of trusting a half-known size.
    if (!x->file || sysfile_getpos(x->file, &pos) != 0 || sysfile_geteof(x->file, &eof) != 0) return 0;
    // The position can lie past the end after a seek or after the file was cut; that gives 0, not
    // a negative count.
    return eof > pos ? eof - pos : 0;
}

// Reads up to count items of size bytes each (never more than the file
// holds, so a huge count cannot ask for a huge block); whole items only.
std::vector<unsigned char> read_items(t_obfile *x, t_atom_long count, int64_t size) {
    std::vector<unsigned char> bytes;
    if (!x->isopen || !x->file || count <= 0) return bytes;
    // The division drops a tail too short for an item: with 10 bytes left and a size of 4, a
    // request for 100 items becomes 2, so 8 bytes are asked for.
    const int64_t items = std::min<int64_t>(count, bytes_left(x) / size);
    if (items <= 0) return bytes;
    bytes.resize(static_cast<std::size_t>(items * size));
    int64_t got = static_cast<int64_t>(bytes.size());
    sysfile_read(x->file, &got, bytes.data());  // a short read keeps what came
    got = std::clamp<int64_t>(got, 0, static_cast<int64_t>(bytes.size()));
    got -= got % size;
    if (got < static_cast<int64_t>(bytes.size())) {
        // A partial item at the end is dropped: the next read starts at it.
        int64_t pos = 0;
        if (sysfile_getpos(x->file, &pos) == 0)
            sysfile_setpos(x->file, SYSFILE_FROMSTART, pos - (static_cast<int64_t>(bytes.size()) - got));
    }
    bytes.resize(static_cast<std::size_t>(std::max<int64_t>(got, 0)));
    return bytes;
}

// Writes the bytes; the number written.
int64_t write_bytes(t_obfile *x, const std::vector<unsigned char> &bytes) {
    // An empty block returns here, so a method called without atoms reports 0 and leaves the file
    // alone.
    if (!x->isopen || !x->file || bytes.empty()) return 0;
    int64_t count = static_cast<int64_t>(bytes.size());
    if (sysfile_write(x->file, &count, bytes.data()) != 0) return 0;  // a failed write counts nothing
    return std::clamp<int64_t>(count, 0, static_cast<int64_t>(bytes.size()));
}

// Appends the low size bytes of v. For 0x1234 in two bytes, big order shifts by 8 and then 0 and
// gives 12 34; little order shifts by 0 and then 8 and gives 34 12. Higher bits are dropped
// without notice.
void put(std::vector<unsigned char> &out, uint64_t v, int size, bool big) {
    for (int i = 0; i < size; ++i) {
        const int shift = big ? 8 * (size - 1 - i) : 8 * i;
        out.push_back(static_cast<unsigned char>((v >> shift) & 0xFF));
    }
}

// The reverse of put: the same shifts place each byte back. The result isn't sign-extended, so
// callers reading signed numbers must narrow it themselves. The cast to 64 bits comes before the
// shift because an eight-byte item shifts by up to 56.
uint64_t get(const unsigned char *p, int size, bool big) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
        const int shift = big ? 8 * (size - 1 - i) : 8 * i;
        v |= static_cast<uint64_t>(p[i]) << shift;
    }
    return v;
}

// Sets the returned value to an atom array of the atoms (nothing when empty).
void return_array(atom *rv, std::vector<atom> &atoms) {
    // With no atoms the returned atom is left as the caller passed it; no empty array is made.
    if (!rv || atoms.empty()) return;
    atom_setobj(rv, atomarray_new(static_cast<long>(atoms.size()), atoms.data()));
}

void return_count(atom *rv, int64_t n) {
    if (rv) atom_setlong(rv, static_cast<t_atom_long>(n));
}

// A missing count is 0, and read_items then reads nothing: "readbytes" without an argument doesn't
// mean the whole file.
t_atom_long count_arg(long argc, atom *argv) { return argc > 0 && argv ? atom_getlong(argv) : 0; }

// --- Methods -------------------------------------------------------------------------------------

t_qor_err m_writebytes(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    std::vector<unsigned char> bytes;
    // Only the low eight bits are kept: 256 is written as 0 and -1 as 255.
    for (long i = 0; i < argc; ++i) bytes.push_back(static_cast<unsigned char>(atom_getlong(argv + i) & 0xFF));
    return_count(rv, write_bytes(x, bytes));
    return 0;
}

t_qor_err m_readbytes(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    std::vector<unsigned char> bytes = read_items(x, count_arg(argc, argv), 1);
    std::vector<atom> atoms(bytes.size());
    // The bytes are unsigned, so the list holds values from 0 to 255.
    for (std::size_t i = 0; i < bytes.size(); ++i) atom_setlong(&atoms[i], bytes[i]);
    return_array(rv, atoms);
    return 0;
}

t_qor_err m_writechars(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    std::vector<unsigned char> bytes;
    for (long i = 0; i < argc; ++i) {
        symbol *s = atom_gettype(argv + i) == ATOM_SYM ? atom_getsym(argv + i) : nullptr;
        // Takes the first byte of each symbol, so "abc" writes just "a". A number atom writes a
        // zero byte, not its digits, and so does the empty symbol, whose first byte is its
        // terminator.
        bytes.push_back(s ? static_cast<unsigned char>(s->name[0]) : 0);
    }
    return_count(rv, write_bytes(x, bytes));
    return 0;
}

t_qor_err m_readchars(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    std::vector<unsigned char> bytes = read_items(x, count_arg(argc, argv), 1);
    std::vector<atom> atoms(bytes.size());
    // The table gives the empty symbol for a zero byte, and "writechars" turns that symbol into a
    // zero byte again, so such bytes survive a round trip.
    for (std::size_t i = 0; i < bytes.size(); ++i) atom_setsym(&atoms[i], g_chars[bytes[i]]);
    return_array(rv, atoms);
    return 0;
}

// The text of a symbol atom, or null.
const char *text_arg(long argc, atom *argv) {
    // Looks at the first atom only. A number isn't turned into text: it gives null, and the
    // writing methods then report 0.
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYM) return nullptr;
    symbol *s = atom_getsym(argv);
    return s ? s->name : nullptr;
}

int64_t write_text(t_obfile *x, const char *text) {
    if (!text) return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    // The terminating zero isn't written, so a reader must know the length or look for a line
    // break.
    return write_bytes(x, std::vector<unsigned char>(p, p + std::strlen(text)));
}

t_qor_err m_writestring(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    return_count(rv, write_text(x, text_arg(argc, argv)));
    return 0;
}

t_qor_err m_readstring(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    std::vector<unsigned char> bytes = read_items(x, count_arg(argc, argv), 1);
    // At the end of the file the returned atom stays untouched, which differs from a first byte of
    // zero, where the empty symbol is returned.
    if (bytes.empty() || !rv) return 0;
    std::string text(bytes.begin(), bytes.end());
    // The position has already moved past all the bytes read, so whatever follows the zero byte
    // within the count is skipped, not kept for the next call.
    text.resize(std::strlen(text.c_str()));  // up to the first zero byte
    atom_setsym(rv, gensym(text.c_str()));
    return 0;
}

// Size is 2 or 4. Values are cut to their low bytes: 70000 written as 16 bits is stored as 4464.
// Negative numbers keep their two's complement form, so -1 becomes FF FF.
template <int Size>
t_qor_err m_writeint(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    std::vector<unsigned char> bytes;
    for (long i = 0; i < argc; ++i) put(bytes, static_cast<uint64_t>(atom_getlong(argv + i)), Size, big_endian(x));
    // Reports whole items, not bytes: if only 7 bytes of two 4-byte numbers were written, the
    // answer is 1.
    return_count(rv, write_bytes(x, bytes) / Size);
    return 0;
}

template <int Size>
t_qor_err m_readint(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    std::vector<unsigned char> bytes = read_items(x, count_arg(argc, argv), Size);
    std::vector<atom> atoms(bytes.size() / Size);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const uint64_t v = get(bytes.data() + i * Size, Size, big_endian(x));
        // The narrowing cast restores the sign: the bytes FF FE in big order give 0xFFFE, which
        // becomes -2. Without it the result would be 65534.
        const t_atom_long value = Size == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
        atom_setlong(&atoms[i], value);
    }
    return_array(rv, atoms);
    return 0;
}

// Size 4 narrows the double to float first, so precision beyond a float is lost; size 8 stores the
// double's bits unchanged. The bits go through put as an integer, which lets one routine handle
// the byte order: 1.0 as a float is 3F 80 00 00 in big order and 00 00 80 3F in little order.
template <int Size>
t_qor_err m_writefloat(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    std::vector<unsigned char> bytes;
    for (long i = 0; i < argc; ++i) {
        const double d = atom_getfloat(argv + i);
        const uint64_t v = Size == 4 ? std::bit_cast<uint32_t>(static_cast<float>(d)) : std::bit_cast<uint64_t>(d);
        put(bytes, v, Size, big_endian(x));
    }
    return_count(rv, write_bytes(x, bytes) / Size);
    return 0;
}

template <int Size>
t_qor_err m_readfloat(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    std::vector<unsigned char> bytes = read_items(x, count_arg(argc, argv), Size);
    std::vector<atom> atoms(bytes.size() / Size);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const uint64_t v = get(bytes.data() + i * Size, Size, big_endian(x));
        // The bits must be read as a float before widening. Casting the integer itself to double
        // would give its numeric value, not the number stored.
        const double d = Size == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(v)))
                                   : std::bit_cast<double>(v);
        atom_setfloat(&atoms[i], d);
    }
    return_array(rv, atoms);
    return 0;
}

// "native" and "unix" both give a single LF. This choice affects writing only; "readline" doesn't
// consult it.
const char *line_break(const t_obfile *x) {
    const syms_t &s = syms();
    if (x->linebreak == s.dos) return "\r\n";
    if (x->linebreak == s.mac) return "\r";
    return "\n";
}

t_qor_err m_writeline(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    const char *text = text_arg(argc, argv);
    const int64_t written = write_text(x, text);
    // The break isn't part of the returned count: "abc" with the "dos" setting puts 5 bytes in the
    // file and returns 3. An empty symbol still writes a break, while a missing or non-symbol
    // argument writes nothing.
    if (text && x->isopen) write_text(x, line_break(x));
    return_count(rv, written);
    return 0;
}

// Reads a block of up to max bytes, looks for the first break in it, then moves the position to
// just after that break. Bytes read beyond the line are thus left for the next call. A line longer
// than max comes back in pieces.
t_qor_err m_readline(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    // Cleared first, so the caller can tell the end of the file from an empty line, which returns
    // the empty symbol.
    if (rv) *rv = atom{};
    const t_atom_long max = argc > 0 && argv ? atom_getlong(argv) : kDefaultLineLength;
    // The default length stands in only for a missing argument; an explicit 0 or a negative length
    // reads nothing.
    if (!x->isopen || !x->file || max <= 0) return 0;
    int64_t start = 0;
    if (sysfile_getpos(x->file, &start) != 0) return 0;
    std::vector<unsigned char> bytes = read_items(x, max, 1);
    if (bytes.empty()) return 0;
    std::size_t end = bytes.size();
    // Used when no break is found: the whole block is the line and the position goes behind it.
    int64_t next = start + static_cast<int64_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        end = i;
        std::size_t after = i + 1;
        if (bytes[i] == '\r') {
            // With "ab", CR, LF in the file and a max of 4, the LF is in the block and after goes
            // from 3 to 4. With a max of 3 the block ends at the CR, and the extra one-byte read
            // finds the LF; next is start + 4 both times.
            if (after < bytes.size()) {
                if (bytes[after] == '\n') ++after;
            } else {
                // The CR ends what was read: a LF right after it in the file
                // belongs to the same break.
                unsigned char peek = 0;
                int64_t one = 1;
                if (sysfile_read(x->file, &one, &peek) == 0 && one == 1 && peek == '\n') ++after;
            }
        }
        next = start + static_cast<int64_t>(after);
        break;
    }
    // Set from the start of the file, so it also undoes the one-byte peek when that byte wasn't a
    // LF.
    sysfile_setpos(x->file, SYSFILE_FROMSTART, next);
    // The symbol stops at a zero byte within the line, though the position still moves past the
    // full line.
    if (rv) atom_setsym(rv, gensym(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end)).c_str()));
    return 0;
}

t_qor_err m_readtext(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    if (!x->isopen || !x->file) return -1;
    // The caller's flags replace the default of native line breaks; zero termination is added
    // either way.
    const long flags = argc > 0 && argv ? static_cast<long>(atom_getlong(argv)) : static_cast<long>(TEXT_LB_NATIVE);
    t_handle h = sysmem_newhandle(0);
    if (!h) return -1;
    long err = sysfile_readtextfile(x->file, h, 0, flags | TEXT_NULL_TERMINATE);
    if (err == 0 && rv) {
        const long size = sysmem_handlesize(h);
        // The length search is bounded by the handle's size, and a null block gives an empty text.
        std::string text(*h ? *h : "", *h && size > 0 ? strnlen(*h, static_cast<std::size_t>(size)) : 0);
        atom_setobj(rv, string_new(text.c_str()));
    }
    // Reached after success and failure alike, since the string object was made from a separate
    // copy.
    sysmem_freehandle(h);
    return err == 0 ? 0 : -1;
}

// The folder a dialog starts in, from an optional path name atom.
void remember_dialog_folder(long argc, atom *argv) {
    const char *name = text_arg(argc, argv);
    if (!name || !name[0]) return;
    t_path folder = 0;
    char file[QOR_FILENAME_CHARS];
    // Only a path name with no file part counts, so naming a file leaves the remembered folder as
    // it was.
    if (path_frompathname(name, &folder, file) == 0 && !file[0]) {
        std::lock_guard<std::mutex> hold(g_dialog_lock);
        g_dialog_folder = folder;
    }
}

// Forgets the previous file as well as the choice. With the name empty, a later "open" does
// nothing instead of reopening the old file.
void dialog_cancelled(t_obfile *x, atom *rv) {
    x->filetype = syms().empty;
    x->filename = syms().empty;
    x->path = 0;
    if (rv) atom_setobj(rv, nullptr);
}

t_qor_err m_opendialog(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    obfile_close(x);
    remember_dialog_folder(argc, argv);
    t_types_and_suffixes *split = nullptr;
    filetypelist_to_types_and_suffixes(&x->typelist, &split);
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    t_fourcc type = 0;
    const short cancelled = interface_open_dialog(name, &path, &type, split ? split->types : nullptr,
                                                  split ? static_cast<short>(split->numtypes) : 0);
    // Freed only after the dialog, which is given a pointer into it.
    if (split) types_and_suffixes_free(split);
    if (cancelled || !name[0]) {
        dialog_cancelled(x, rv);
        return 0;
    }
    symbol *typesym = nullptr;
    fileformat_filetypetosym(type, &typesym);
    x->filetype = typesym ? typesym : syms().empty;
    x->filename = gensym(name);
    x->path = path;
    // Set before opening, so the chosen name is returned even if the open fails; "isopen" tells
    // whether it worked.
    if (rv) atom_setsym(rv, x->filename);
    // Write-only access is widened to read and write for a file picked in the open dialog; "read"
    // stays as it is.
    if (x->access == syms().write) x->access = syms().readwrite;
    obfile_open(x);
    return 0;
}

t_qor_err m_savedialog(t_obfile *x, symbol *, long argc, atom *argv, atom *rv) {
    obfile_close(x);
    remember_dialog_folder(argc, argv);
    char name[QOR_PATH_CHARS] = "";
    if (argc > 1 && atom_gettype(argv + 1) == ATOM_SYM) strncpy_zero(name, atom_getsym(argv + 1)->name, QOR_PATH_CHARS);
    t_filetype type{};
    filetype_setsym(&type, argc > 2 && atom_gettype(argv + 2) == ATOM_SYM ? atom_getsym(argv + 2) : syms().unknown_type);
    t_path path = 0;
    const short cancelled = interface_saveasdialog_extended_filetypelist(name, &path, &type, &x->typelist);
    if (cancelled || !path || !name[0]) {
        dialog_cancelled(x, rv);
        return 0;
    }
    x->filetype = filetype_getsym(&type);
    x->filename = gensym(name);
    x->path = path;
    if (rv) atom_setsym(rv, x->filename);
    // obfile_open creates a missing file only when the access isn't "read", so read access would
    // make saving under a new name fail.
    if (x->access == syms().read) x->access = syms().readwrite;
    obfile_open(x);
    return 0;
}

void m_open(t_obfile *x) { obfile_open(x); }

// --- Making and freeing --------------------------------------------------------------------------

void *obfile_construct(symbol *, long argc, atom *argv) {
    obfile_initclass();
    if (!g_class) return nullptr;
    auto *x = static_cast<t_obfile *>(object_alloc(g_class));
    if (!x) return nullptr;
    const syms_t &s = syms();
    x->filename = s.empty;
    x->path = 0;
    x->typelist.count = 0;
    x->filetype = s.empty;
    x->byteorder = s.native;
    x->linebreak = s.native;
    x->access = s.read;
    x->isopen = 0;
    x->file = nullptr;
    if (argc > 0 && atom_gettype(argv) == ATOM_SYM) x->filename = atom_getsym(argv);
    // The access is taken as given: anything but "read" and "write" opens
    // for reading and writing.
    if (argc > 1 && atom_gettype(argv + 1) == ATOM_SYM) x->access = atom_getsym(argv + 1);
    if (argc > 2) {
        filetypelist_addtypes(&x->typelist, argc - 2, argv + 2, 1);
        // The first listed type becomes the file's type, used if the open has to create the file.
        if (x->typelist.count > 0) x->filetype = filetypelist_gettypesym(&x->typelist, 0);
    }
    obfile_open(x);
    return x;
}

void obfile_free(t_obfile *x) { obfile_close(x); }

// One setter for the three symbol attributes: anything but the choices
// becomes the first choice.
t_qor_err set_choice(symbol **field, long argc, atom *argv, std::initializer_list<symbol *> choices) {
    symbol *s = argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    *field = *choices.begin();
    for (symbol *choice : choices)
        if (s == choice) *field = choice;
    return 0;
}

}  // namespace

namespace qor::files {

t_path obfile_dialog_folder() {
    // Returns a copy taken under the lock, as another thread may be storing a new folder.
    std::lock_guard<std::mutex> hold(g_dialog_lock);
    return g_dialog_folder;
}

}  // namespace qor::files

extern "C" {

// May be called repeatedly and from several threads; the work is done once. A failed attempt isn't
// repeated: g_class stays null and obfile_construct returns null from then on.
void obfile_initclass(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        // Filled before the class is registered, so the table is complete by the time an object
        // can use it.
        for (int i = 0; i < 256; ++i) {
            const char text[2] = {static_cast<char>(i), 0};
            g_chars[i] = gensym(text);
        }
        qorclass *c = class_new("obfile", as_method(obfile_construct), as_method(obfile_free), sizeof(t_obfile),
                                nullptr, ARG_ATOMS, 0);
        if (!c) return;
        class_obexoffset_set(c, offsetof(t_obfile, obex));
        class_addmethod(c, as_method(m_open), "open", 0);
        class_addmethod(c, as_method(obfile_close), "close", 0);
        struct entry {
            method fn;
            const char *name;
        };
        // These functions share one signature, with the returned atom last, to match the
        // ARG_ATOMSRET they're registered with. A method with other parameters can't go in this
        // table.
        const entry methods[] = {
            {as_method(m_writebytes), "writebytes"},         {as_method(m_readbytes), "readbytes"},
            {as_method(m_writechars), "writechars"},         {as_method(m_readchars), "readchars"},
            {as_method(m_writestring), "writestring"},       {as_method(m_readstring), "readstring"},
            {as_method(m_writeint<2>), "writeint16"},        {as_method(m_writeint<4>), "writeint32"},
            {as_method(m_readint<2>), "readint16"},          {as_method(m_readint<4>), "readint32"},
            {as_method(m_writefloat<4>), "writefloat32"},    {as_method(m_writefloat<8>), "writefloat64"},
            {as_method(m_readfloat<4>), "readfloat32"},      {as_method(m_readfloat<8>), "readfloat64"},
            {as_method(m_writeline), "writeline"},           {as_method(m_readline), "readline"},
            {as_method(m_readtext), "readtext"},             {as_method(m_opendialog), "opendialog"},
            {as_method(m_savedialog), "savedialog"},
        };
        for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_ATOMSRET, 0);

        symbol *sym = gensym("symbol"), *lng = gensym("long");
        const long readonly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
        // Has no setter of its own, so a new name only takes effect at the next "open".
        class_addattr(c, attr_offset_new("filename", sym, 0, nullptr, nullptr, offsetof(t_obfile, filename)));
        class_addattr(c, attr_offset_new("typelist", sym, 0, as_method(obfile_attr_gettypelist),
                                         as_method(obfile_attr_settypelist), offsetof(t_obfile, typelist)));
        class_attr_addattr_parse(c, "typelist", "forcearray", gensym("char"), 0, "1");
        class_addattr(c, attr_offset_new("filetype", sym, 0, nullptr, nullptr, offsetof(t_obfile, filetype)));
        class_addattr(c, attr_offset_new("byteorder", sym, 0, nullptr, as_method(obfile_byteorder),
                                         offsetof(t_obfile, byteorder)));
        class_addattr(c, attr_offset_new("linebreak", sym, 0, nullptr, as_method(obfile_linebreak),
                                         offsetof(t_obfile, linebreak)));
        class_addattr(c, attr_offset_new("access", sym, 0, nullptr, as_method(obfile_access),
                                         offsetof(t_obfile, access)));
        class_addattr(c, attr_offset_new("isopen", lng, readonly, nullptr, nullptr, offsetof(t_obfile, isopen)));
        class_addattr(c, attribute_new("foldername", sym, readonly, as_method(obfile_getfoldername), nullptr));
        class_addattr(c, attribute_new("position", lng, 0, as_method(obfile_getposition), as_method(obfile_position)));
        class_addattr(c, attribute_new("eof", lng, 0, as_method(obfile_geteof), as_method(obfile_eof)));
        if (class_register(gensym("nobox"), c) != 0) {
            class_free(c);
            return;
        }
        g_class = c;
    });
}

// Returns 0 when the file is open or there is no name to open, and -1 on failure, which leaves the
// object closed. An already open file is closed first.
long obfile_open(t_obfile *x) {
    if (!x) return -1;
    const syms_t &s = syms();
    t_filetype entry{};
    if (x->filetype && x->filetype->name[0]) filetype_setsym(&entry, x->filetype);
    obfile_close(x);
    if (!x->filename || !x->filename->name[0]) return 0;
    char name[QOR_PATH_CHARS];
    strncpy_zero(name, x->filename->name, QOR_PATH_CHARS);
    t_path path = x->path;
    bool create = false;
    // With a known folder the name is looked for there only. Otherwise the type list guides a
    // search, and a name that isn't found is created unless the access is "read".
    if (path) {
        create = x->access != s.read && !path_exists(path, name);
    } else {
        char found[QOR_PATH_CHARS];
        strncpy_zero(found, name, QOR_PATH_CHARS);
        t_filetype matched{};
        if (path_locatefile_filetypelist(found, &path, &matched, &x->typelist) == 0) {
            strncpy_zero(name, found, QOR_PATH_CHARS);
            // The matched type replaces the stored one only when it says something: a suffix, or a
            // code other than 0.
            if (matched.kind == FILETYPE_KIND_SUFFIX || matched.value.type) entry = matched;
        } else {
            if (x->access == s.read) return -1;
            // A name with separators is a path name; a bare name is made in
            // the default folder.
            char file[QOR_FILENAME_CHARS];
            const bool pathname = std::any_of(name, name + std::strlen(name), qor::files::is_path_separator);
            // Splits the path name into a folder and a file name; from here on name holds only the
            // file part.
            if (pathname && path_frompotentialpathname(name, &path, file) == 0 && file[0]) {
                strncpy_zero(name, file, QOR_PATH_CHARS);
            } else {
                path = path_getdefault();
                if (!path) return -1;
            }
            create = true;
        }
    }
    // Positive path numbers stand for collectives here. The access attribute itself changes to
    // "read" and stays so for later opens.
    if (path > 0) {
        // A file inside a collective is never written.
        x->access = s.read;
        create = false;
    }
    t_filehandle fh = nullptr;
    short err;
    if (create) {
        const t_fourcc type = entry.kind == FILETYPE_KIND_CODE ? entry.value.type : 0;
        err = path_createsysfile(name, path, type, &fh);
    } else {
        // Permission 1 reads, 2 writes and 3 does both; an unrecognised access word gets 3.
        const short perm = x->access == s.read ? 1 : x->access == s.write ? 2 : 3;
        err = path_opensysfile(name, path, &fh, perm);
    }
    if (err || !fh) return -1;
    x->file = fh;
    x->isopen = 1;
    symbol *typesym = (entry.kind == FILETYPE_KIND_SUFFIX || entry.value.type) ? filetype_getsym(&entry) : nullptr;
    x->filetype = typesym ? typesym : s.empty;
    // Stores the name as the search found it, which can differ from the one asked for, and the
    // folder with it, so both describe the open file.
    x->filename = gensym(name);
    x->path = path;
    return 0;
}

// Can be called on a closed object. Name, folder and type are kept, so "open" can bring the same
// file back.
void obfile_close(t_obfile *x) {
    if (!x) return;
    if (x->file) sysfile_close(x->file);
    x->file = nullptr;
    x->isopen = 0;
}

t_qor_err obfile_getfoldername(t_obfile *x, void *, long *argc, atom **argv) {
    char alloc = 0;
    if (atom_alloc(argc, argv, &alloc) != 0) return -1;
    char name[QOR_PATH_CHARS] = "";
    // An unknown folder, or one that can't be named, gives the empty symbol.
    if (x->path && path_topotentialname(x->path, nullptr, name, 0) != 0) name[0] = 0;
    atom_setsym(*argv, gensym(name));
    return 0;
}

t_qor_err obfile_getposition(t_obfile *x, void *, long *argc, atom **argv) {
    char alloc = 0;
    if (atom_alloc(argc, argv, &alloc) != 0) return -1;
    int64_t pos = 0;
    // A closed file reports position 0, so 0 alone doesn't show that a file is open.
    if (!x->isopen || !x->file || sysfile_getpos(x->file, &pos) != 0) pos = 0;
    atom_setlong(*argv, static_cast<t_atom_long>(pos));
    return 0;
}

t_qor_err obfile_position(t_obfile *x, void *, long argc, atom *argv) {
    // Counted in bytes from the start, also when the file holds larger numbers.
    if (x->isopen && x->file && argc > 0 && argv) sysfile_setpos(x->file, SYSFILE_FROMSTART, atom_getlong(argv));
    return 0;
}

t_qor_err obfile_geteof(t_obfile *x, void *, long *argc, atom **argv) {
    char alloc = 0;
    if (atom_alloc(argc, argv, &alloc) != 0) return -1;
    int64_t eof = 0;
    if (!x->isopen || !x->file || sysfile_geteof(x->file, &eof) != 0) eof = 0;
    atom_setlong(*argv, static_cast<t_atom_long>(eof));
    return 0;
}

t_qor_err obfile_eof(t_obfile *x, void *, long argc, atom *argv) {
    if (!x->isopen || !x->file || argc < 1 || !argv) return 0;
    const t_atom_long eof = atom_getlong(argv);
    // Sets the file's size: 0 empties it. Negative sizes are ignored without an error.
    if (eof >= 0) sysfile_seteof(x->file, eof);
    return 0;
}

// Changes the word only; an open handle keeps the permission it was opened with until the next
// open. A wrong word or a number gives "read", the first choice.
t_qor_err obfile_access(t_obfile *x, void *, long argc, atom *argv) {
    const syms_t &s = syms();
    return set_choice(&x->access, argc, argv, {s.read, s.write, s.readwrite});
}

t_qor_err obfile_byteorder(t_obfile *x, void *, long argc, atom *argv) {
    const syms_t &s = syms();
    return set_choice(&x->byteorder, argc, argv, {s.native, s.big, s.little});
}

t_qor_err obfile_linebreak(t_obfile *x, void *, long argc, atom *argv) {
    const syms_t &s = syms();
    return set_choice(&x->linebreak, argc, argv, {s.native, s.dos, s.mac, s.unix_});
}

t_qor_err obfile_attr_gettypelist(t_obfile *x, void *, long *argc, atom **argv) {
    const long n = static_cast<long>(x->typelist.count);
    char alloc = 0;
    // Asks for at least one atom even for an empty list, then the count is set to the real number,
    // which may be 0.
    if (atom_alloc_array(n > 0 ? n : 1, argc, argv, &alloc) != 0) return -1;
    for (long i = 0; i < n; ++i) atom_setsym(*argv + i, filetypelist_gettypesym(&x->typelist, i));
    *argc = n;
    return 0;
}

t_qor_err obfile_attr_settypelist(t_obfile *x, void *, long argc, atom *argv) {
    // The list is used at the next search or dialog; an open file isn't affected.
    filetypelist_addtypes(&x->typelist, argc, argv, 1);
    return 0;
}

}  // extern "C"
