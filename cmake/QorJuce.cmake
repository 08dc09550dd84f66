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
# Modules of which only a few parts are compiled: each entry names the module
# and the sources of it to compile, with ":" between them. Such a module is
# copied and patched like the others but not announced to the rest
# (JUCE_MODULE_AVAILABLE_...), so none of the toolkit's code that a full module
# would bring (juce_gui_extra's X embedding, say) is pulled in. The colour
# panel takes juce_gui_extra's colour selector; the code editors take its
# code document, code editor component and C-family and Lua tokenisers.
set(QOR_JUCE_PARTIAL_MODULES "juce_gui_extra:misc/juce_ColourSelector.cpp:code_editor/juce_CodeDocument.cpp:code_editor/juce_CodeEditorComponent.cpp:code_editor/juce_CPlusPlusCodeTokeniser.cpp:code_editor/juce_LuaCodeTokeniser.cpp")
set(QOR_JUCE_PARTIAL_MODULE_NAMES)
foreach(entry IN LISTS QOR_JUCE_PARTIAL_MODULES)
    string(REPLACE ":" ";" _parts "${entry}")
    list(GET _parts 0 _name)
    list(APPEND QOR_JUCE_PARTIAL_MODULE_NAMES ${_name})
endforeach()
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
set(_stamp_text "${JUCE_MODULES_DIR};${QOR_JUCE_MODULES};${QOR_JUCE_PARTIAL_MODULE_NAMES}")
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
    foreach(module IN LISTS QOR_JUCE_MODULES QOR_JUCE_PARTIAL_MODULE_NAMES)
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
# header lies in the system's include folder), which is opened with the first
# request rather than linked: it brings some thirty libraries of its own that
# every start of the program would load and relocate.
# The typeface list looks families up through fontconfig's cache.
target_link_libraries(qor_juce_headers INTERFACE juce::juce_atomic_wrapper PkgConfig::FREETYPE ${FONTCONFIG_LIBRARY} jpeg
    png z rt Threads::Threads ${CMAKE_DL_LIBS})

# A partial module is compiled from a generated source that includes the
# module's header and the sources named.
foreach(entry IN LISTS QOR_JUCE_PARTIAL_MODULES)
    string(REPLACE ":" ";" _parts "${entry}")
    list(POP_FRONT _parts _name)
    set(_text "// Generated by cmake/QorJuce.cmake: the parts of ${_name} that the library uses.\n")
    string(APPEND _text "#include <${_name}/${_name}.h>\n")
    foreach(part IN LISTS _parts)
        string(APPEND _text "#include <${_name}/${part}>\n")
    endforeach()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/juce-partial/${_name}.cpp CONTENT "${_text}")
endforeach()
set(QOR_JUCE_BUILT_MODULES ${QOR_JUCE_MODULES} ${QOR_JUCE_PARTIAL_MODULE_NAMES})

foreach(module IN LISTS QOR_JUCE_BUILT_MODULES)
    if(module IN_LIST QOR_JUCE_PARTIAL_MODULE_NAMES)
        add_library(qor_${module} OBJECT ${CMAKE_BINARY_DIR}/juce-partial/${module}.cpp)
    else()
        add_library(qor_${module} OBJECT ${QOR_JUCE_COPY}/${module}/${module}.cpp)
    endif()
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

# The core module's web streams speak HTTP and HTTPS through libcurl (opened
# on first use, above); only that module's own source reads the switches.
target_compile_options(qor_juce_core PRIVATE -UJUCE_USE_CURL -DJUCE_USE_CURL=1 -DJUCE_LOAD_CURL_SYMBOLS_LAZILY=1)

# qor_sources_including_toolkit(<out-var> DIRS <folders...> SOURCES <sources...>)
# Those of the sources that include a toolkit module's header, directly or
# through headers of the folders named (an include is looked up beside the
# file and from the project's root). Such sources spend most of their compile
# time parsing the toolkit's headers; they are compiled with those
# precompiled. The answer only speeds the build: a source left out still
# compiles.
function(qor_sources_including_toolkit out)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DIRS;SOURCES")
    list(TRANSFORM arg_DIRS PREPEND ${PROJECT_SOURCE_DIR}/)
    list(TRANSFORM arg_DIRS APPEND /*.h)
    file(GLOB_RECURSE _headers ${arg_DIRS})
    # _toolkit_<path> is set for each header found; the others keep the
    # headers they include, as paths, for the next round.
    set(_pending)
    foreach(h IN LISTS _headers)
        _qor_included_files(_files _direct ${h})
        if(_direct)
            set(_toolkit_${h} TRUE)
        else()
            list(APPEND _pending ${h})
            set(_includes_of_${h} ${_files})
        endif()
    endforeach()
    # A header that includes one found already is found too, until none is added.
    set(_added TRUE)
    while(_added)
        set(_added FALSE)
        set(_still)
        foreach(h IN LISTS _pending)
            _qor_any_found(_hit ${_includes_of_${h}})
            if(_hit)
                set(_toolkit_${h} TRUE)
                set(_added TRUE)
            else()
                list(APPEND _still ${h})
            endif()
        endforeach()
        set(_pending ${_still})
    endwhile()
    set(_result)
    foreach(src IN LISTS arg_SOURCES)
        _qor_included_files(_files _direct ${src})
        _qor_any_found(_hit ${_files})
        if(_direct OR _hit)
            list(APPEND _result ${src})
        endif()
    endforeach()
    set(${out} ${_result} PARENT_SCOPE)
endfunction()

# Whether any of the files given is a header found to include the toolkit
# (_toolkit_<path> set in the caller).
function(_qor_any_found out)
    foreach(f IN LISTS ARGN)
        if(_toolkit_${f})
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# The project's files a file may include (each name beside it and from the
# project's root; only one of them exists), and whether it includes a toolkit module's header itself.
function(_qor_included_files out_files out_direct file)
    file(STRINGS ${file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    set(_direct FALSE)
    if(_lines MATCHES "<juce_")
        set(_direct TRUE)
    endif()
    get_filename_component(_dir ${file} DIRECTORY)
    set(_files)
    foreach(line IN LISTS _lines)
        if(line MATCHES "\"([^\"]+)\"")
            list(APPEND _files ${_dir}/${CMAKE_MATCH_1} ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(${out_files} ${_files} PARENT_SCOPE)
    set(${out_direct} ${_direct} PARENT_SCOPE)
endfunction()
