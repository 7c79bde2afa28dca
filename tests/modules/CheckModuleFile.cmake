# Checks one built module file: its defined dynamic symbols are exactly the expected ones, and the
# shared libraries it needs are the renderer's library and the toolchain's runtime, nothing else
# (in particular nothing of the host side).
#
#   cmake -DMODULE=<file> -DNM=<nm> -DREADELF=<readelf> -DEXPECTED_SYMBOLS=<a,b,...> -P <this>

cmake_minimum_required(VERSION 3.25)

foreach(var MODULE NM READELF EXPECTED_SYMBOLS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
    OUTPUT_VARIABLE symbols_out ERROR_VARIABLE symbols_err RESULT_VARIABLE symbols_rc)
if(NOT symbols_rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${MODULE}: ${symbols_err}")
endif()
string(REGEX MATCHALL "[^\n]+" symbol_lines "${symbols_out}")
set(symbols "")
foreach(line IN LISTS symbol_lines)
    # "<address> <kind> <name>"; the name is the last field.
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND symbols "${name}")
endforeach()
list(SORT symbols)
string(REPLACE "," ";" expected "${EXPECTED_SYMBOLS}")
list(SORT expected)
if(NOT symbols STREQUAL expected)
    message(FATAL_ERROR "${MODULE} exports [${symbols}], expected exactly [${expected}]")
endif()

execute_process(COMMAND ${READELF} -d ${MODULE}
    OUTPUT_VARIABLE dynamic_out ERROR_VARIABLE dynamic_err RESULT_VARIABLE dynamic_rc)
if(NOT dynamic_rc EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${MODULE}: ${dynamic_err}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed_lines "${dynamic_out}")
set(needed "")
foreach(line IN LISTS needed_lines)
    string(REGEX REPLACE "^.*\\[([^]]+)\\]$" "\\1" library "${line}")
    list(APPEND needed "${library}")
endforeach()
if(NOT "libai.so" IN_LIST needed)
    message(FATAL_ERROR "${MODULE} does not need the renderer's library libai.so: [${needed}]")
endif()
# The language runtime and, in a sanitizer build, the sanitizers' runtimes may come along.
set(runtime "^(libstdc\\+\\+|libm|libgcc_s|libc|libasan|libubsan|ld-linux-x86-64)\\.so(\\.[0-9]+)*$")
foreach(library IN LISTS needed)
    if(NOT library STREQUAL "libai.so" AND NOT library MATCHES "${runtime}")
        message(FATAL_ERROR "${MODULE} needs ${library}, which is neither the renderer's "
                            "library nor the language runtime")
    endif()
endforeach()
message(STATUS "${MODULE}: exports [${symbols}], needs [${needed}]")
