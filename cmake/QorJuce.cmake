# The toolkit: JUCE's modules, copied from the installed module tree into the
# build folder once, with the repository's patch series applied to the copy
# (platform/juce-patches/, applied in the order of its "series" file; what
# each patch adds is in docs/platform.md). Every module the library uses is
# compiled from that copy, once, into an object library qor_<module>; the
# library takes all of them, and test programs that compile a source of the
# library for themselves take the ones they need.
#
# One entry of QOR_JUCE_MODULES per module, in dependency order.
set(QOR_JUCE_MODULES juce_core juce_audio_basics juce_events juce_graphics juce_data_structures juce_gui_basics)
# The modules that ThreadSanitizer checks with our code (see below).
set(QOR_JUCE_THREAD_CHECKED_MODULES juce_core juce_events)

# How the library builds JUCE's modules; a test or fuzz program that compiles
# one of the library's sources for itself builds them the same way. Modal
# loops serve the receiver's nested "run" and, later, synchronous dialogs.
set(QOR_JUCE_DEFINITIONS
    JUCE_STANDALONE_APPLICATION=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
foreach(module IN LISTS QOR_JUCE_MODULES)
    list(APPEND QOR_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
list(APPEND QOR_JUCE_DEFINITIONS $<IF:$<CONFIG:DEBUG>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

set(QOR_JUCE_PATCH_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform/juce-patches)
set(QOR_JUCE_COPY ${CMAKE_BINARY_DIR}/juce-modules)

# The copy is made again when the module list, a patch or the series changes.
file(STRINGS ${QOR_JUCE_PATCH_DIR}/series _series REGEX "^[^#].*")
set(_stamp_text "${JUCE_MODULES_DIR};${QOR_JUCE_MODULES}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QOR_JUCE_PATCH_DIR}/series)
foreach(p IN LISTS _series)
    file(SHA256 ${QOR_JUCE_PATCH_DIR}/${p} _hash)
    string(APPEND _stamp_text ";${p}=${_hash}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QOR_JUCE_PATCH_DIR}/${p})
endforeach()
set(_stamp ${QOR_JUCE_COPY}/.qor-patched)
set(_old_stamp "")
if(EXISTS ${_stamp})
    file(READ ${_stamp} _old_stamp)
endif()
if(NOT _old_stamp STREQUAL _stamp_text)
    message(STATUS "Copying JUCE modules to ${QOR_JUCE_COPY} and applying the patch series")
    file(REMOVE_RECURSE ${QOR_JUCE_COPY})
    file(MAKE_DIRECTORY ${QOR_JUCE_COPY})
    foreach(module IN LISTS QOR_JUCE_MODULES)
        file(COPY ${JUCE_MODULES_DIR}/${module} DESTINATION ${QOR_JUCE_COPY})
    endforeach()
    foreach(p IN LISTS _series)
        execute_process(COMMAND patch -p1 --batch --forward --silent -d ${QOR_JUCE_COPY} -i ${QOR_JUCE_PATCH_DIR}/${p}
            RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "JUCE patch ${p} does not apply:\n${_out}")
        endif()
    endforeach()
    file(WRITE ${_stamp} "${_stamp_text}")
endif()

# What every user of the modules' headers needs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
add_library(qor_juce_headers INTERFACE)
target_include_directories(qor_juce_headers SYSTEM INTERFACE ${QOR_JUCE_COPY})
target_compile_definitions(qor_juce_headers INTERFACE ${QOR_JUCE_DEFINITIONS})
# URL streams speak HTTP and HTTPS through libcurl (libcurl4-gnutls-dev; its
# header lies in the system's include folder).
target_link_libraries(qor_juce_headers INTERFACE juce::juce_atomic_wrapper PkgConfig::FREETYPE jpeg png z rt curl-gnutls
    Threads::Threads ${CMAKE_DL_LIBS})

foreach(module IN LISTS QOR_JUCE_MODULES)
    add_library(qor_${module} OBJECT ${QOR_JUCE_COPY}/${module}/${module}.cpp)
    target_link_libraries(qor_${module} PRIVATE qor_juce_headers)
    set_target_properties(qor_${module} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    # The sanitizer builds check our code, not the toolkit's: the modules are
    # compiled there without instrumentation, optimisation or debug
    # information, the quickest to compile (the interceptors still see every
    # lock and allocation the toolkit makes). Under ThreadSanitizer the core
    # and events modules stay instrumented: their threads, timers and
    # message queue hand work to ours through atomics the checker must see.
    set(_checked OFF)
    if(QOR_SANITIZE_THREAD AND module IN_LIST QOR_JUCE_THREAD_CHECKED_MODULES)
        set(_checked ON)
    endif()
    if((QOR_SANITIZE OR QOR_SANITIZE_THREAD) AND NOT _checked)
        set_property(TARGET qor_${module} PROPERTY COMPILE_OPTIONS "")
        target_compile_options(qor_${module} PRIVATE -g0 -O0)
    else()
        # Line tables are enough to read a backtrace through the toolkit,
        # and cost far less to make than full debug information.
        target_compile_options(qor_${module} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
    endif()
endforeach()

# The core module's web streams speak HTTP and HTTPS through libcurl (linked
# above); only that module's own source reads the switch.
target_compile_options(qor_juce_core PRIVATE -UJUCE_USE_CURL -DJUCE_USE_CURL=1)
