// OpenSSL's crypto library, opened the first time the kernel needs it (Base64
// text, MD5 digests, signed text) rather than linked: loading and relocating
// it would cost every start of the program, and most runs never use it.
#pragma once

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace qor::kernel {

// The functions the kernel and the formats call, taken from the library by name.
struct crypto_library {
    decltype(&::OPENSSL_init_crypto) OPENSSL_init_crypto;
    decltype(&::BIO_new) BIO_new;
    decltype(&::BIO_free) BIO_free;
    decltype(&::BIO_free_all) BIO_free_all;
    decltype(&::BIO_push) BIO_push;
    decltype(&::BIO_read) BIO_read;
    decltype(&::BIO_write) BIO_write;
    decltype(&::BIO_ctrl) BIO_ctrl;
    decltype(&::BIO_set_flags) BIO_set_flags;
    decltype(&::BIO_f_base64) BIO_f_base64;
    decltype(&::BIO_s_mem) BIO_s_mem;
    decltype(&::EVP_Digest) EVP_Digest;
    decltype(&::EVP_md5) EVP_md5;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::HMAC) HMAC;
    decltype(&::RAND_bytes) RAND_bytes;
    decltype(&::CRYPTO_memcmp) CRYPTO_memcmp;
};

// The library, opened and initialised (its error strings loaded, every cipher
// and digest added) on the first call from any thread; null when it cannot be
// opened or lacks a function, which is posted once.
const crypto_library *crypto();

}  // namespace qor::kernel
