# Build settings shared by every target: compiler cache, warnings, sanitizers.

find_program(QOR_CCACHE ccache)
if(QOR_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER   ${QOR_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QOR_CCACHE})
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer: their reports need line
# tables only, and -O1 keeps every check while the build and the suite take
# far less time than unoptimised (docs/benchmarks.md).
if(QOR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g1)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
    # Clang's set of checks also has calls through a function pointer of
    # another type, which is how every method is called: each is registered
    # with its own signature and called through the dispatcher's generic
    # one, as the C interface defines. Its runtime's C++ part (the checks of
    # the library's classes) is linked by its C++ driver only: a program in C
    # that loads the library asks for it too.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(-fno-sanitize=function)
        add_link_options(-fsanitize-link-c++-runtime)
    endif()
endif()

# LLVM's linker where it is installed: it links the test programs and the
# externals in a quarter of the default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" QOR_LINKER_LLD)
if(QOR_LINKER_LLD)
    add_link_options(-fuse-ld=lld)
    # Optimised sanitizer builds, and every build with Clang, emit weak copies
    # of the standard library's string members in our objects; LLVM's linker
    # would take a test's copy of a whole product source out of its archive to
    # satisfy GoogleTest's use of one, dragging in what that source calls.
    # Naming the standard library first lets its own definitions answer.
    if(QOR_SANITIZE OR QOR_SANITIZE_THREAD OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_link_options(-Wl,--push-state,--no-as-needed,-lstdc++,--pop-state)
    endif()
endif()
# Whether the system's linker packs relative relocations into a bitmap, with
# the version mark the C library's loader asks of such a file (the library
# uses it: see CMakeLists.txt).
check_linker_flag(CXX "-fuse-ld=bfd;-Wl,-z,pack-relative-relocs" QOR_LINKER_BFD_PACKS_RELOCS)

# ThreadSanitizer: QOR_SANITIZE_THREAD is defined for code (tests above all)
# that cannot run under it.
if(QOR_SANITIZE_THREAD)
    if(QOR_SANITIZE)
        message(FATAL_ERROR "QOR_SANITIZE and QOR_SANITIZE_THREAD cannot be combined")
    endif()
    # Its reports need line tables only, and it checks as well at -O1 as at
    # -O2: together they take a third off the time the build takes.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g1)
    add_link_options(-fsanitize=thread)
    add_compile_definitions(QOR_SANITIZE_THREAD=1)
endif()

# Fuzzing: every target is instrumented for libFuzzer and AddressSanitizer;
# the fuzz targets add libFuzzer's main when they link.
if(QOR_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address)
endif()

function(qor_warnings target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>
        $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wno-unused-parameter>)
endfunction()

# The source revision shown in the version text. It goes into one generated
# source file, so that a new commit recompiles that file alone.
function(qor_git_revision target)
    execute_process(COMMAND git rev-parse --short HEAD
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE QOR_SOURCE_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT QOR_SOURCE_REVISION)
        set(QOR_SOURCE_REVISION "unknown")
    endif()
    configure_file(${CMAKE_SOURCE_DIR}/cmake/revision.cpp.in
                   ${CMAKE_BINARY_DIR}/generated/revision.cpp @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/revision.cpp)
endfunction()
