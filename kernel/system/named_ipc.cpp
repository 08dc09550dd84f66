// Named semaphores and named shared memory, shared with other processes of the
// same user.
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kernel/foundation/threads.h"
#include "qor/qor_core.h"
#include "qor/qor_memory.h"

struct _sysshmem {
    int64_t size;        // bytes, as the OS reports the region
    void *address;       // where it is mapped
    int64_t descriptor;  // the open region
};

namespace {

// Readable and writable by the user who made it, by nobody else.
constexpr mode_t kAccessMode = 0600;

sem_t *as_sem(t_syssem s) { return static_cast<sem_t *>(s); }

// The semaphores this process made, by handle, with their names: the name goes
// when its maker closes it, so that the next create of the name can succeed.
struct created_semaphores {
    std::mutex lock;
    std::unordered_map<sem_t *, std::string> names;
};

created_semaphores &created() {
    static created_semaphores *c = new created_semaphores;  // outlives every static destructor
    return *c;
}

}  // namespace

extern "C" {

long syssem_create(t_syssem *sem, const char *name, long flags, long count) {
    if (!sem || !name) return -1;
    *sem = nullptr;
    if (count < 0) return -1;
    // An existing semaphore of that name belongs to somebody else (another
    // process, or one that ended without closing it): never take it over.
    sem_t *s = sem_open(name, O_CREAT | O_EXCL, kAccessMode, static_cast<unsigned>(count));
    if (s == SEM_FAILED) {
        if (errno == EEXIST) object_error(nullptr, "syssem_create: a semaphore named %s exists already", name);
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(created().lock);
        created().names[s] = name;
    }
    *sem = s;
    return 0;
}

long syssem_open(t_syssem *sem, const char *name) {
    if (!sem || !name) return -1;
    sem_t *s = sem_open(name, 0);
    if (s == SEM_FAILED) return -1;
    *sem = s;
    return 0;
}

long syssem_close(t_syssem sem) {
    if (!sem) return 0;
    std::string name;
    {
        std::lock_guard<std::mutex> g(created().lock);
        auto it = created().names.find(as_sem(sem));
        if (it != created().names.end()) {
            name = std::move(it->second);
            created().names.erase(it);
        }
    }
    if (!name.empty()) sem_unlink(name.c_str());
    return sem_close(as_sem(sem)) == 0 ? 0 : -1;
}

long syssem_wait(t_syssem sem) {
    if (!sem) return -1;
    int r;
    while ((r = sem_wait(as_sem(sem))) != 0 && errno == EINTR) {
    }
    return r == 0 ? 0 : -1;
}

long syssem_trywait(t_syssem sem) {
    if (!sem) return -1;
    return sem_trywait(as_sem(sem)) == 0 ? 0 : -1;
}

long syssem_post(t_syssem sem) {
    if (!sem) return -1;
    return sem_post(as_sem(sem)) == 0 ? 0 : -1;
}

long sysshmem_alloc(t_sysshmem *shm, const char *name, long size, long flags) {
    if (!shm || !name) return -1;
    *shm = nullptr;
    if (size < 0) return -1;
    bool readonly = flags & SYSSHMEM_READONLY;
    bool create = size != 0;
    int oflag = readonly ? O_RDONLY : O_RDWR;
    if (create) {
        shm_unlink(name);
        // Exclusive, so that a region somebody slips in under the name after
        // the unlink is refused rather than used.
        oflag |= O_CREAT | O_EXCL;
    }
    int fd = shm_open(name, oflag, kAccessMode);
    if (fd < 0) return -1;
    auto fail = [&] {
        close(fd);
        if (create) shm_unlink(name);  // leave no empty region behind
        return -1L;
    };
    if (create && ftruncate(fd, static_cast<off_t>(size)) != 0) return fail();
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_size <= 0) return fail();
    int prot = readonly ? PROT_READ : PROT_READ | PROT_WRITE;
    void *address = mmap(nullptr, static_cast<size_t>(st.st_size), prot, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) return fail();
    auto *rec = reinterpret_cast<_sysshmem *>(sysmem_newptr(sizeof(_sysshmem)));
    if (!rec) {
        munmap(address, static_cast<size_t>(st.st_size));
        return fail();
    }
    rec->size = st.st_size;
    rec->address = address;
    rec->descriptor = fd;
    *shm = rec;
    return 0;
}

long sysshmem_open(t_sysshmem *shm, const char *name, long flags) { return sysshmem_alloc(shm, name, 0, flags); }

long sysshmem_close(t_sysshmem shm) {
    if (!shm) return -1;
    bool ok = true;
    if (shm->address && munmap(shm->address, static_cast<size_t>(shm->size)) != 0) ok = false;
    if (shm->descriptor >= 0 && close(static_cast<int>(shm->descriptor)) != 0) ok = false;
    sysmem_freeptr(shm);
    return ok ? 0 : -1;
}

long sysshmem_getsize(t_sysshmem shm) { return shm ? shm->size : 0; }

void *sysshmem_getptr(t_sysshmem shm) { return shm ? shm->address : nullptr; }

}  // extern "C"
