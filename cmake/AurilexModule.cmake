# The loadable plug-in module, one per host generation, from the one plug-in library of that
# generation. The per-host settings live in c4d_r21/ and c4d_r19/; what every module shares lives
# here.
#
# aurilex_add_module(<flavour>
#     SUFFIX <extension>          file extension the host looks for (".xdl64", ".cdl64")
#     EXPORTS <version script>    the module's whole dynamic interface; everything else is local
#     [MODULE_ID <id>             host framework module identifier, announced at load time
#      DEPENDENCIES <id>...])     host frameworks the module needs
#
# Builds aurilex_module_<flavour lower case> (ALIAS Aurilex::Module<flavour>) as
# ${CMAKE_BINARY_DIR}/modules/AurilexArnoldTranslator<extension>.

set(AURILEX_MODULE_TEMPLATE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(aurilex_add_module flavour)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUFFIX;EXPORTS;MODULE_ID" "DEPENDENCIES")
    if(NOT arg_SUFFIX OR NOT arg_EXPORTS)
        message(FATAL_ERROR "aurilex_add_module(${flavour}): SUFFIX and EXPORTS are required")
    endif()
    if(NOT arg_MODULE_ID STREQUAL "" AND arg_DEPENDENCIES STREQUAL "")
        message(FATAL_ERROR "aurilex_add_module(${flavour}): a MODULE_ID needs DEPENDENCIES")
    endif()
    if(arg_DEPENDENCIES AND NOT arg_MODULE_ID)
        message(FATAL_ERROR "aurilex_add_module(${flavour}): DEPENDENCIES need a MODULE_ID")
    endif()
    get_filename_component(exports ${arg_EXPORTS} ABSOLUTE)

    string(TOLOWER ${flavour} suffix)
    set(target aurilex_module_${suffix})

    # The framework's registration is generated, as the host SDK's own build would: a static
    # object whose constructor fills g_maxon before the host reads it. A host generation without
    # the framework gets a unit that says so and registers nothing.
    if(arg_MODULE_ID)
        set(quoted "")
        foreach(dependency IN LISTS arg_DEPENDENCIES)
            list(APPEND quoted "\"${dependency}\"")
        endforeach()
        list(JOIN quoted ", " AURILEX_MODULE_FRAMEWORKS)
        list(LENGTH arg_DEPENDENCIES AURILEX_MODULE_FRAMEWORK_COUNT)
        set(AURILEX_MODULE_ID ${arg_MODULE_ID})
        set(template ModuleRegistration.cpp.in)
    else()
        set(template NoModuleRegistration.cpp.in)
    endif()
    set(registration ${CMAKE_CURRENT_BINARY_DIR}/${target}_registration.cpp)
    configure_file(${AURILEX_MODULE_TEMPLATE_DIR}/${template} ${registration} @ONLY)

    add_library(${target} MODULE ${registration})
    add_library(Aurilex::Module${flavour} ALIAS ${target})
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME AurilexArnoldTranslator
        PREFIX ""
        SUFFIX ${arg_SUFFIX}
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${exports})
    # Whole archive: every object of the plug-in goes into the module, whether or not the entry
    # refers to it; the entry itself is pulled in by C4D::ModuleEntry. The renderer's library is
    # the only shared library of the project that the module needs at run time; the host is
    # reached through its function table alone.
    target_link_libraries(${target} PRIVATE
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,Aurilex::Plugin${flavour}>"
        C4D::ModuleEntry${flavour}
        Arnold::ai
        Aurilex::BuildFlags)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${exports}")
    # A sanitizer build leaves the runtime's symbols to the loading program.
    if(NOT AURILEX_SANITIZE)
        target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
endfunction()
