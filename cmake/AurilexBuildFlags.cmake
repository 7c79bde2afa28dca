# Build flags shared by every target of the project.
#
# aurilex_fp_flags: the floating-point contract. The exporter must give the same bits in every
#   build, so no target may contract a*b+c into a fused multiply-add or use fast-math.
# aurilex_build_flags: aurilex_fp_flags plus the warning set of own code.

option(AURILEX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(AURILEX_FUZZ "Build the libFuzzer targets (clang), with both sanitizers on" OFF)

add_library(aurilex_fp_flags INTERFACE)
add_library(Aurilex::FpFlags ALIAS aurilex_fp_flags)
target_compile_options(aurilex_fp_flags INTERFACE -ffp-contract=off -fno-fast-math)

add_library(aurilex_build_flags INTERFACE)
add_library(Aurilex::BuildFlags ALIAS aurilex_build_flags)
target_link_libraries(aurilex_build_flags INTERFACE aurilex_fp_flags)
target_compile_options(aurilex_build_flags INTERFACE -Wall -Wextra -Werror)

if(AURILEX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "AURILEX_FUZZ needs clang (CXX=clang++)")
    endif()
    # Coverage for the fuzzer on everything it reaches, the Arnold layer included.
    set(AURILEX_SANITIZE ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(AURILEX_SANITIZE)
    # Applied globally so that the shared Arnold layer, the modules, the host and the tests all
    # carry the same runtime checks.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
