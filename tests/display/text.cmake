# Text drawing on a machine in Mode X with the font the data file carries.
add_executable(text_test ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp)
target_link_libraries(text_test PRIVATE zorvante_test_support zorvante_display zorvante_font_data GTest::gtest_main
                      zorvante_warnings)
zorvante_discover_tests(text_test LABEL unit)
