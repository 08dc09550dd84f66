// Named semaphores and named shared memory.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "probe_objects.h"
#include "qor/qor.h"

namespace {

// The process id keeps simultaneous runs apart: "count" in process 1234 gives
// "/qortest_count_1234". The same word gives the same name again, so each test picks its own.
// Callers cut the leading slash off with substr(1) to build a path.
std::string unique_name(const char *what) { return std::string("/qortest_") + what + "_" + std::to_string(getpid()); }

// The access bits of a named object, as the OS keeps it under /dev/shm.
int access_bits(const std::string &file) {
    struct stat st{};
    // A missing file gives -1, which no masked mode can equal.
    if (stat(file.c_str(), &st) != 0) return -1;
    // st_mode also carries the file type: a regular file of mode 0600 reads 0100600, and the mask
    // leaves 0600.
    return static_cast<int>(st.st_mode & 0777);
}

TEST(Semaphores, NullArguments) {
    t_syssem sem = nullptr;
    EXPECT_EQ(syssem_create(nullptr, "/x", 0, 0), -1);
    EXPECT_EQ(syssem_create(&sem, nullptr, 0, 0), -1);
    EXPECT_EQ(syssem_open(&sem, nullptr), -1);
    EXPECT_EQ(syssem_wait(nullptr), -1);
    EXPECT_EQ(syssem_trywait(nullptr), -1);
    EXPECT_EQ(syssem_post(nullptr), -1);
    // Closing nothing counts as success here, whereas sysshmem_close answers -1 for null.
    EXPECT_EQ(syssem_close(nullptr), 0);
}

TEST(Semaphores, CreateCountsAndIsPrivateToItsUser) {
    std::string name = unique_name("count");
    t_syssem sem = nullptr;
    ASSERT_EQ(syssem_create(&sem, name.c_str(), 0, 2), 0);
    ASSERT_NE(sem, nullptr);
    // glibc keeps a named semaphore as a file with "sem." before the name without its slash.
    EXPECT_EQ(access_bits("/dev/shm/sem." + name.substr(1)), 0600);
    EXPECT_EQ(syssem_trywait(sem), 0);
    // The count is 1 by now, so this wait returns at once. At 0 it would block the test, which is
    // why the empty case below uses trywait.
    EXPECT_EQ(syssem_wait(sem), 0);
    EXPECT_EQ(syssem_trywait(sem), -1) << "the initial count was 2";
    EXPECT_EQ(syssem_post(sem), 0);
    EXPECT_EQ(syssem_trywait(sem), 0);
    EXPECT_EQ(syssem_close(sem), 0);
}

TEST(Semaphores, ASecondCreateOfTheNameFailsAndTheFirstStillWorks) {
    std::string name = unique_name("twice");
    t_syssem first = nullptr, second = nullptr, opened = nullptr;
    ASSERT_EQ(syssem_create(&first, name.c_str(), 0, 0), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(syssem_create(&second, name.c_str(), 0, 5), -1);
    // Runs while stderr is still captured, so whatever it writes there ends up in err.
    qor::test::serve_posts();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(err.find("exists already"), std::string::npos) << err;

    // The first one is the same semaphore it was: what is posted through it
    // reaches one who opens the name, and the failed create added no count.
    ASSERT_EQ(syssem_open(&opened, name.c_str()), 0);
    // The count is still the 0 of the first create; had the failed create's 5 taken hold, this
    // would succeed.
    EXPECT_EQ(syssem_trywait(opened), -1);
    EXPECT_EQ(syssem_post(first), 0);
    EXPECT_EQ(syssem_trywait(opened), 0);
    EXPECT_EQ(syssem_close(opened), 0);
    EXPECT_EQ(syssem_close(first), 0);

    // Its maker closed it: the name is free again.
    t_syssem again = nullptr;
    EXPECT_EQ(syssem_open(&again, name.c_str()), -1);
    ASSERT_EQ(syssem_create(&again, name.c_str(), 0, 0), 0);
    EXPECT_EQ(syssem_close(again), 0);
}

TEST(SharedMemory, NullArgumentsAndMissingRegions) {
    t_sysshmem shm = nullptr;
    EXPECT_EQ(sysshmem_alloc(nullptr, "/x", 16, 0), -1);
    EXPECT_EQ(sysshmem_alloc(&shm, nullptr, 16, 0), -1);
    EXPECT_EQ(sysshmem_alloc(&shm, unique_name("negative").c_str(), -5, 0), -1);
    EXPECT_EQ(sysshmem_open(&shm, unique_name("missing").c_str(), 0), -1);
    // Three of the failing calls were given this handle, and none has left anything in it.
    EXPECT_EQ(shm, nullptr);
    EXPECT_EQ(sysshmem_close(nullptr), -1);
    EXPECT_EQ(sysshmem_getsize(nullptr), 0);
    EXPECT_EQ(sysshmem_getptr(nullptr), nullptr);
}

TEST(SharedMemory, AnotherProcessMapsTheSameBytes) {
    std::string name = unique_name("region");
    std::string semname = unique_name("region_sem");
    t_sysshmem made = nullptr;
    ASSERT_EQ(sysshmem_alloc(&made, name.c_str(), 4096, 0), 0);
    EXPECT_EQ(sysshmem_getsize(made), 4096);
    EXPECT_EQ(access_bits("/dev/shm/" + name.substr(1)), 0600);
    char *bytes = static_cast<char *>(sysshmem_getptr(made));
    ASSERT_NE(bytes, nullptr);
    std::strcpy(bytes, "from the maker");

    t_syssem done = nullptr;
    // Starts at 0, so the wait below holds until the child posts.
    ASSERT_EQ(syssem_create(&done, semname.c_str(), 0, 0), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs on into the remaining tests nor flushes
    // copied stdio buffers. Its exit code tells the step that failed: 2 for opening, 3 for size or
    // text, 4 for closing.
    if (child == 0) {
        // The other process: open both by name, check and answer.
        t_sysshmem shm = nullptr;
        t_syssem sem = nullptr;
        if (sysshmem_open(&shm, name.c_str(), 0) != 0 || syssem_open(&sem, semname.c_str()) != 0) _exit(2);
        char *p = static_cast<char *>(sysshmem_getptr(shm));
        if (sysshmem_getsize(shm) != 4096 || std::strcmp(p, "from the maker") != 0) _exit(3);
        // Offset 100 is well past the 15 bytes of the maker's text, so both strings fit in the
        // region. The post comes after the copy so that the waiting parent finds it complete.
        std::strcpy(p + 100, "from the other");
        syssem_post(sem);
        _exit(sysshmem_close(shm) == 0 ? 0 : 4);
    }
    EXPECT_EQ(syssem_wait(done), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_STREQ(bytes + 100, "from the other");

    // Opened read-only in this process too: the same bytes, the same size.
    t_sysshmem reader = nullptr;
    ASSERT_EQ(sysshmem_open(&reader, name.c_str(), SYSSHMEM_READONLY), 0);
    EXPECT_EQ(sysshmem_getsize(reader), 4096);
    EXPECT_STREQ(static_cast<char *>(sysshmem_getptr(reader)) + 100, "from the other");
    EXPECT_EQ(sysshmem_close(reader), 0);

    EXPECT_EQ(syssem_close(done), 0);
    EXPECT_EQ(sysshmem_close(made), 0);
    shm_unlink(name.c_str());
}

TEST(SharedMemory, CreatingAgainStartsAFreshRegion) {
    std::string name = unique_name("fresh");
    t_sysshmem a = nullptr, b = nullptr;
    ASSERT_EQ(sysshmem_alloc(&a, name.c_str(), 100, 0), 0);
    static_cast<char *>(sysshmem_getptr(a))[0] = 'x';
    // Unlike a semaphore's, this name can be created again while the first region is open. The new
    // region has its own size and does not show the 'x' written through a.
    ASSERT_EQ(sysshmem_alloc(&b, name.c_str(), 8192, 0), 0);
    EXPECT_EQ(sysshmem_getsize(b), 8192);
    EXPECT_EQ(static_cast<char *>(sysshmem_getptr(b))[0], 0);
    EXPECT_EQ(static_cast<char *>(sysshmem_getptr(a))[0], 'x') << "the old mapping stays valid";
    EXPECT_EQ(sysshmem_close(a), 0);
    EXPECT_EQ(sysshmem_close(b), 0);
    shm_unlink(name.c_str());
}

}  // namespace
