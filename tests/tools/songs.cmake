# Tests of the two music modules; included by tests/tools/CMakeLists.txt.
add_executable(songs_test ${CMAKE_CURRENT_LIST_DIR}/songs_test.cpp)
target_link_libraries(songs_test PRIVATE zorvante_songs zorvante_warnings GTest::gtest_main)
zorvante_discover_tests(songs_test LABEL unit)

# Both songs through the program's own player on the machine's clock.
if(TARGET zorvante_player)
  add_executable(songs_player_test ${CMAKE_CURRENT_LIST_DIR}/songs_player_test.cpp)
  target_link_libraries(songs_player_test PRIVATE zorvante_player zorvante_platform zorvante_songs zorvante_warnings
    GTest::gtest_main)
  zorvante_discover_tests(songs_player_test LABEL unit)
endif()
