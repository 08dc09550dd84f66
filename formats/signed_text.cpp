// Signed text: a dictionary's JSON text with an HMAC-SHA256 line under the
// user's own key for the caller's name (see qor_signedtext.h). The key file
// is made atomically, readable by the user alone, and a key is only ever
// read from a file that is still so; its bytes stay in this file's buffers,
// which are cleared after use.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "kernel/foundation/crypto_library.h"
#include "kernel/foundation/descriptor_io.h"
#include "kernel/system/file_services.h"
#include "qor/qor.h"

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kMacBytes = 32;
constexpr const char kSignaturePrefix[] = "hmac-sha256:";
constexpr std::size_t kPrefixChars = sizeof kSignaturePrefix - 1;
// The signature line: the prefix, two hexadecimal digits a byte, a line feed.
constexpr std::size_t kSignatureChars = kPrefixChars + 2 * kMacBytes + 1;
constexpr const char kKeySuffix[] = ".signingkey";

// The key, cleared whenever it goes out of scope.
struct key_bytes {
    unsigned char bytes[kKeyBytes];
    key_bytes() { std::memset(bytes, 0, sizeof bytes); }
    ~key_bytes() { ::explicit_bzero(bytes, sizeof bytes); }
    key_bytes(const key_bytes &) = delete;
    key_bytes &operator=(const key_bytes &) = delete;
};

struct fd_closer {
    int fd;
    ~fd_closer() {
        if (fd >= 0) ::close(fd);
    }
};

using qor::kernel::read_all;
using qor::kernel::write_all;

// Reads the key of an existing file, which must be the user's own regular
// file, closed to everyone else, holding exactly one key.
bool read_key(const char *caller, const std::string &path, int fd, key_bytes &key) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        object_error(nullptr, "%s: the signing key %s is not the user's own file", caller, path.c_str());
        return false;
    }
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        object_error(nullptr, "%s: the signing key %s is open to other users (mode %03o); it is not used", caller,
                     path.c_str(), static_cast<unsigned>(st.st_mode & 0777));
        return false;
    }
    unsigned char extra = 0;
    if (st.st_size != static_cast<off_t>(kKeyBytes) || !read_all(fd, key.bytes, kKeyBytes) || ::read(fd, &extra, 1) != 0) {
        object_error(nullptr, "%s: the signing key %s is damaged", caller, path.c_str());
        return false;
    }
    return true;
}

// Makes the key file: a fresh key written to a file of its own, created
// closed to others, then linked under the key's name, which never replaces
// a key another process made meanwhile. 1 made, 0 someone else's is there
// now, -1 failed.
int make_key(const char *caller, const std::string &path) {
    static std::atomic<unsigned> serial{0};
    const std::string scratch = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    key_bytes key;
    const qor::kernel::crypto_library *crypto = qor::kernel::crypto();
    if (!crypto || crypto->RAND_bytes(key.bytes, static_cast<int>(kKeyBytes)) != 1) {
        object_error(nullptr, "%s: no random bytes for a signing key", caller);
        return -1;
    }
    int made = -1;
    {
        fd_closer out{::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (out.fd < 0) {
            object_error(nullptr, "%s: cannot make the signing key %s: %s", caller, path.c_str(), std::strerror(errno));
            return -1;
        }
        if (write_all(out.fd, key.bytes, kKeyBytes) && ::fsync(out.fd) == 0) made = 1;
    }
    if (made == 1 && ::link(scratch.c_str(), path.c_str()) != 0) made = errno == EEXIST ? 0 : -1;
    const int error = errno;
    ::unlink(scratch.c_str());
    if (made < 0) object_error(nullptr, "%s: cannot make the signing key %s: %s", caller, path.c_str(), std::strerror(error));
    return made;
}

// The key of the name, made on first use.
bool key_for(const char *caller, symbol *name, key_bytes &key) {
    if (!name || !name->name[0]) {
        object_error(nullptr, "%s: the signing key needs a name", caller);
        return false;
    }
    if (name->name[0] == '.') {
        object_error(nullptr, "%s: %s cannot name a signing key", caller, name->name);
        return false;
    }
    const std::string file = std::string(name->name) + kKeySuffix;
    if (!qor::kernel::file_name_is_single(file.c_str(), caller)) return false;
    std::string path;
    if (!qor::kernel::file_settings_item_native_path(file.c_str(), caller, path)) {
        object_error(nullptr, "%s: no Settings folder for the signing key %s", caller, file.c_str());
        return false;
    }
    // Twice at most: a key another process made while this one made its own
    // is the one read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        fd_closer in{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        if (in.fd >= 0) return read_key(caller, path, in.fd, key);
        if (errno != ENOENT) {
            object_error(nullptr, "%s: cannot read the signing key %s: %s", caller, path.c_str(), std::strerror(errno));
            return false;
        }
        const int made = make_key(caller, path);
        if (made < 0) return false;
        if (made == 1) {
            // The key just written is read back as any other is.
            fd_closer again{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
            return again.fd >= 0 && read_key(caller, path, again.fd, key);
        }
    }
    object_error(nullptr, "%s: cannot read the signing key %s", caller, path.c_str());
    return false;
}

bool mac_of(const key_bytes &key, const char *text, std::size_t size, unsigned char *mac) {
    const qor::kernel::crypto_library *crypto = qor::kernel::crypto();
    unsigned int length = 0;
    return crypto &&
           crypto->HMAC(crypto->EVP_sha256(), key.bytes, static_cast<int>(kKeyBytes),
                        reinterpret_cast<const unsigned char *>(text), size, mac, &length) != nullptr &&
           length == kMacBytes;
}

constexpr char kHex[] = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // upper case too: the text is read exactly as it was written
}

// The signature of the line at the end of the text, or false when the text
// does not end with one (the part before it must end a line).
bool split_signature(const char *text, std::size_t size, std::size_t &body, unsigned char *mac) {
    if (size < kSignatureChars + 1) return false;
    body = size - kSignatureChars;
    const char *line = text + body;
    if (text[body - 1] != '\n' || std::memcmp(line, kSignaturePrefix, kPrefixChars) != 0 ||
        line[kSignatureChars - 1] != '\n')
        return false;
    for (std::size_t i = 0; i < kMacBytes; ++i) {
        const int hi = hex_value(line[kPrefixChars + 2 * i]), lo = hex_value(line[kPrefixChars + 2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        mac[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return true;
}

std::string json_of(t_dictionary *d) {
    std::string json;
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer) return json;
    t_handle out = nullptr;
    if (jsonwriter_writedictionary(writer, d) == 0 && jsonwriter_getoutput(writer, &out) == 0 && out && *out)
        json = *out;
    object_free(writer);
    return json;
}

}  // namespace

extern "C" {

long jcrypto_dictionarytosignedtext(symbol *name, t_dictionary *d, char **text) {
    static const char *const kCaller = "dictionarytosignedtext";
    if (text) *text = nullptr;
    if (!text) return -1;
    if (!d) {
        object_error(nullptr, "%s: no dictionary", kCaller);
        return -1;
    }
    std::string body = json_of(d);
    if (body.empty()) {
        object_error(nullptr, "%s: the dictionary cannot be written as JSON", kCaller);
        return -1;
    }
    if (body.back() != '\n') body += '\n';
    key_bytes key;
    unsigned char mac[kMacBytes];
    if (!key_for(kCaller, name, key)) return -1;
    if (!mac_of(key, body.data(), body.size(), mac)) {
        object_error(nullptr, "%s: the text cannot be signed", kCaller);
        return -1;
    }
    body += kSignaturePrefix;
    for (unsigned char byte : mac) {
        body += kHex[byte >> 4];
        body += kHex[byte & 15];
    }
    body += '\n';
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<long>(body.size() + 1)));
    if (!block) return -1;
    std::memcpy(block, body.c_str(), body.size() + 1);
    *text = block;
    return 0;
}

long jcrypto_signedtexttodictionary(symbol *name, const char *text, long length, t_dictionary **d) {
    static const char *const kCaller = "signedtexttodictionary";
    if (d) *d = nullptr;
    if (!d || !text) return -1;
    const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : std::strlen(text);
    std::size_t body = 0;
    unsigned char given[kMacBytes];
    if (!split_signature(text, size, body, given)) {
        object_error(nullptr, "%s: the text carries no signature", kCaller);
        return -1;
    }
    key_bytes key;
    unsigned char mac[kMacBytes];
    if (!key_for(kCaller, name, key)) return -1;
    if (!mac_of(key, text, body, mac) || qor::kernel::crypto()->CRYPTO_memcmp(mac, given, kMacBytes) != 0) {
        object_error(nullptr, "%s: the signature does not match the text; it was changed or signed under another name",
                     kCaller);
        return -1;
    }
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return -1;
    atom result;
    atom_setsym(&result, gensym(""));
    const long parsed = jsonreader_parse_len(reader, text, static_cast<t_atom_long>(body), &result);
    object_free(reader);
    object *o = parsed == 0 && atom_gettype(&result) == ATOM_OBJ ? atom_getobj(&result) : nullptr;
    if (o && object_classname(o) == gensym("dictionary")) {
        *d = reinterpret_cast<t_dictionary *>(o);
        return 0;
    }
    if (o) object_free(o);
    object_error(nullptr, "%s: the signed text holds no dictionary", kCaller);
    return -1;
}

}  // extern "C"
