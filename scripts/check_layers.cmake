# The layering check: every source of a product folder may include headers of
# its own layer and of the layers below it, never of a layer above. Any
# source may include the exported interface ("qor/..."); an external
# (externals/<name>/) includes the exported interface alone.
#
#   cmake -P scripts/check_layers.cmake                  # the tree it sits in
#   cmake -DROOT=<folder> -P scripts/check_layers.cmake  # another tree
#
# Fails naming each file and line that includes upward. Code that must reach
# a higher layer's internals does so through a table of functions that the
# higher layer fills at start-up (kernel/system/file_services.h,
# kernel/system/interfaces.h, patcher/editing/editor_services.h).

cmake_minimum_required(VERSION 3.22)

# The layers, lowest first: this list is the order.
set(QOR_LAYERS platform kernel formats files patcher objects app desktop graphics editor content media)

if(NOT ROOT)
    get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# The line of file `path` on which `text` first stands.
function(line_of path text out)
    file(READ "${path}" content)
    string(FIND "${content}" "${text}" at)
    set(line 0)
    if(at GREATER_EQUAL 0)
        string(SUBSTRING "${content}" 0 ${at} before)
        string(REGEX MATCHALL "\n" breaks "${before}")
        list(LENGTH breaks line)
        math(EXPR line "${line} + 1")
    endif()
    set(${out} ${line} PARENT_SCOPE)
endfunction()

set(include_regex "^[ \t]*#[ \t]*include[ \t]*[\"<]([A-Za-z0-9_]+)/[^\">]*[\">]")
set(violations)
set(checked 0)

# Each source of a folder, with the folders it may include.
function(check_folder folder allowed what)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false
        "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp")
    list(LENGTH sources n)
    math(EXPR total "${checked} + ${n}")
    set(checked ${total} PARENT_SCOPE)
    set(found ${violations})
    foreach(path IN LISTS sources)
        file(STRINGS "${path}" lines REGEX "${include_regex}")
        foreach(line IN LISTS lines)
            string(REGEX MATCH "${include_regex}" directive "${line}")
            set(target "${CMAKE_MATCH_1}")
            if(target STREQUAL "qor" OR target IN_LIST allowed)
                continue()
            endif()
            if(NOT target IN_LIST QOR_LAYERS AND NOT target STREQUAL "externals")
                continue()  # a library's own folder, such as <juce_core/...>
            endif()
            line_of("${path}" "${directive}" number)
            file(RELATIVE_PATH shown "${ROOT}" "${path}")
            string(STRIP "${directive}" directive)
            if(what STREQUAL "")
                list(APPEND found "${shown}:${number}: ${directive}: ${target}/ is above ${folder}/")
            else()
                list(APPEND found "${shown}:${number}: ${directive}: ${what}")
            endif()
        endforeach()
    endforeach()
    set(violations ${found} PARENT_SCOPE)
endfunction()

set(below)
foreach(layer IN LISTS QOR_LAYERS)
    list(APPEND below ${layer})
    if(EXISTS "${ROOT}/${layer}")
        check_folder(${layer} "${below}" "")
    endif()
endforeach()
check_folder(include "" "the exported interface includes only itself")
check_folder(externals "" "an external includes only the exported interface (qor/...)")

if(violations)
    list(LENGTH violations count)
    string(REPLACE ";" "\n  " listed "${violations}")
    string(REPLACE ";" " < " order "${QOR_LAYERS}")
    message(FATAL_ERROR "layering: ${count} include(s) reach a layer above their own "
                        "(the order, lowest first: ${order}):\n  ${listed}\n")
endif()
message(STATUS "layering: ${checked} sources include only their own layer and those below it")
