# One call per deliverable: dud_add_library / dud_add_program, and dud_add_test for GoogleTest
# executables registered with CTest.
include_guard(GLOBAL)
include(GenerateExportHeader)

# dud_qt_target(<target> <QT flag> <resources...>): moc, uic and rcc for targets that declare QT,
# and the listed .qrc files compiled in.
function(dud_qt_target target qt)
  if(qt)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  endif()
  if(ARGN)
    if(NOT qt)
      message(FATAL_ERROR "${target}: RESOURCES need QT")
    endif()
    target_sources(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# dud_add_library(<Name> FOLDER <folder> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [STATIC]
#                 [QT] [RESOURCES <file>.qrc ...])
# Public headers live in <dir>/include/<folder>/, private ones in <dir>/src/. The export macro is
# <NAME>_EXPORT from <folder>/<Name>Export.h. QT runs moc, uic and rcc. Link it as Dud::<Name>.
#
# The sources are compiled once, into the OBJECT library <Name>Objects (alias Dud::<Name>Objects),
# from which <Name> is built. A unit test that needs private parts links Dud::<Name>Objects
# instead of Dud::<Name>: one copy of every class and static in the test process.
#
# A library built from subfolders: the folder's CMakeLists.txt calls dud_add_library, then
# add_subdirectory(<sub>) for each subfolder, whose CMakeLists.txt lists its files with
# target_sources(<Name>Objects PRIVATE ...) (target_sources(<Name> PRIVATE ...) works too, but
# leaves the files out of the tests' copy).
function(dud_add_library name)
  cmake_parse_arguments(A "STATIC;QT" "FOLDER" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS;RESOURCES" ${ARGN})
  # Fuzz targets link everything static: one instrumented copy, no shared runtime to arrange.
  if(DUD_BUILD_FUZZ)
    set(A_STATIC ON)
  endif()
  if(NOT A_FOLDER)
    message(FATAL_ERROR "dud_add_library(${name}): FOLDER is required")
  endif()
  set(objects ${name}Objects)
  add_library(${objects} OBJECT ${A_SOURCES})
  add_library(Dud::${objects} ALIAS ${objects})
  if(A_STATIC)
    add_library(${name} STATIC)
  else()
    add_library(${name} SHARED)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  add_library(Dud::${name} ALIAS ${name})
  string(TOUPPER "${name}" upper)
  generate_export_header(${name}
    BASE_NAME ${upper}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${A_FOLDER}/${name}Export.h)
  if(A_STATIC)
    target_compile_definitions(${objects} PUBLIC ${upper}_STATIC_DEFINE)
  else()
    target_compile_definitions(${objects} PRIVATE ${name}_EXPORTS)
  endif()
  target_include_directories(${objects}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_BINARY_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${objects} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  # The objects go into this target only; its users get the include folders and dependencies.
  target_link_libraries(${name} PUBLIC ${objects} PRIVATE ${A_PRIVATE_DEPS})
  foreach(target ${objects} ${name})
    set_target_properties(${target} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
  endforeach()
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  # The library itself has no sources of its own, so moc runs on the objects only.
  dud_qt_target(${objects} "${A_QT}" ${A_RESOURCES})
endfunction()

# dud_add_program(<Name> SOURCES ... [DEPS ...] [QT] [RESOURCES <file>.qrc ...])
function(dud_add_program name)
  cmake_parse_arguments(A "QT" "" "SOURCES;DEPS;RESOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  dud_qt_target(${name} "${A_QT}" ${A_RESOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "$ORIGIN/../lib"
    INSTALL_RPATH "$ORIGIN/../lib")
endfunction()

# Every test of this build runs in one namespace of its own, DUD_TEST_RUN_NAMESPACE (named after the
# build folder), and needs the fixture DudLeftovers: its check runs after all of them and fails
# when a block or a runtime file of that namespace, or a new one of no namespace, or anything in
# an ended test process's temporary folder is left behind (tests/support/src/Leftovers.cpp).
# dud_test_run(<test>...) gives a test added by hand both.
string(MD5 dud_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${dud_build_hash}" 0 6 dud_build_hash)
set(DUD_TEST_RUN_NAMESPACE "t${dud_build_hash}")
set(DUD_TEST_RUN_PROPERTIES ENVIRONMENT "DUD_NAMESPACE=${DUD_TEST_RUN_NAMESPACE}" FIXTURES_REQUIRED DudLeftovers)

function(dud_test_run)
  set_tests_properties(${ARGN} PROPERTIES ${DUD_TEST_RUN_PROPERTIES})
endfunction()

# dud_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT seconds] [GUI] [QT] [FORK])
# One CTest entry per test suite, "<Suite>", listed when CTest runs (cmake/DudTestSuites.cmake):
# the suite's cases run in one process, and the shared test main gives every case a fresh
# DUD_NAMESPACE (inside the process's, inside the run's), XDG_CONFIG_HOME, XDG_RUNTIME_DIR and
# TMPDIR and ends its children, blocks and folders when it ends (the leftover check fails on what
# it left in its TMPDIR). FORK runs every case in a process of its own, forked by the test main
# (a single suite: DUD_FRESH_PROCESS_PER_CASE in testsupport/FreshProcess.h). TIMEOUT bounds each
# case (the main names the one that outlasts it) and only catches a hang: a case under the
# sanitizers on a busy machine starts slowly. One case alone:
#   build/asan/tests-bin/<name> --gtest_filter=<Suite>.<Case>
function(dud_add_test name)
  cmake_parse_arguments(A "GUI;QT;FORK" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 180)
  endif()
  add_executable(${name} ${A_SOURCES})
  dud_qt_target(${name} "${A_QT}")
  if(A_GUI)
    target_link_libraries(${name} PRIVATE Dud::DudTestMainGui)
  else()
    target_link_libraries(${name} PRIVATE Dud::DudTestMain)
  endif()
  if(A_FORK)
    target_link_libraries(${name} PRIVATE Dud::DudTestForkEach)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin
    BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")
  # Listed anew when the executable or this file is newer than the list.
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(tests_file "${base}_suites.cmake")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS \"$<TARGET_FILE:${name}>\")
  if(NOT EXISTS \"${tests_file}\" OR
     NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${name}>\" OR
     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/DudTestSuites.cmake\")
    dud_write_suite_tests(
      EXECUTABLE [==[$<TARGET_FILE:${name}>]==]
      TESTS_FILE [==[${tests_file}]==]
      CASE_TIMEOUT ${A_TIMEOUT}
      NAMESPACE [==[${DUD_TEST_RUN_NAMESPACE}]==]
      LABELS [==[${A_LABELS}]==])
  endif()
  include(\"${tests_file}\")
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# dud_add_xvfb_run(<test target> [SCREEN WxHxD] [SUFFIX s] [WM] LABELS ...): one more CTest entry,
# <target>.Xvfb<s>, that runs the whole test executable on a private Xvfb display of that screen
# (default 1024x768x24) with Qt's xcb platform (tests/support/scripts/xvfb-run.sh lets the server
# pick a free display itself and ends it); nothing when Xvfb is missing. With WM a window manager
# runs on the display (nothing when matchbox or xprop is missing). The offscreen entries of the
# same tests skip what needs it.
function(dud_add_xvfb_run target)
  cmake_parse_arguments(A "WM" "SCREEN;SUFFIX" "LABELS" ${ARGN})
  if(NOT A_SCREEN)
    set(A_SCREEN 1024x768x24)
  endif()
  find_program(XVFB Xvfb)
  find_program(XAUTH xauth)
  if(NOT XVFB OR NOT XAUTH)
    return()
  endif()
  set(wm_flag)
  if(A_WM)
    find_program(MATCHBOX matchbox-window-manager)
    find_program(XPROP xprop)
    if(NOT MATCHBOX OR NOT XPROP)
      return()
    endif()
    set(wm_flag --wm)
  endif()
  add_test(NAME ${target}.Xvfb${A_SUFFIX}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/support/scripts/xvfb-run.sh ${wm_flag} ${A_SCREEN}
            env QT_QPA_PLATFORM=xcb $<TARGET_FILE:${target}>)
  # A whole executable of OpenGL tests on a software renderer: slow on a busy machine.
  set_tests_properties(${target}.Xvfb${A_SUFFIX} PROPERTIES LABELS "${A_LABELS}" TIMEOUT 600)
  dud_test_run(${target}.Xvfb${A_SUFFIX})
endfunction()

# dud_add_fuzz(<Name> SOURCES ... [LIBS ...] [INCLUDES ...] CORPUS <folder>)
# A libFuzzer target: the sources define LLVMFuzzerTestOneInput, the folder holds its seeds;
# INCLUDES adds include folders (a library's private src/); the header-only helpers of
# tests/support/include (ScratchFolder.h) are always there.
# With DUD_BUILD_FUZZ it is the fuzzer <Name> in build/fuzz-bin, listed in fuzz-targets.txt
# with its corpus for scripts/fuzz.sh. In a test build it is <Name>Replay, a plain program that
# feeds it every seed (whole and cut short), registered with CTest as <Name>.Replay, so the
# target keeps building and its seeds keep passing.
function(dud_add_fuzz name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  get_filename_component(corpus "${A_CORPUS}" ABSOLUTE)
  if(DUD_BUILD_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support/include
                               ${A_INCLUDES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-bin)
    set_property(GLOBAL APPEND PROPERTY DUD_FUZZ_TARGETS "${name} ${corpus}")
  elseif(DUD_BUILD_TESTS)
    add_executable(${name}Replay ${A_SOURCES})
    target_link_libraries(${name}Replay PRIVATE Dud::DudFuzzReplayMain ${A_LIBS})
    target_include_directories(${name}Replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                               ${PROJECT_SOURCE_DIR}/tests/support/include ${A_INCLUDES})
    set_target_properties(${name}Replay PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin
      BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")
    add_test(NAME ${name}.Replay COMMAND ${name}Replay ${corpus})
    set_tests_properties(${name}.Replay PROPERTIES LABELS fuzz TIMEOUT 300)
    dud_test_run(${name}.Replay)
  endif()
endfunction()

# Writes fuzz-targets.txt ("<name> <corpus folder>" a line) and the target DudFuzzTargets that
# builds them all; nothing unless DUD_BUILD_FUZZ. Called once, at the end of the top level.
function(dud_fuzz_manifest)
  if(NOT DUD_BUILD_FUZZ)
    return()
  endif()
  get_property(entries GLOBAL PROPERTY DUD_FUZZ_TARGETS)
  set(text "")
  set(names "")
  foreach(entry ${entries})
    string(APPEND text "${entry}\n")
    string(REGEX REPLACE " .*" "" n "${entry}")
    list(APPEND names ${n})
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${text}")
  add_custom_target(DudFuzzTargets DEPENDS ${names})
endfunction()
