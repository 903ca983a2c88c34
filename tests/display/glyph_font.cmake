# The glyph font reader's tests, over hand-made blobs and the blob the data builder writes.
add_executable(glyph_font_test ${CMAKE_CURRENT_LIST_DIR}/glyph_font_test.cpp)
target_link_libraries(glyph_font_test PRIVATE zorvante_glyph_font zorvante_font_data zorvante_warnings GTest::gtest_main)
zorvante_discover_tests(glyph_font_test LABEL unit)
