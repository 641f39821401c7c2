# Build helpers shared by every deliverable. Read docs/architecture.md first.

set(LV_PLATFORM_INCLUDE ${CMAKE_SOURCE_DIR}/platform/include)
set(LV_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/LvTestGroups.cmake)
# Test cases CTest runs in one process at most (a suite larger than this is split).
set(LV_TEST_GROUP_SIZE 50 CACHE STRING "Most test cases one CTest test runs")
# Seconds each test group took in a whole run (see LvTestGroups.cmake): the longest start first.
set(LV_TEST_COSTS ${CMAKE_CURRENT_LIST_DIR}/testcosts.txt)
# The test groups that run threads, run again under ThreadSanitizer (label tsan).
set(LV_TSAN_GROUPS ${CMAKE_CURRENT_LIST_DIR}/tsantests.txt)

# lv_pkg_modules(<prefix> [REQUIRED] IMPORTED_TARGET <module>...): pkg-config's modules as the
# imported target PkgConfig::<prefix>, and <prefix>_FOUND, as pkg_check_modules() makes them,
# from two pkg-config runs (--cflags, --libs) where pkg_check_modules() makes four a module and
# fifteen more: a fresh configure ran pkg-config about 200 times, some 15 s on a busy machine,
# and the test command configures three build folders. The answers are kept in the cache.
function(lv_pkg_modules prefix)
  cmake_parse_arguments(PARSE_ARGV 1 a "REQUIRED;IMPORTED_TARGET" "" "")
  set(mods ${a_UNPARSED_ARGUMENTS})
  if(NOT "$CACHE{_LV_PKG_${prefix}}" STREQUAL "${mods}")
    if(NOT PKG_CONFIG_EXECUTABLE)
      find_package(PkgConfig REQUIRED)
    endif()
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --print-errors --cflags ${mods}
                    OUTPUT_VARIABLE cflags ERROR_VARIABLE err RESULT_VARIABLE rc1 OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --print-errors --libs ${mods}
                    OUTPUT_VARIABLE libs ERROR_VARIABLE err2 RESULT_VARIABLE rc2 OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc1 EQUAL 0 AND rc2 EQUAL 0)
      set(found TRUE)
    else()
      set(found FALSE)
      string(STRIP "${err}${err2}" err)
      if(a_REQUIRED)
        message(FATAL_ERROR "pkg-config found no ${mods}: ${err}")
      endif()
      message(STATUS "pkg-config found no ${mods}")
    endif()
    set(_LV_PKG_${prefix}_FOUND ${found} CACHE INTERNAL "")
    set(_LV_PKG_${prefix}_CFLAGS "${cflags}" CACHE INTERNAL "")
    set(_LV_PKG_${prefix}_LIBS "${libs}" CACHE INTERNAL "")
    set(_LV_PKG_${prefix} "${mods}" CACHE INTERNAL "")
  endif()
  set(${prefix}_FOUND $CACHE{_LV_PKG_${prefix}_FOUND} PARENT_SCOPE)
  if(NOT $CACHE{_LV_PKG_${prefix}_FOUND} OR TARGET PkgConfig::${prefix})
    return()
  endif()
  add_library(PkgConfig::${prefix} INTERFACE IMPORTED)
  separate_arguments(cflags UNIX_COMMAND "$CACHE{_LV_PKG_${prefix}_CFLAGS}")
  separate_arguments(libs UNIX_COMMAND "$CACHE{_LV_PKG_${prefix}_LIBS}")
  set(incs "")
  set(copts "")
  foreach(f IN LISTS cflags)
    if(f MATCHES "^-I(.+)$")
      list(APPEND incs "${CMAKE_MATCH_1}")
    else()
      list(APPEND copts "${f}")
    endif()
  endforeach()
  set(ldirs "")
  set(llibs "")
  set(lopts "")
  foreach(f IN LISTS libs)
    if(f MATCHES "^-L(.+)$")
      list(APPEND ldirs "${CMAKE_MATCH_1}")
    elseif(f MATCHES "^-l.")
      list(APPEND llibs "${f}")
    else()
      list(APPEND lopts "${f}")
    endif()
  endforeach()
  set_target_properties(PkgConfig::${prefix} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${incs}" INTERFACE_COMPILE_OPTIONS "${copts}"
    INTERFACE_LINK_DIRECTORIES "${ldirs}" INTERFACE_LINK_LIBRARIES "${llibs}"
    INTERFACE_LINK_OPTIONS "${lopts}")
endfunction()

# Unity builds: the targets of these directories (and of every directory below them)
# compile their sources in batches of LV_UNITY_BATCH files, one compiler run per batch,
# which spares parsing the same headers again for every file. Listing a directory here is
# the whole switch; it needs the directory's files to keep their file-local names
# (static functions, anonymous namespaces, macros) apart. A file that cannot join a batch
# gets the source property SKIP_UNITY_BUILD_INCLUSION. -DLV_UNITY=OFF builds file by file.
option(LV_UNITY "Unity builds of the directories in LV_UNITY_DIRS" ON)
set(LV_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")
# Test programs repeat the precompiled header's load (several CPU seconds) in every compiler
# run and their files are small: they take larger batches.
set(LV_UNITY_TEST_BATCH 16 CACHE STRING "Source files per unity batch of a test program")
# Every root of the tree: a new directory joins the unity build by itself.
set(LV_UNITY_DIRS platform libs extlibs converters plugins app)

# Files of listed directories that keep file-local names another file of their target
# also uses (paths relative to the top): they compile on their own. The directory's own
# CMakeLists.txt may mark such files too.
set(LV_UNITY_SKIP
  extlibs/ctlkit/colorsample.cpp extlibs/ctlkit/ctls32.cpp extlibs/ctlkit/edtintupdn.cpp
  extlibs/ctlkit/edtupdn.cpp extlibs/ctlkit/freehand.cpp extlibs/ctlkit/hist.cpp
  extlibs/ctlkit/selectangle.cpp extlibs/ctlkit/slider.cpp extlibs/ctlkit/spline.cpp
  extlibs/ctlkit/splineex.cpp
  libs/hostapi/tests/test_preview.cpp)

# add_subdirectory() with the unity setting of the directory (relative to the top).
function(lv_add_subdirectory dir)
  set(CMAKE_UNITY_BUILD OFF)
  if(LV_UNITY)
    foreach(u ${LV_UNITY_DIRS})
      if(dir STREQUAL u OR dir MATCHES "^${u}/")
        set(CMAKE_UNITY_BUILD ON)
        set(CMAKE_UNITY_BUILD_BATCH_SIZE ${LV_UNITY_BATCH})
      endif()
    endforeach()
  endif()
  add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
  if(CMAKE_UNITY_BUILD)
    # an entry ending in "/" stands for every file below that folder
    set(skip)
    foreach(f ${LV_UNITY_SKIP})
      if(f MATCHES "/$")
        file(GLOB_RECURSE below ${CMAKE_SOURCE_DIR}/${f}*.cpp)
        list(APPEND skip ${below})
      else()
        list(APPEND skip ${CMAKE_SOURCE_DIR}/${f})
      endif()
    endforeach()
    _lv_unity_dir(${CMAKE_SOURCE_DIR}/${dir} "${skip}")
  endif()
endfunction()

# Marks the skipped files in a unity directory and its subdirectories. Within a batch every
# file but the first is an included file to GCC, which then warns of anonymous-namespace
# types under a test's class as if they came from a header: not so here.
function(_lv_unity_dir srcdir skip)
  if(skip)
    set_source_files_properties(${skip} DIRECTORY ${srcdir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  get_property(targets DIRECTORY ${srcdir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "UTILITY" AND NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${t} PRIVATE -Wno-subobject-linkage)
    endif()
    if(t MATCHES "^test_")
      set_target_properties(${t} PROPERTIES UNITY_BUILD_BATCH_SIZE ${LV_UNITY_TEST_BATCH})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${srcdir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    _lv_unity_dir(${d} "${skip}")
  endforeach()
endfunction()

# Adds every directory below the given roots that has a CMakeLists.txt and whose
# parent (up to the root) has none: a parent with a CMakeLists.txt adds its own children.
function(lv_add_deliverables)
  foreach(root ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${root})
      continue()
    endif()
    file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(lst ${lists})
      get_filename_component(dir ${lst} DIRECTORY)
      # skip directories nested in another deliverable
      set(parent ${dir})
      set(nested FALSE)
      while(TRUE)
        get_filename_component(parent ${parent} DIRECTORY)
        if(parent STREQUAL root OR parent STREQUAL "")
          break()
        endif()
        if(EXISTS ${CMAKE_SOURCE_DIR}/${parent}/CMakeLists.txt)
          set(nested TRUE)
          break()
        endif()
      endwhile()
      if(nested)
        continue()
      endif()
      if(LV_ONLY AND NOT dir IN_LIST LV_ONLY)
        continue()
      endif()
      lv_add_subdirectory(${dir})
    endforeach()
  endforeach()
endfunction()

# Common settings of every target of the project.
function(_lv_common target)
  target_include_directories(${target} PRIVATE ${LV_PLATFORM_INCLUDE})
endfunction()

# lv_library(name SOURCES ... [LIBS ...] [PUBLIC_INCLUDE dir])
# A shared library of the system (libNAME.so in the program folder).
# Its headers in PUBLIC_INCLUDE (default: include/ beside the CMakeLists.txt) are
# visible to everything that links it.
function(lv_library name)
  cmake_parse_arguments(A "" "PUBLIC_INCLUDE" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  _lv_common(${name})
  if(NOT A_PUBLIC_INCLUDE)
    set(A_PUBLIC_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(EXISTS ${A_PUBLIC_INCLUDE})
    target_include_directories(${name} PUBLIC ${A_PUBLIC_INCLUDE})
  endif()
  target_link_libraries(${name} PUBLIC winkernel ${A_LIBS})
endfunction()

# lv_module(name SOURCES ... [LIBS ...])
# A module loaded at run time by file name (NAME.so in the program folder, no "lib"
# prefix): tool modules and converters. Only what it marks with LVEXPORT is exported.
function(lv_module name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  _lv_common(${name})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
                        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE winkernel ${A_LIBS})
endfunction()

# lv_test_module(name SOURCES ... [LIBS ...])
# A tool or resource module built only for the tests (lvtm_*): as lv_module, but in
# testmodules/ below the program folder, where the program never looks for its tools.
# Tests name it "testmodules/NAME.so" in tool lists (read against the program folder) and
# load it by TestModulePath("NAME.so") (testhost.h).
function(lv_test_module name)
  lv_module(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${LV_BIN_DIR}/testmodules
                        BUILD_RPATH "$ORIGIN/..")
endfunction()

# Test programs compile the same few large headers in every file (GoogleTest, the platform,
# the standard library): they share one precompiled header, made once by lv_testpch (built,
# never run). Every test program compiles with the same flags as lv_testpch, or GCC would
# quietly parse the headers again (-Winvalid-pch says so). In sanitizer builds the test
# programs compile with LV_TEST_OPT (-O0: with both sanitizers, -Og costs a fifth more and
# -O1 twice the compile time of -O0 on test code, whose own work is small).
option(LV_TEST_PCH "Test programs share one precompiled header" ON)
set(LV_TEST_OPT "-O0" CACHE STRING "Optimization of the test programs in sanitizer builds")
set(LV_TEST_PCH_HEADERS <gtest/gtest.h> <windows.h>
    <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <random> <set> <sstream> <string> <thread> <vector>)

# Compile options of the test programs and of lv_testpch.
function(_lv_test_options target)
  if(LV_SANITIZE AND LV_TEST_OPT)
    target_compile_options(${target} PRIVATE ${LV_TEST_OPT})
  endif()
  if(LV_TEST_PCH)
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
  # The test programs' own code leaves out UndefinedBehaviorSanitizer's null-pointer and alignment
  # checks, which instrument every access through a pointer (a fifth to a quarter of a test
  # batch's compile time under both sanitizers): a null pointer a test follows still ends it with
  # AddressSanitizer's report. The libraries, the modules, the program and the fuzz targets keep
  # every check.
  if(LV_SANITIZE AND NOT LV_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fno-sanitize=null,alignment)
  endif()
  # At -O3 GCC 12 inlines the standard library's string and vector copies into test bodies and
  # warns of sizes no path can reach ("x" + std::to_string(n), map[key] = "1", appending one
  # vector reversed to another). The libraries and the program keep these warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE
      "$<$<CONFIG:Release,RelWithDebInfo>:-Wno-restrict;-Wno-stringop-overflow;-Wno-stringop-overread;-Wno-array-bounds>")
  endif()
endfunction()

# Makes lv_testpch; called by the top CMakeLists.txt once GoogleTest is found.
function(lv_test_pch)
  if(NOT LV_TESTS OR NOT LV_TEST_PCH)
    return()
  endif()
  add_executable(lv_testpch ${CMAKE_SOURCE_DIR}/cmake/testpch.cpp)
  _lv_common(lv_testpch)
  target_link_libraries(lv_testpch PRIVATE GTest::gtest)
  _lv_test_options(lv_testpch)
  target_precompile_headers(lv_testpch PRIVATE ${LV_TEST_PCH_HEADERS})
  set_target_properties(lv_testpch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
endfunction()

# lv_test(name SOURCES ... [LIBS ...] [DEPENDS target ...])
# A GoogleTest program test_NAME in the program folder, so that it finds modules and data
# files beside itself exactly as the program does. CTest runs its cases a test suite a
# process (tests "NAME.Suite", see LvTestGroups.cmake), listed from the program when the
# tests start. DEPENDS names modules the test loads at run time (built before the test).
function(lv_test name)
  if(NOT LV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(test_${name} ${A_SOURCES})
  _lv_common(test_${name})
  target_link_libraries(test_${name} PRIVATE winkernel ${A_LIBS} GTest::gtest GTest::gtest_main)
  _lv_test_options(test_${name})
  if(LV_TEST_PCH)
    target_precompile_headers(test_${name} REUSE_FROM lv_testpch)
  endif()
  if(A_DEPENDS)
    add_dependencies(test_${name} ${A_DEPENDS})
  endif()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/test_${name})
  file(GENERATE OUTPUT ${base}_groups_include.cmake CONTENT
"if(EXISTS \"$<TARGET_FILE:test_${name}>\")
  set(LV_TEST_EXE \"$<TARGET_FILE:test_${name}>\")
  set(LV_TEST_NAME \"${name}\")
  set(LV_TEST_WORKDIR \"${LV_BIN_DIR}\")
  set(LV_TEST_TIMEOUT 600)
  set(LV_GROUP_SIZE ${LV_TEST_GROUP_SIZE})
  set(LV_TEST_COSTS \"${LV_TEST_COSTS}\")
  set(LV_TSAN_GROUPS \"${LV_TSAN_GROUPS}\")
  set(LV_GROUPS_FILE \"${base}_groups.cmake\")
  include(\"${LV_TEST_GROUPS_SCRIPT}\")
else()
  add_test(test_${name}_NOT_BUILT test_${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_groups_include.cmake)
  # List the groups as soon as the program is linked, in parallel with the rest of the build,
  # so that CTest does not list the programs one after another when it starts.
  add_custom_command(TARGET test_${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DLV_GROUPS_ONLY=ON -P ${base}_groups_include.cmake VERBATIM)
endfunction()

# lv_benchmark(name SOURCES ... [LIBS ...])
# A Google Benchmark program bench_NAME in the program folder; built, never run by CI.
function(lv_benchmark name)
  if(NOT LV_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${A_SOURCES})
  _lv_common(bench_${name})
  target_link_libraries(bench_${name} PRIVATE winkernel ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# lv_rescomp_command(file.rc out)
# The custom command that compiles file.rc (relative to the current source folder) into out.
function(lv_rescomp_command rcfile out)
  get_filename_component(rcabs ${rcfile} ABSOLUTE)
  add_custom_command(OUTPUT ${out}
    COMMAND lvrescomp --depfile ${out}.d ${rcabs} ${out}
    DEPENDS lvrescomp ${rcabs}
    DEPFILE ${out}.d
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Compiling resources ${rcfile}")
endfunction()

# lv_resources(target file.rc)
# Compiles a resource file of the project's own text format (see docs/architecture.md)
# into the target; the platform finds the resources from the module handle.
function(lv_resources target rcfile)
  get_filename_component(rcname ${rcfile} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${rcname}_res.cpp)
  lv_rescomp_command(${rcfile} ${out})
  # generated tables keep their own translation unit in unity builds, and include what they
  # use: in a test program they go without the precompiled test header (loading it was most of
  # such a table's compile time)
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${out})
endfunction()

# lv_resource_include(file.rc source.cpp)
# For a static library whose resources must be linked wherever it is used: compiles file.rc
# into <name>_res.inc in the binary folder, which source.cpp includes (the folder must be on
# the library's include path); source.cpp keeps its own translation unit in unity builds.
function(lv_resource_include rcfile source)
  get_filename_component(rcname ${rcfile} NAME_WE)
  get_filename_component(srcabs ${source} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${rcname}_res.inc)
  lv_rescomp_command(${rcfile} ${out})
  set_source_files_properties(${srcabs} PROPERTIES OBJECT_DEPENDS ${out} SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# lv_exports(target file.def)
# Export table of a library bound by ordinal: lines "NAME @N" under "EXPORTS", as in a
# module-definition file. GetProcAddress finds these names and ordinals.
function(lv_exports target deffile)
  get_filename_component(defabs ${deffile} ABSOLUTE)
  get_filename_component(defname ${deffile} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${defname}_exports.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND lvrescomp --exports ${defabs} ${out}
    DEPENDS lvrescomp ${defabs}
    COMMENT "Generating export table ${deffile}")
  # generated tables keep their own translation unit in unity builds, and include what they
  # use: in a test program they go without the precompiled test header (loading it was most of
  # such a table's compile time)
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${out})
endfunction()

# lv_data(target file ... [DEST folder]): copies data files the program expects beside itself
# into the program folder (or into the folder below it that DEST names) whenever the target is
# built.
function(lv_data target)
  cmake_parse_arguments(LVD "" "DEST" "" ${ARGN})
  set(dest ${LV_BIN_DIR})
  if(LVD_DEST)
    set(dest ${LV_BIN_DIR}/${LVD_DEST})
  endif()
  foreach(f ${LVD_UNPARSED_ARGUMENTS})
    get_filename_component(abs ${f} ABSOLUTE)
    get_filename_component(fname ${f} NAME)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dest}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${abs} ${dest}/${fname})
  endforeach()
endfunction()

# Fuzz targets. Each reader with a libFuzzer target (a file defining LLVMFuzzerTestOneInput)
# declares it once with
#   lv_fuzz(fuzz_NAME SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINES ...] [DEPENDS target ...]
#           [CORPUS dir ...] [MAX_LEN bytes] [ENV VAR=value ...])
# and the build makes it one of two ways:
# - -DLV_FUZZ=ON with clang (run_fuzzer.sh): a libFuzzer program for long runs by hand;
# - in the test build (LV_FUZZ_REPLAY, on with LV_TESTS): the same sources over the replay
#   driver cmake/fuzz_replay.cpp, built by gcc with the build's sanitizers, and the CTest test
#   fuzz.NAME, which feeds every file of the CORPUS folders (default fuzz/corpus/NAME beside the
#   CMakeLists.txt) and then LV_FUZZ_SECONDS of mutations from a fixed seed.
# A source that several targets share belongs in an OBJECT library they link (as imgio's
# reader target), a reader the library exports is linked, not compiled in again.
# DEPENDS names the modules the reader loads at run time: building the target alone builds them.
# The programs land in the program folder, where the program's modules and data files are.
option(LV_FUZZ "Build the fuzz targets as libFuzzer programs (clang)" OFF)
if(LV_TESTS AND NOT LV_FUZZ)
  set(_lv_fuzz_replay_default ON)
else()
  set(_lv_fuzz_replay_default OFF)
endif()
option(LV_FUZZ_REPLAY "Build the fuzz targets over the replay driver and test them (fuzz.NAME)"
       ${_lv_fuzz_replay_default})
set(LV_FUZZ_SECONDS 0.5 CACHE STRING "Seconds of mutations each fuzz.NAME test runs after its corpus")
function(lv_fuzz target)
  cmake_parse_arguments(A "" "MAX_LEN" "SOURCES;LIBS;INCLUDES;DEFINES;DEPENDS;CORPUS;ENV" ${ARGN})
  if(NOT LV_FUZZ AND NOT (LV_FUZZ_REPLAY AND LV_TESTS))
    return()
  endif()
  string(REGEX REPLACE "^fuzz_" "" name ${target})
  if(LV_FUZZ)
    add_executable(${target} ${A_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    # the driver compiles once for every target
    if(NOT TARGET lv_fuzz_replay)
      add_library(lv_fuzz_replay OBJECT ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay.cpp)
      set_target_properties(lv_fuzz_replay PROPERTIES UNITY_BUILD OFF)
    endif()
    add_executable(${target} ${A_SOURCES})
    target_link_libraries(${target} PRIVATE lv_fuzz_replay)
    # as the test programs: their own work is small, the compile under both sanitizers is not
    if(LV_SANITIZE AND LV_TEST_OPT)
      target_compile_options(${target} PRIVATE ${LV_TEST_OPT})
    endif()
  endif()
  _lv_common(${target})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF RUNTIME_OUTPUT_DIRECTORY ${LV_BIN_DIR})
  target_link_libraries(${target} PRIVATE winkernel ${A_LIBS})
  if(A_INCLUDES)
    target_include_directories(${target} PRIVATE ${A_INCLUDES})
  endif()
  if(A_DEFINES)
    target_compile_definitions(${target} PRIVATE ${A_DEFINES})
  endif()
  if(A_DEPENDS)
    add_dependencies(${target} ${A_DEPENDS})
  endif()
  if(NOT TARGET lv_fuzz_targets)
    add_custom_target(lv_fuzz_targets)
  endif()
  add_dependencies(lv_fuzz_targets ${target})
  if(LV_FUZZ)
    return()
  endif()
  if(NOT A_CORPUS)
    set(A_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  if(NOT A_MAX_LEN)
    set(A_MAX_LEN 4096)
  endif()
  foreach(c ${A_CORPUS})
    if(NOT IS_DIRECTORY ${c})
      message(FATAL_ERROR "${target}: no corpus folder ${c}")
    endif()
  endforeach()
  add_test(NAME fuzz.${name}
           COMMAND ${target} -max_total_time=${LV_FUZZ_SECONDS} -max_len=${A_MAX_LEN} ${A_CORPUS}
           WORKING_DIRECTORY ${LV_BIN_DIR})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
  if(A_ENV)
    set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT "${A_ENV}")
  endif()
endfunction()

# lv_fuzz_objects(name SOURCES ... [LIBS ...] [INCLUDES ...])
# Sources several fuzz targets share, compiled once as they would be in each (an OBJECT
# library; the targets name it in LIBS). Nothing when no fuzz targets are built.
function(lv_fuzz_objects name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT LV_FUZZ AND NOT (LV_FUZZ_REPLAY AND LV_TESTS))
    return()
  endif()
  add_library(${name} OBJECT ${A_SOURCES})
  _lv_common(${name})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE winkernel ${A_LIBS})
  if(A_INCLUDES)
    target_include_directories(${name} PRIVATE ${A_INCLUDES})
  endif()
  if(LV_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  elseif(LV_SANITIZE AND LV_TEST_OPT)
    target_compile_options(${name} PRIVATE ${LV_TEST_OPT})
  endif()
endfunction()
