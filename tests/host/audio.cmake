# The WAV writer. Included by tests/host/CMakeLists.txt.
add_executable(host_audio_test ${CMAKE_CURRENT_LIST_DIR}/audio_test.cpp)
target_link_libraries(host_audio_test PRIVATE zorvante_host_audio GTest::gtest_main zorvante_warnings)
zorvante_discover_tests(host_audio_test LABEL unit)
