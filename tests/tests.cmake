# The tests, included from the top CMakeLists.txt (so the programs stay in
# the build directory's top, where the manual and the scripts run them).
#
# Every test program has a row below: its floor, the highest floor of src/
# it links (a test that reaches above it does not link), and its tier, the
# ctest label:
#   unit  in one process, on the fakes or the real operating system, each
#         case in milliseconds; `ctest -L unit` runs the tier in seconds
#   e2e   the real program under tmux, a pseudo-terminal, socat or telnet,
#         the install, and the manual's examples
#   soak  long runs: many nodes over many race days, kill -9 crash loops
find_package(GTest REQUIRED)
include(GoogleTest)
find_program(BATS_PROGRAM bats REQUIRED)

set(test_dir ${PROJECT_SOURCE_DIR}/tests)

# What every test program may use: the end-to-end harness (it runs the
# program), GoogleTest, and where the sources and the program are.
add_library(trotvane_test_harness STATIC ${test_dir}/support/e2e.cpp
            ${test_dir}/support/screen_model.cpp)
target_include_directories(trotvane_test_harness PUBLIC ${test_dir})
target_link_libraries(trotvane_test_harness PUBLIC trotvane_base GTest::gtest GTest::gmock
                      PRIVATE trotvane_warnings)
target_compile_definitions(trotvane_test_harness PUBLIC
  TROTVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TROTVANE_BINARY="$<TARGET_FILE:trotvane>")

# The faults counted down on the fake files and the checks of what a run
# leaves, for the fakes and the real program alike: the data floor's.
add_library(trotvane_test_faults STATIC ${test_dir}/support/fault_files.cpp
            ${test_dir}/support/fault_e2e.cpp)
target_link_libraries(trotvane_test_faults PUBLIC trotvane_data trotvane_fakes
                      trotvane_test_harness PRIVATE trotvane_warnings)

# The fixtures that hold a whole visit (a Session on fakes).
add_library(trotvane_test_session STATIC ${test_dir}/support/fault_countdown.cpp)
target_link_libraries(trotvane_test_session PUBLIC trotvane_app trotvane_test_faults
                      PRIVATE trotvane_warnings)

# The support of each floor's tests: the floor's library and those below,
# the fakes from the platform up, the harness; the fault checks from data
# up (the parts on fakes are headers: support/store_world.h and
# support/line_world.h); a visit's fixtures at app.
foreach(floor ${TROTVANE_FLOORS})
  add_library(trotvane_test_${floor} INTERFACE)
  target_link_libraries(trotvane_test_${floor} INTERFACE trotvane_${floor} trotvane_test_harness)
  if(NOT floor STREQUAL "base")
    target_link_libraries(trotvane_test_${floor} INTERFACE trotvane_fakes)
  endif()
  if(NOT floor MATCHES "^(base|platform)$")
    target_link_libraries(trotvane_test_${floor} INTERFACE trotvane_test_faults)
  endif()
endforeach()
target_link_libraries(trotvane_test_app INTERFACE trotvane_test_session)

set(TROTVANE_TEST_ROWS)
# trotvane_test(NAME FLOOR TIER): tests/NAME.cpp, one program, its cases
# found by GoogleTest.
function(trotvane_test name floor tier)
  if(NOT floor IN_LIST TROTVANE_FLOORS OR NOT tier MATCHES "^(unit|e2e|soak)$")
    message(FATAL_ERROR "trotvane_test(${name}): no floor '${floor}' or tier '${tier}'")
  endif()
  add_executable(${name} ${test_dir}/${name}.cpp)
  target_link_libraries(${name} PRIVATE trotvane_test_${floor} GTest::gtest_main trotvane_warnings)
  # Some unit tests run the program too (the usage text, a lock held by
  # another process); every test may rely on it being built.
  add_dependencies(${name} trotvane)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${tier})
  set(TROTVANE_TEST_ROWS ${TROTVANE_TEST_ROWS} ${name} PARENT_SCOPE)
endfunction()

trotvane_test(bad_input_caller_test    app      unit)
trotvane_test(bbsdev_test              door     unit)
trotvane_test(betting_test             features unit)
trotvane_test(bulletins_test           raceday  unit)
trotvane_test(caller_io_test           door     unit)
trotvane_test(clock_fortnight_test     data     soak)
trotvane_test(console_test             platform unit)
trotvane_test(crash_raceday_test       data     soak)
trotvane_test(descriptors_test         platform unit)
trotvane_test(data_config_test         data     unit)
trotvane_test(data_horses_test         data     unit)
trotvane_test(data_item_text_test      data     unit)
trotvane_test(data_player_test         data     unit)
trotvane_test(data_race_files_test     data     unit)
trotvane_test(door32_test              door     unit)
trotvane_test(drop_lines_test          door     unit)
trotvane_test(dropfiles_test           door     unit)
trotvane_test(e2e_betting_test         data     e2e)
trotvane_test(e2e_charset_test         base     e2e)
trotvane_test(e2e_door32_socket_test   data     e2e)
trotvane_test(e2e_harness_test         door     e2e)
trotvane_test(e2e_local_test           base     e2e)
trotvane_test(e2e_race_viewer_test     data     e2e)
trotvane_test(e2e_raceday_test         data     e2e)
trotvane_test(e2e_players_test         data     e2e)
trotvane_test(e2e_remote_test          base     e2e)
trotvane_test(e2e_screen_fit_test      base     e2e)
trotvane_test(e2e_serial_test          base     e2e)
trotvane_test(e2e_setup_test           base     e2e)
trotvane_test(e2e_telnet_client_test   data     e2e)
trotvane_test(e2e_visit_end_test       data     e2e)
trotvane_test(e2e_terminal_keys_test   data     e2e)
trotvane_test(e2e_terminal_probe_test  data     e2e)
trotvane_test(error_trap_test          app      unit)
trotvane_test(fault_countdown_test     app      unit)
trotvane_test(file_system_contract_test platform unit)
trotvane_test(fossil_test              door     unit)
trotvane_test(horse_reviews_test       features unit)
trotvane_test(hostile_files_e2e_test   data     e2e)
trotvane_test(league_network_e2e_test  league   e2e)
trotvane_test(league_protocol_test     league   unit)
trotvane_test(league_setup_test        league   unit)
trotvane_test(league_test              app      unit)
trotvane_test(main_menu_test           app      unit)
trotvane_test(money_date_test          platform unit)
trotvane_test(month_end_test           raceday  unit)
trotvane_test(platform_files_test      data     unit)
trotvane_test(player_file_layout_test  data     unit)
trotvane_test(port_config_test         door     unit)
trotvane_test(prepare_race_day_test    raceday  unit)
trotvane_test(race_assets_test         features unit)
trotvane_test(race_day_journal_test    raceday  unit)
trotvane_test(race_viewer_test         features unit)
trotvane_test(random_test              data     unit)
trotvane_test(redo_slot_test           data     unit)
trotvane_test(remote_keys_test         door     unit)
trotvane_test(run_race_day_test        raceday  unit)
trotvane_test(screens_test             door     unit)
trotvane_test(serial_test              door     unit)
trotvane_test(soak_nodes_test          data     soak)
trotvane_test(startup_test             app      unit)
trotvane_test(statistics_test          features unit)
trotvane_test(supplied_files_test      base     unit)
trotvane_test(setup_answers_test       raceday  unit)
trotvane_test(sysop_setup_test         raceday  unit)
trotvane_test(sysop_tools_test         app      unit)
trotvane_test(telnet_test              platform unit)
trotvane_test(text_numbers_test        base     unit)
trotvane_test(terminal_probe_test      door     unit)
trotvane_test(terminal_test            door     unit)
trotvane_test(plain_terminals_test     door     unit)
trotvane_test(trapped_failures_test    app      unit)
trotvane_test(utf8_out_test            door     unit)
trotvane_test(web_pages_test           raceday  unit)

# A test file without its row would silently not run.
file(GLOB test_sources CONFIGURE_DEPENDS ${test_dir}/*_test.cpp)
foreach(src ${test_sources})
  get_filename_component(name ${src} NAME_WE)
  if(NOT name IN_LIST TROTVANE_TEST_ROWS)
    message(FATAL_ERROR "tests/${name}.cpp has no trotvane_test() row in tests/tests.cmake")
  endif()
endforeach()

# Fuzz targets: each tests/fuzz/<name>.cpp defines LLVMFuzzerTestOneInput.
# Every target is built with a small main that replays its committed corpus
# (tests/fuzz/corpus/<name>/) under ctest; with TROTVANE_FUZZ=ON and clang a
# libFuzzer binary <name>_fuzz is built as well, for longer runs by hand.
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${test_dir}/fuzz/fuzz_*.cpp)
foreach(src ${FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name}_replay ${src} ${test_dir}/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE trotvane_test_app trotvane_warnings)
  add_test(NAME ${name}_corpus COMMAND ${name}_replay ${test_dir}/fuzz/corpus/${name})
  set_tests_properties(${name}_corpus PROPERTIES LABELS unit)
  if(TROTVANE_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name}_fuzz ${src})
    target_link_libraries(${name}_fuzz PRIVATE trotvane_test_app)
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  endif()
endforeach()

# The manual's shell examples, run under bats (tests/docs/): one test per
# file, each in fresh directories.
file(GLOB DOCS_TESTS CONFIGURE_DEPENDS ${test_dir}/docs/*.bats)
foreach(file ${DOCS_TESTS})
  get_filename_component(name ${file} NAME_WE)
  add_test(NAME docs_${name} COMMAND ${BATS_PROGRAM} ${file})
  set_tests_properties(docs_${name} PROPERTIES TIMEOUT 900 LABELS e2e ENVIRONMENT
    "TROTVANE_SOURCE=${PROJECT_SOURCE_DIR};TROTVANE_BUILD=${PROJECT_BINARY_DIR};CMAKE=${CMAKE_COMMAND}")
endforeach()

add_test(NAME install_keeps_files
         COMMAND sh ${test_dir}/install_keeps_files.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(install_keeps_files PROPERTIES ENVIRONMENT "CMAKE=${CMAKE_COMMAND}"
                     TIMEOUT 120 LABELS e2e)

# The web pages in headless Chromium and tidy; its screenshots stay in
# artefacts/web of the build directory.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME web_pages_browser
         COMMAND ${Python3_EXECUTABLE} ${test_dir}/web_pages_browser.py
                 ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/artefacts/web)
set_tests_properties(web_pages_browser PROPERTIES ENVIRONMENT "CMAKE=${CMAKE_COMMAND}"
                     TIMEOUT 300 LABELS e2e)

add_test(NAME configure_without_gtest
         COMMAND sh ${test_dir}/cmake_configure.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(configure_without_gtest PROPERTIES ENVIRONMENT "CMAKE=${CMAKE_COMMAND}"
                     TIMEOUT 120 LABELS e2e)
