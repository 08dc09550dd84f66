// The protocol's header line, its reader and its writer.
#include "app/remote/remote_message.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qor/qor_atoms.h"
#include "qor/qor_atomtext.h"
#include "qor/qor_symbols.h"

namespace qor::app::remote {

namespace {

// A decimal integer at p; false when there is none or it is out of range.
bool read_number(const char *p, long &value, const char **end) {
    // strtol leaves errno alone on success, so without this reset an ERANGE from an earlier call
    // would make a good number look out of range.
    errno = 0;
    char *stop = nullptr;
    const long v = std::strtol(p, &stop, 10);
    if (stop == p || errno == ERANGE) return false;
    value = v;
    *end = stop;
    return true;
}

}  // namespace

// Leaves both pointers null so that it can run again: read_message calls it before filling and on
// failure, and the destructor once more. The selector is a symbol from gensym, so it is dropped,
// not freed.
void message::clear() {
    if (argv) sysmem_freeptr(argv);
    if (content) sysmem_freeptr(content);
    argv = nullptr;
    content = nullptr;
    argc = flags = content_length = 0;
    selector = nullptr;
}

// Fills out as far as it gets, so a false result can still carry a content length; read_message
// uses that to read past the block of a header that has no "message ".
bool parse_header(const char *line, header &out) {
    out = header{};
    if (!line) return false;
    const char *p = std::strstr(line, "remote ");
    if (!p) return false;
    p += 7;
    if (std::strncmp(p, "flags ", 6) == 0) {
        const char *end = nullptr;
        if (read_number(p + 6, out.flags, &end)) p = end;
        const char *blank = std::strchr(p, ' ');
        // Steps over the blank after the number, so that the next test starts on a word: for
        // "flags 1 message foo", p ends at the "m".
        p = blank ? blank + 1 : p + std::strlen(p);
    }
    if (std::strncmp(p, "content-length ", 15) == 0) {
        const char *end = nullptr;
        long length = 0;
        if (!read_number(p + 15, length, &end)) return false;
        out.content_length = length;
        p = end;
    }
    const char *m = std::strstr(p, "message ");
    if (!m) return false;
    m += 8;
    const char *stop = std::strchr(m, ' ');
    const std::size_t size = stop ? static_cast<std::size_t>(stop - m) : std::strlen(m);
    out.selector.assign(m, size < static_cast<std::size_t>(kHeaderBuffer - 1) ? size : kHeaderBuffer - 1);
    if (stop) {
        out.has_rest = true;
        // Counted from the start of the line, not from p: in "remote message foo 1 2" the selector
        // starts at 15, the blank is at 18 and the atoms' text at 19.
        out.rest = static_cast<std::size_t>(stop + 1 - line);
    }
    return true;
}

long read_message(byte_source &source, message &out) {
    out.clear();
    char *line = nullptr;
    long length = 0;
    for (;;) {
        // Reset on each pass, since read_line leaves both untouched when it runs out of memory or
        // room.
        line = nullptr;
        length = 0;
        const long r = source.readline(&line, &length);
        if (r != 0) {
            if (line) sysmem_freeptr(line);
            return r;
        }
        if (!line) return -1;
        // Empty lines are passed over, among them the second line end that follows the content of
        // the message before.
        if (length > 0) break;
        sysmem_freeptr(line);
    }
    header h;
    const bool valid = parse_header(line, h);
    long result = valid ? 0 : -1;
    if (valid) {
        out.flags = h.flags;
        out.selector = gensym(h.selector.c_str());
        if (h.has_rest && line[h.rest]) {
            long ac = 0;
            atom *av = nullptr;
            if (atom_setparse(&ac, &av, line + h.rest) == 0) {
                out.argc = ac;
                out.argv = av;
            } else if (av) {
                sysmem_freeptr(av);
            }
        }
    }
    sysmem_freeptr(line);
    // Tested before any content is allocated, and for an invalid header too; a length of exactly
    // kMaxContent still passes.
    if (h.content_length < 0 || h.content_length > kMaxContent) {
        out.clear();
        return -1;
    }
    if (h.content_length > 0) {
        // Read even for an invalid header, so the stream stays in step; the
        // block grows with what arrives, not with what the header claims.
        // One byte more keeps the block zero-terminated for readers of text.
        long capacity = h.content_length < kMaxLine ? h.content_length : kMaxLine, got = 0;
        auto *content = static_cast<char *>(sysmem_newptr(capacity + 1));
        while (content && got < h.content_length) {
            if (got == capacity) {
                // Doubles up to the claimed length: for 200000 bytes the capacity goes 65536,
                // 131072, 200000.
                const long grown_size = capacity * 2 < h.content_length ? capacity * 2 : h.content_length;
                auto *grown = static_cast<char *>(sysmem_resizeptr(content, static_cast<unsigned long>(grown_size + 1)));
                if (!grown) break;
                content = grown;
                capacity = grown_size;
            }
            // Fewer bytes than asked for are no failure, so the loop goes on until the length is
            // reached; 0 or less ends it with a short block.
            const long r = source.read(content + got, capacity - got);
            if (r <= 0) break;
            got += r;
        }
        if (!content || got != h.content_length) {
            if (content) sysmem_freeptr(content);
            out.clear();
            return -1;
        }
        content[got] = 0;
        if (valid) {
            // From here the block belongs to out, whose clear() frees it.
            out.content = content;
            out.content_length = h.content_length;
        } else {
            sysmem_freeptr(content);
        }
    }
    if (!valid) out.clear();
    return result;
}

bool format_message(symbol *selector, long argc, atom *argv, long flags, long content_length, const char *content,
                    std::string &header_out, std::string &atoms_out) {
    header_out.clear();
    atoms_out.clear();
    if (!selector || !selector->name) return false;
    std::string h = "remote ";
    if (flags) h += "flags " + std::to_string(flags) + " ";
    // A length without a block is not announced: the reader would take the bytes that follow in
    // the stream for content.
    if (content_length > 0 && content) h += "content-length " + std::to_string(content_length) + " ";
    h += "message ";
    h += selector->name;
    // Refuses from 2048 characters on, so parse_header never has to cut a selector that was sent.
    if (static_cast<long>(h.size()) >= kHeaderBuffer) return false;
    header_out = h;
    if (argc > 0 && argv) {
        long size = 0;
        char *text = nullptr;
        if (atom_gettext(argc, argv, &size, &text, ATOMTEXT_QUOTEALL) == 0 && text) {
            // The leading blank is what ends the selector for parse_header.
            if (*text) atoms_out = std::string(" ") + text;
            sysmem_freeptr(text);
        }
        // The reader ends the line at a line feed and drops carriage returns:
        // a symbol holding one would reach the peer cut or changed.
        if (atoms_out.find_first_of("\r\n") != std::string::npos) {
            header_out.clear();
            atoms_out.clear();
            return false;
        }
    }
    return true;
}

// Bytes that run out before a line feed give -1, so read_message refuses a last line that is not
// ended.
long memory_source::readline(char **text, long *length) {
    return read_line(
        [this](char &c) {
            if (at_ >= size_) return 0;
            c = bytes_[at_++];
            return 1;
        },
        text, length);
}

long memory_source::read(char *buffer, long size) {
    if (!buffer || size < 0) return -1;
    // at_ never passes size_, so this unsigned difference cannot wrap; at the end it is 0 and the
    // read returns 0.
    const std::size_t left = size_ - at_;
    const std::size_t n = static_cast<std::size_t>(size) < left ? static_cast<std::size_t>(size) : left;
    std::memcpy(buffer, bytes_ + at_, n);
    at_ += n;
    return static_cast<long>(n);
}

}  // namespace qor::app::remote
