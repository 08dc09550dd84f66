// Four-character codes, file type lists and their split form, the plain
// suffix of a file name, and the lists of types by file kind.
#include <cstring>

#include "files/kinds/filetypes_internal.h"
#include "qor/qor_atoms.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_memory.h"
#include "qor/qor_symbols.h"

namespace {

// Converts between four-character codes, file suffixes, symbols and atoms, and keeps mixed lists
// of codes and suffixes. A symbol becomes a code or a suffix entry in filetype_setsym, and
// filetype_getsym turns the entry back. Lists can be matched against a file, or split into a
// record of two separate arrays and joined again. Lists and records made here come from
// sysmem_newptrclear and pass to the caller.
constexpr long kCapacity = FILETYPELIST_CAPACITY;

// A suffix entry counts as valid when it has a symbol; a code entry is valid whatever its value,
// even zero.
bool entry_valid(const t_filetype &e) {
    return e.kind == FILETYPE_KIND_CODE || (e.kind == FILETYPE_KIND_SUFFIX && e.value.suffix);
}

}  // namespace

extern "C" {

// Packs the first character into the highest byte and pads short text with blanks: "ab" gives
// 0x61622020. Null text gives four blanks, 0x20202020, not zero.
void fileformat_cstrtofiletype(const char *text, t_fourcc *type) {
    if (!type) return;
    t_fourcc code = 0;
    // Once the terminator is seen this stays true, so no character beyond the end of the text is
    // read.
    bool ended = !text;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = ' ';
        if (!ended && text[i]) c = static_cast<unsigned char>(text[i]);
        else ended = true;
        code = (code << 8) | c;
    }
    *type = code;
}

void fileformat_symtofiletype(symbol *s, t_fourcc *type) { fileformat_cstrtofiletype(s ? s->name : nullptr, type); }

// The buffer needs five bytes: four characters, highest byte first, and the terminator.
void fileformat_typetostring(t_fourcc type, char *text) {
    if (!text) return;
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((type >> (24 - 8 * i)) & 0xff);
    text[4] = 0;
}

// The first character is never stripped, so a code of four blanks gives the symbol " ". "ab  "
// gives "ab", which packs back into the same code.
symbol *fileformat_filetypetosym(t_fourcc type, symbol **s) {
    char text[5];
    fileformat_typetostring(type, text);
    // Trailing blanks (or zeros) go from the fourth character back to the second.
    for (int i = 3; i >= 1 && (text[i] == ' ' || (i > 1 && text[i] == 0)); --i) text[i] = 0;
    symbol *result = gensym(text);
    if (s) *s = result;
    return result;
}

symbol *filetype_getsym(t_filetype *entry) {
    if (!entry) return nullptr;
    if (entry->kind == FILETYPE_KIND_SUFFIX) return entry->value.suffix;
    if (entry->kind == FILETYPE_KIND_CODE) return fileformat_filetypetosym(entry->value.type, nullptr);
    return nullptr;
}

// A leading dot decides the kind: ".txt" is kept as a suffix symbol, dot included, while "TEXT" is
// packed into a code.
long filetype_setsym(t_filetype *entry, symbol *s) {
    if (!entry || !s) return 0;
    if (s->name[0] == '.') {
        entry->kind = FILETYPE_KIND_SUFFIX;
        entry->value.suffix = s;
    } else {
        entry->kind = FILETYPE_KIND_CODE;
        fileformat_symtofiletype(s, &entry->value.type);
    }
    return 1;
}

// Appends symbols to the list, or replaces its contents when clear is set. An atom that is no
// symbol is skipped and makes the result 0, but the ones after it are still added.
long filetypelist_addtypes(t_filetypelist *list, long argc, atom *argv, long clear) {
    if (!list) return 0;
    if (clear) list->count = 0;
    // A count out of range is taken as an empty list, which keeps the writes below inside the
    // array.
    if (list->count < 0 || list->count > kCapacity) list->count = 0;
    long room = kCapacity - static_cast<long>(list->count);
    // Arguments beyond the free places are dropped without changing the result.
    long taken = argc < room ? argc : room;
    long result = 1;
    for (long i = 0; argv && i < taken; ++i) {
        if (atom_gettype(&argv[i]) != ATOM_SYM) {
            result = 0;
            continue;
        }
        filetype_setsym(&list->types[list->count++], atom_getsym(&argv[i]));
    }
    return result;
}

symbol *filetypelist_gettypesym(t_filetypelist *list, long index) {
    if (!list || index < 0 || index >= list->count) return nullptr;
    return filetype_getsym(&list->types[index]);
}

long filetypelist_gettypes(t_filetypelist *list, long n, atom *argv) {
    if (!list || list->count <= 0 || n < 1) return 1;
    long count = n < list->count ? n : static_cast<long>(list->count);
    long result = 1;
    for (long i = 0; i < count; ++i) {
        symbol *s = entry_valid(list->types[i]) ? filetype_getsym(&list->types[i]) : nullptr;
        if (!s) {
            s = gensym("????");
            result = 0;
        }
        if (argv) atom_setsym(&argv[i], s);
    }
    return result;
}

// An empty or null list accepts every file and leaves index at -1, so a result of 1 does not
// promise a usable index. Otherwise the first entry that fits wins.
long filetypelist_file_matches(t_filetypelist *list, const char *filename, t_fourcc type, long *index) {
    if (index) *index = -1;
    if (!list || list->count <= 0) return 1;
    char suffix[FILEFORMAT_SUFFIX_CHARS];
    fileformat_suffix(filename, suffix);
    for (long i = 0; i < list->count && i < kCapacity; ++i) {
        const t_filetype &e = list->types[i];
        // A zero type or an empty suffix means unknown and matches nothing. Suffixes are compared
        // with their dot and by exact case, so ".TXT" does not match ".txt".
        bool match = (e.kind == FILETYPE_KIND_CODE && type && e.value.type == type) ||
                     (e.kind == FILETYPE_KIND_SUFFIX && e.value.suffix && suffix[0] &&
                      std::strcmp(suffix, e.value.suffix->name) == 0);
        if (match) {
            if (index) *index = i;
            return 1;
        }
    }
    return 0;
}

// Appends to what the list already holds, so its count must be set before the call. Kinds other
// than 0 give -1.
long filetypelist_make(long kind, t_filetypelist *list) {
    if (kind != 0 || !list) return -1;
    for (const char *suffix : {".qorpat", ".qorhelp"})
        if (list->count <= kCapacity - 2) filetype_setsym(&list->types[list->count++], gensym(suffix));
    return 0;
}

t_filetypelist *filetypelist_from_types(const t_fourcc *types, long n) {
    // Null types are accepted when n is 0, which gives an empty list.
    if (n < 0 || n > kCapacity || (n && !types)) return nullptr;
    auto *list = reinterpret_cast<t_filetypelist *>(sysmem_newptrclear(sizeof(t_filetypelist)));
    if (!list) return nullptr;
    for (long i = 0; i < n; ++i) {
        list->types[i].kind = FILETYPE_KIND_CODE;
        list->types[i].value.type = types[i];
    }
    list->count = n;
    return list;
}

// Overwrites the record without freeing arrays it may hold, so it belongs on a fresh or cleaned
// record. Both counts stay 0; n sets just the size of the arrays.
void types_and_suffixes_setup(t_types_and_suffixes *record, long n) {
    if (!record) return;
    *record = {};
    if (n <= 0) return;
    record->types = reinterpret_cast<t_fourcc *>(sysmem_newptrclear(sizeof(t_fourcc) * n));
    record->suffixes = reinterpret_cast<symbol **>(sysmem_newptrclear(sizeof(symbol *) * n));
}

// The record is zeroed after its arrays are freed, so a second cleanup finds nothing to free. The
// symbols themselves are left alone.
void types_and_suffixes_cleanup(t_types_and_suffixes *record) {
    if (!record) return;
    if (record->types) sysmem_freeptr(record->types);
    if (record->suffixes) sysmem_freeptr(record->suffixes);
    *record = {};
}

void types_and_suffixes_free(t_types_and_suffixes *record) {
    if (!record) return;
    types_and_suffixes_cleanup(record);
    sysmem_freeptr(record);
}

// Counts first, then allocates arrays of the exact size and fills them. Order is kept within each
// kind but not between them: ".a", "TEXT", ".b" splits into TEXT and .a, .b. A null list gives an
// empty record and 1.
long filetypelist_to_types_and_suffixes(t_filetypelist *list, t_types_and_suffixes **out) {
    if (!out) return 0;
    *out = nullptr;
    long count = list ? static_cast<long>(list->count) : 0;
    if (count < 0 || count > kCapacity) count = 0;
    long codes = 0, suffixes = 0;
    for (long i = 0; i < count; ++i) {
        // These tests must stay the same as those in the filling loop below, or that loop would
        // write past the arrays.
        if (list->types[i].kind == FILETYPE_KIND_CODE) ++codes;
        else if (entry_valid(list->types[i])) ++suffixes;
    }
    auto *record = reinterpret_cast<t_types_and_suffixes *>(sysmem_newptrclear(sizeof(t_types_and_suffixes)));
    if (!record) return 0;
    if (codes) record->types = reinterpret_cast<t_fourcc *>(sysmem_newptrclear(sizeof(t_fourcc) * codes));
    if (suffixes) record->suffixes = reinterpret_cast<symbol **>(sysmem_newptrclear(sizeof(symbol *) * suffixes));
    // A null array is a failure just where entries of that kind exist; a kind without entries has
    // no array.
    if ((codes && !record->types) || (suffixes && !record->suffixes)) {
        types_and_suffixes_free(record);
        return 0;
    }
    for (long i = 0; i < count; ++i) {
        const t_filetype &e = list->types[i];
        if (e.kind == FILETYPE_KIND_CODE) record->types[record->numtypes++] = e.value.type;
        else if (entry_valid(e)) record->suffixes[record->numsuffixes++] = e.value.suffix;
    }
    *out = record;
    return 1;
}

// Puts all codes before all suffixes, so a list that was split and joined again may come back in
// another order.
long filetypelist_from_types_and_suffixes(t_types_and_suffixes *record, t_filetypelist **out) {
    if (!out) return 0;
    *out = nullptr;
    if (!record || record->numtypes < 0 || record->numsuffixes < 0 ||
        record->numtypes + record->numsuffixes > kCapacity)
        return 0;
    auto *list = reinterpret_cast<t_filetypelist *>(sysmem_newptrclear(sizeof(t_filetypelist)));
    if (!list) return 0;
    for (int64_t i = 0; i < record->numtypes; ++i) {
        // The cleared allocation starts count at 0, and count then serves as the write position
        // through both loops.
        list->types[list->count].kind = FILETYPE_KIND_CODE;
        list->types[list->count++].value.type = record->types[i];
    }
    for (int64_t i = 0; i < record->numsuffixes; ++i) {
        list->types[list->count].kind = FILETYPE_KIND_SUFFIX;
        list->types[list->count++].value.suffix = record->suffixes[i];
    }
    *out = list;
    return 1;
}

// Takes the text from the last dot on, dot included: "a.tar.gz" gives ".gz". Slashes are not
// looked for, so it expects a bare file name. The buffer must hold FILEFORMAT_SUFFIX_CHARS bytes;
// a longer suffix is cut to fit.
void fileformat_suffix(const char *filename, char *suffix) {
    if (!suffix) return;
    suffix[0] = 0;
    const char *dot = filename ? std::strrchr(filename, '.') : nullptr;
    if (!dot) return;
    std::size_t length = std::strlen(dot);
    if (length > FILEFORMAT_SUFFIX_CHARS - 1) length = FILEFORMAT_SUFFIX_CHARS - 1;
    std::memcpy(suffix, dot, length);
    suffix[length] = 0;
}

// Each flag bit adds a group of codes, in the order of the tests below and not of the bit values.
// Flags 0x21 give nine codes and then two, so count is 11. With all the bits set the array needs
// 16 places. Null types give a count of 0.
void typelist_make(t_fourcc *types, long flags, short *count) {
    using qor::files::fourcc;
    short n = 0;
    auto put = [&](std::initializer_list<t_fourcc> codes) {
        for (t_fourcc code : codes)
            if (types) types[n++] = code;
    };
    if (flags & 0x02) put({fourcc("iLaX")});
    if (flags & 0x01)
        put({fourcc("JSON"), fourcc("qorb"), fourcc("TEXT"), fourcc("tGEN"), fourcc("mPrj"), fourcc("mZip"),
             fourcc("mLsn"), fourcc("mPak"), fourcc("PdPd")});
    if (flags & 0x04) put({fourcc("qb@c")});
    if (flags & 0x08) put({fourcc("tzdv")});
    if (flags & 0x10) put({fourcc("qb@s")});
    if (flags & 0x20) put({fourcc("tDSP"), fourcc("tBRZ")});
    if (flags & 0x40) put({fourcc("mSnp")});
    if (count) *count = n;
}

// A count of zero or less means no restriction and includes every type.
short typelist_included(t_fourcc type, const t_fourcc *types, short count) {
    if (count <= 0) return 1;
    if (!types) return 0;
    for (short i = 0; i < count; ++i)
        if (types[i] == type) return 1;
    return 0;
}

}  // extern "C"
