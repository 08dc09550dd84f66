// OpenSSL's crypto library, opened on first use.
#include "kernel/foundation/crypto_library.h"

#include <openssl/opensslv.h>

#include "platform/library_functions.h"
#include "qor/qor_core.h"

namespace qor::kernel {

namespace {

// Opens the library by its versioned file name, fills a table of function pointers by symbol name,
// and initialises the library before handing the table out. The outcome is kept in a static, so
// success or failure is settled once: after a failure, later calls get null with no second
// attempt.
#define QOR_CRYPTO_TEXT(x) #x
// Two steps are needed because # does not expand its operand: passing through here first turns a
// major version of 3 into "libcrypto.so.3" rather than the macro's name.
#define QOR_CRYPTO_SONAME(major) "libcrypto.so." QOR_CRYPTO_TEXT(major)
// The library of the major version the program is built against.
constexpr const char *kLibrary = QOR_CRYPTO_SONAME(OPENSSL_SHLIB_VERSION);

const crypto_library *open_library() {
    static crypto_library library;
    qor::platform::library_functions found(kLibrary);
    if (!found.opened()) {
        object_error(nullptr, "crypto: cannot open %s: %s", kLibrary, found.why());
        return nullptr;
    }
    crypto_library &l = library;
// One name gives both the field and the symbol text, so the two cannot drift apart.
#define QOR_CRYPTO_TAKE(name) found.take(l.name, #name)
    QOR_CRYPTO_TAKE(OPENSSL_init_crypto);
    QOR_CRYPTO_TAKE(BIO_new);
    QOR_CRYPTO_TAKE(BIO_free);
    QOR_CRYPTO_TAKE(BIO_free_all);
    QOR_CRYPTO_TAKE(BIO_push);
    QOR_CRYPTO_TAKE(BIO_read);
    QOR_CRYPTO_TAKE(BIO_write);
    QOR_CRYPTO_TAKE(BIO_ctrl);
    QOR_CRYPTO_TAKE(BIO_set_flags);
    QOR_CRYPTO_TAKE(BIO_f_base64);
    QOR_CRYPTO_TAKE(BIO_s_mem);
    QOR_CRYPTO_TAKE(EVP_Digest);
    QOR_CRYPTO_TAKE(EVP_md5);
    QOR_CRYPTO_TAKE(EVP_sha256);
    QOR_CRYPTO_TAKE(HMAC);
    QOR_CRYPTO_TAKE(RAND_bytes);
    QOR_CRYPTO_TAKE(CRYPTO_memcmp);
#undef QOR_CRYPTO_TAKE
    if (found.missing()) {
        object_error(nullptr, "crypto: %s has no function %s", kLibrary, found.missing());
        found.close();
        return nullptr;
    }
    // What the kernel's start-up asks of the library, done before its first use.
    l.OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    l.OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    return &l;
}

}  // namespace

const crypto_library *crypto() {
    // Concurrent first callers wait here until the one running open_library() has finished.
    static const crypto_library *const library = open_library();
    return library;
}

}  // namespace qor::kernel
