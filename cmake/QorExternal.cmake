# qor_add_external(<name> SOURCES <files...> [LIBRARIES <libraries...>]
#                  [VERSION <text>] [PROPERTIES <key> <value> ...]
#                  [OUTPUT_DIRECTORY <folder>])
# Builds an external: the bundle <folder>/<name>.qbo (the current binary
# folder by default) holding the shared library <name>.so, linked with the
# core library, and Info.json with the bundle's version ("version") and its
# "YorvObjectProperties" (string keys and values). Its sources include
# "qor/qor.h" and export "ext_main" (or "main") with C linkage; everything
# else stays hidden.
function(qor_add_external name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;OUTPUT_DIRECTORY" "SOURCES;LIBRARIES;PROPERTIES")
    if(NOT arg_OUTPUT_DIRECTORY)
        set(arg_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    if(NOT arg_VERSION)
        set(arg_VERSION ${PROJECT_VERSION})
    endif()
    set(bundle ${arg_OUTPUT_DIRECTORY}/${name}.qbo)
    add_library(${name} MODULE ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY ${bundle}
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${name} PRIVATE qor_core ${arg_LIBRARIES})
    qor_warnings(${name})

    set(properties "")
    list(LENGTH arg_PROPERTIES count)
    math(EXPR odd "${count} % 2")
    if(odd)
        message(FATAL_ERROR "qor_add_external(${name}): PROPERTIES takes keys and values in pairs")
    endif()
    set(separator "")
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE 0 ${last} 2)
            math(EXPR j "${i} + 1")
            list(GET arg_PROPERTIES ${i} key)
            list(GET arg_PROPERTIES ${j} value)
            foreach(text key value)
                string(REPLACE "\\" "\\\\" ${text} "${${text}}")
                string(REPLACE "\"" "\\\"" ${text} "${${text}}")
            endforeach()
            string(APPEND properties "${separator}\n        \"${key}\": \"${value}\"")
            set(separator ",")
        endforeach()
        string(APPEND properties "\n    ")
    endif()
    file(GENERATE OUTPUT ${bundle}/Info.json CONTENT
"{\n    \"version\": \"${arg_VERSION}\",\n    \"YorvObjectProperties\": {${properties}}\n}\n")
endfunction()
