# vek_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [MODULES ...] [GUI])
# Every test gets its own state directory through VEK_STATE_DIR (set by the
# test fixture in tests/support), and runs under a decimal-comma locale too.
# GUI tests get a QApplication on Qt's offscreen platform, so no display is needed.
# MODULES are targets the test loads or runs at run time (component modules,
# programs): they are built before it.
function(vek_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS;LABELS;MODULES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_GUI)
    set(support vek_testsupport_gui)
  else()
    set(support vek_testsupport)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${support} GTest::gtest GTest::gmock Threads::Threads)
  if(T_MODULES)
    add_dependencies(${T_NAME} ${T_MODULES})
  endif()
  set(props TIMEOUT 300)
  if(T_GUI)
    list(APPEND props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} TEST_PREFIX "${T_NAME}." DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# vek_add_bench(NAME name SOURCES ... LIBS ... [MODULES ...])
# A Google Benchmark program; MODULES as for tests. VEK_BUILD_LIB_DIR names
# the folder of the built component modules.
function(vek_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS;MODULES" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${B_NAME} PRIVATE VEK_BUILD_LIB_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
  if(B_MODULES)
    add_dependencies(${B_NAME} ${B_MODULES})
  endif()
endfunction()

# vek_add_com_module(NAME name SOURCES ... LIBS ...)
# A component module (.so loaded by the COM core): hidden visibility so each
# module keeps its own lock count; only the Dll* entry points are exported.
function(vek_add_com_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${M_NAME} MODULE ${M_SOURCES})
  set_target_properties(${M_NAME} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${M_NAME} PRIVATE vek_com ${M_LIBS})
  # The sanitizer runtime of a fuzz build lives in the program, not the module.
  if(NOT VEK_FUZZ)
    target_link_options(${M_NAME} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
