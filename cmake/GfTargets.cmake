# Flags every target of ours carries.
add_library(gf_warnings INTERFACE)
target_compile_options(gf_warnings INTERFACE -Wall -Wextra)
if(GF_WERROR)
  target_compile_options(gf_warnings INTERFACE -Werror)
endif()
# A unity build compiles every source as an included file, where gcc takes
# the types a source keeps in an unnamed namespace for a header's
# (-Wsubobject-linkage): no source is ever included twice.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(gf_warnings INTERFACE -Wno-subobject-linkage)
endif()

if(GF_SANITIZE)
  # Without the vptr check: Boost 1.74's constant error categories fail it,
  # so any failed Boost.Filesystem call in our code ended the process and
  # its failure path could not be tested.
  set(GF_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${GF_SANITIZE_FLAGS} -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
endif()

# How the sanitizers run our programs: leaks checked, the first report
# ends the process, and an abort (a failed assertion, std::terminate)
# prints where it happened instead of ending the program without a word.
# The tests' launcher sets it; in a sanitizer or fuzz tree it is also
# written down for what runs the tree's programs from outside (bench/run,
# fuzz/run), one VAR=value a line.
set(GF_SANITIZER_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:handle_abort=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
if(GF_SANITIZE OR GF_FUZZ)
  list(JOIN GF_SANITIZER_ENV "\n" _gf_sanitizer_lines)
  file(WRITE "${CMAKE_BINARY_DIR}/sanitizer-env.txt" "${_gf_sanitizer_lines}\n")
endif()

if(GF_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "GF_FUZZ=ON needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(GF_SANITIZE)
    message(FATAL_ERROR "GF_FUZZ=ON brings its own sanitizers: leave GF_SANITIZE off")
  endif()
  # Everything is instrumented for coverage; only the fuzz targets link the
  # fuzzer's main. The vptr check is left out as in the sanitizer build.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr
                      -fno-sanitize-recover=all -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()

# gf_library(NAME [INTERFACE] SOURCES ... LIBS ... [INCLUDES ...])
# A subsystem's library. Until its first source lands it is an INTERFACE
# target so dependants can already link it.
function(gf_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE gf_warnings)
    target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    target_include_directories(${name} INTERFACE ${ARG_INCLUDES})
  endif()
endfunction()

# Adds warnings to an executable or other target of ours.
function(gf_own_target name)
  target_link_libraries(${name} PRIVATE gf_warnings)
endfunction()

# A module loaded into a process we do not build must not carry the
# sanitizer runtime (it has to come first in its process).
function(gf_unsanitized_module name)
  if(GF_SANITIZE OR GF_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
    target_link_options(${name} PRIVATE -fno-sanitize=all)
  endif()
endfunction()
