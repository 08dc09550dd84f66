// Base64 text through OpenSSL's base64 filter over a memory buffer: the
// standard alphabet, "=" filling the last group, either cut into lines of 64
// characters or on one line. The library is opened with the first use.
#include <cstring>
#include <initializer_list>

#include "kernel/foundation/crypto_library.h"
#include "kernel/foundation/utilities.h"
#include "qor/qor_core.h"
#include "qor/qor_memory.h"
#include "qor/qor_symbols.h"

namespace {

using qor::kernel::crypto_library;

// The filter over a memory buffer, freed as one chain; reads at the end of
// the buffer give 0 (end of text) rather than "try again".
class base64_chain {
public:
    base64_chain(const crypto_library &c, bool one_line) : c_(c) {
        filter_ = c.BIO_new(c.BIO_f_base64());
        BIO *mem = c.BIO_new(c.BIO_s_mem());
        if (!filter_ || !mem) {
            c.BIO_free(filter_);
            c.BIO_free(mem);
            filter_ = nullptr;
            return;
        }
        c.BIO_ctrl(mem, BIO_C_SET_BUF_MEM_EOF_RETURN, 0, nullptr);
        if (one_line) c.BIO_set_flags(filter_, BIO_FLAGS_BASE64_NO_NL);
        mem_ = mem;
        c.BIO_push(filter_, mem_);
    }
    ~base64_chain() {
        if (filter_) c_.BIO_free_all(filter_);
    }
    base64_chain(const base64_chain &) = delete;
    base64_chain &operator=(const base64_chain &) = delete;

    bool ok() const { return filter_ != nullptr; }
    BIO *filter() const { return filter_; }
    BIO *memory() const { return mem_; }
    bool flush() const { return c_.BIO_ctrl(filter_, BIO_CTRL_FLUSH, 0, nullptr) == 1; }
    BUF_MEM *text() const {
        BUF_MEM *text = nullptr;
        c_.BIO_ctrl(mem_, BIO_C_GET_BUF_MEM_PTR, 0, &text);
        return text;
    }

private:
    const crypto_library &c_;
    BIO *filter_ = nullptr;
    BIO *mem_ = nullptr;
};

bool bad_arguments(const char *who, const void *in, int len, char **out, int *outlen) {
    if (out && outlen && len >= 0 && (in || len == 0)) return false;
    object_error(nullptr, "%s: bad arguments (data %p, length %d)", who, in, len);
    if (out) *out = nullptr;
    return true;
}

long encode(const char *who, const void *data, int len, char **out, int *outlen, bool one_line) {
    if (bad_arguments(who, data, len, out, outlen)) return QOR_ERR_INVALID_PTR;
    *out = nullptr;
    *outlen = 0;
    const crypto_library *c = qor::kernel::crypto();
    if (!c) return QOR_ERR_GENERIC;
    base64_chain chain(*c, one_line);
    if (!chain.ok()) return QOR_ERR_OUT_OF_MEM;
    if (len > 0 && c->BIO_write(chain.filter(), data, len) != len) return QOR_ERR_OUT_OF_MEM;
    if (!chain.flush()) return QOR_ERR_OUT_OF_MEM;
    BUF_MEM *text = chain.text();
    const size_t n = text && text->data ? text->length : 0;
    char *copy = qor::kernel::text_copy(n ? text->data : "", n);
    if (!copy) return QOR_ERR_OUT_OF_MEM;
    *out = copy;
    *outlen = static_cast<int>(n + 1);
    return QOR_ERR_NONE;
}

long decode(const char *who, const char *text, int len, char **out, int *outlen, bool one_line) {
    if (bad_arguments(who, text, len, out, outlen)) return QOR_ERR_INVALID_PTR;
    *out = nullptr;
    *outlen = 0;
    if (len == 0) return QOR_ERR_OUT_OF_MEM;
    const crypto_library *c = qor::kernel::crypto();
    if (!c) return QOR_ERR_GENERIC;
    base64_chain chain(*c, one_line);
    if (!chain.ok()) return QOR_ERR_OUT_OF_MEM;
    // The filter reads text cut into lines only up to the last line feed: a
    // last line without one is given one.
    bool fed = c->BIO_write(chain.memory(), text, len) == len;
    if (fed && !one_line && text[len - 1] != '\n') fed = c->BIO_write(chain.memory(), "\n", 1) == 1;
    if (!fed) return QOR_ERR_OUT_OF_MEM;
    // The decoded bytes are fewer than the characters.
    char *bytes = sysmem_newptrclear(static_cast<unsigned long>(len));
    if (!bytes) return QOR_ERR_OUT_OF_MEM;
    int total = 0;
    for (int r; total < len && (r = c->BIO_read(chain.filter(), bytes + total, len - total)) > 0;) total += r;
    if (total <= 0) {
        // Text the decoder refuses (or that holds no bytes at all) is not a
        // successful decoding of nothing.
        sysmem_freeptr(bytes);
        object_error(nullptr, "%s: the text is not Base64", who);
        return QOR_ERR_GENERIC;
    }
    *out = bytes;
    *outlen = total;
    return QOR_ERR_NONE;
}

}  // namespace

extern "C" {

long b64_encode(const void *data, int len, char **out, int *outlen) {
    return encode("b64_encode", data, len, out, outlen, false);
}

long b64_encode_nonl(const void *data, int len, char **out, int *outlen) {
    return encode("b64_encode_nonl", data, len, out, outlen, true);
}

long b64_unencode(const char *text, int len, char **out, int *outlen) {
    return decode("b64_unencode", text, len, out, outlen, false);
}

long b64_unencode_nonl(const char *text, int len, char **out, int *outlen) {
    return decode("b64_unencode_nonl", text, len, out, outlen, true);
}

}  // extern "C"

namespace qor::kernel {

void b64_bind_symbols() {
    struct entry {
        const char *name;
        void *function;
    };
    for (entry e : {entry{"##b64_encode##", reinterpret_cast<void *>(&b64_encode)},
                    entry{"##b64_encode_nonl##", reinterpret_cast<void *>(&b64_encode_nonl)},
                    entry{"##b64_unencode##", reinterpret_cast<void *>(&b64_unencode)},
                    entry{"##b64_unencode_nonl##", reinterpret_cast<void *>(&b64_unencode_nonl)}})
        gensym(e.name)->binding = e.function;
}

}  // namespace qor::kernel
