# Registers a GoogleTest program's cases with CTest in groups, one process a group.
# Run by the build once the program is linked (LV_GROUPS_ONLY), and included by CTest
# (through the test directory's TEST_INCLUDE_FILES) before the tests run: lists the
# program's cases (--gtest_list_tests) and writes one add_test() a group into
# LV_GROUPS_FILE, again only when the program is newer than that file. A group is one test
# suite, or a part of at most LV_GROUP_SIZE cases of a larger one; its CTest name is
# "<program>.<Suite>" ("<program>.<Suite>.partN"). A sanitized process spends much of its
# life starting and scanning for leaks at exit, so a group costs that once, not once a case.
#
# A group named in LV_TEST_COSTS (lines "<name> <seconds>") gets that figure as its COST, so
# a run with no timings of its own yet (a fresh build folder) starts the longest groups
# first and its parallel slots finish together; CTest's own timings replace these once the
# folder has run its tests.
#
# A group named in LV_TSAN_GROUPS (lines "<program>.<Suite>"; every part of a split suite)
# gets the label tsan: the groups the ThreadSanitizer build runs (scripts/test.sh).
#
# Inputs (set by the generated include file): LV_TEST_EXE, LV_TEST_NAME, LV_TEST_WORKDIR,
# LV_TEST_TIMEOUT, LV_GROUPS_FILE, LV_GROUP_SIZE, LV_TEST_COSTS, LV_TSAN_GROUPS.

function(_lv_group_arg out value)
  # a bracket argument that survives any ']' or '=' in the value
  set(eq "=")
  while(value MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${value}]${eq}]" PARENT_SCOPE)
endfunction()

function(_lv_group_add script_var name filter suite)
  _lv_group_arg(n "${name}")
  _lv_group_arg(e "${LV_TEST_EXE}")
  _lv_group_arg(f "--gtest_filter=${filter}")
  _lv_group_arg(w "${LV_TEST_WORKDIR}")
  set(cost "")
  if(DEFINED _lv_cost_${name})
    set(cost " COST ${_lv_cost_${name}}")
  endif()
  if(DEFINED _lv_tsan_${LV_TEST_NAME}.${suite})
    string(APPEND cost " LABELS tsan")
  endif()
  string(APPEND ${script_var}
    "add_test(${n} ${e} ${f})\n"
    "set_tests_properties(${n} PROPERTIES WORKING_DIRECTORY ${w} TIMEOUT ${LV_TEST_TIMEOUT}${cost})\n")
  set(${script_var} "${${script_var}}" PARENT_SCOPE)
endfunction()

function(_lv_group_flush script_var suite cases)
  list(LENGTH cases count)
  if(count EQUAL 0)
    return()
  endif()
  if(count LESS_EQUAL LV_GROUP_SIZE)
    _lv_group_add(${script_var} "${LV_TEST_NAME}.${suite}" "${suite}.*" "${suite}")
  else()
    set(part 1)
    set(filter "")
    set(in_part 0)
    foreach(c IN LISTS cases)
      if(filter STREQUAL "")
        set(filter "${suite}.${c}")
      else()
        string(APPEND filter ":${suite}.${c}")
      endif()
      math(EXPR in_part "${in_part} + 1")
      if(in_part EQUAL LV_GROUP_SIZE)
        _lv_group_add(${script_var} "${LV_TEST_NAME}.${suite}.part${part}" "${filter}" "${suite}")
        math(EXPR part "${part} + 1")
        set(filter "")
        set(in_part 0)
      endif()
    endforeach()
    if(NOT filter STREQUAL "")
      _lv_group_add(${script_var} "${LV_TEST_NAME}.${suite}.part${part}" "${filter}" "${suite}")
    endif()
  endif()
  set(${script_var} "${${script_var}}" PARENT_SCOPE)
endfunction()

function(lv_test_groups)
  # this program's groups' costs, as variables _lv_cost_<group name>
  if(EXISTS "${LV_TEST_COSTS}")
    file(STRINGS "${LV_TEST_COSTS}" costs REGEX "^${LV_TEST_NAME}\\.[^ ]+ [0-9.]+$")
    foreach(line IN LISTS costs)
      string(REPLACE " " ";" pair "${line}")
      list(GET pair 0 group)
      list(GET pair 1 seconds)
      set(_lv_cost_${group} ${seconds})
    endforeach()
  endif()
  if(EXISTS "${LV_TSAN_GROUPS}")
    file(STRINGS "${LV_TSAN_GROUPS}" tsan REGEX "^${LV_TEST_NAME}\\.[^ #]+$")
    foreach(group IN LISTS tsan)
      set(_lv_tsan_${group} ON)
    endforeach()
  endif()
  execute_process(COMMAND "${LV_TEST_EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${LV_TEST_WORKDIR}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE out
                  RESULT_VARIABLE rc)
  set(script "")
  if(NOT rc EQUAL 0)
    # the program cannot even list its cases: one failing test says so
    _lv_group_arg(n "${LV_TEST_NAME}.LISTING")
    _lv_group_arg(e "${LV_TEST_EXE}")
    _lv_group_arg(w "${LV_TEST_WORKDIR}")
    string(APPEND script "add_test(${n} ${e} --gtest_list_tests)\n"
                         "set_tests_properties(${n} PROPERTIES WORKING_DIRECTORY ${w})\n")
  else()
    # keep list separators and brackets in names out of CMake's way
    string(REPLACE ";" "\\;" out "${out}")
    string(REPLACE "\n" ";" lines "${out}")
    set(suite "")
    set(cases "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE " *#.*$" "" line "${line}")
      if(line STREQUAL "" OR line MATCHES "^Running main")
        continue()
      endif()
      if(line MATCHES "^  +(.+)$")
        set(c "${CMAKE_MATCH_1}")
        if(NOT c MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_|/DISABLED_")
          list(APPEND cases "${c}")
        endif()
      elseif(line MATCHES "^([^ ].*)\\.$")
        _lv_group_flush(script "${suite}" "${cases}")
        set(suite "${CMAKE_MATCH_1}")
        set(cases "")
      endif()
    endforeach()
    _lv_group_flush(script "${suite}" "${cases}")
  endif()
  file(WRITE "${LV_GROUPS_FILE}" "${script}")
endfunction()

if(NOT EXISTS "${LV_GROUPS_FILE}" OR NOT "${LV_GROUPS_FILE}" IS_NEWER_THAN "${LV_TEST_EXE}"
   OR NOT "${LV_GROUPS_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR (EXISTS "${LV_TEST_COSTS}" AND NOT "${LV_GROUPS_FILE}" IS_NEWER_THAN "${LV_TEST_COSTS}")
   OR (EXISTS "${LV_TSAN_GROUPS}" AND NOT "${LV_GROUPS_FILE}" IS_NEWER_THAN "${LV_TSAN_GROUPS}"))
  lv_test_groups()
endif()
# LV_GROUPS_ONLY: only write the groups file (run by the build once the program is linked)
if(NOT LV_GROUPS_ONLY)
  include("${LV_GROUPS_FILE}")
endif()
