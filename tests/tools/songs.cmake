# Tests of the two music modules; included by tests/tools/CMakeLists.txt.
add_executable(songs_test ${CMAKE_CURRENT_LIST_DIR}/songs_test.cpp)
target_link_libraries(songs_test PRIVATE zorvante_songs zorvante_warnings GTest::gtest_main)
gtest_discover_tests(songs_test)
