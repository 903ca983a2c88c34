# The GF1 sound chip: device tests, and a render benchmark that is run by hand (not a test).
add_executable(gf1_test ${CMAKE_CURRENT_LIST_DIR}/gf1_test.cpp)
target_link_libraries(gf1_test PRIVATE zorvante_platform GTest::gtest_main zorvante_warnings)
zorvante_discover_tests(gf1_test LABEL unit)

add_executable(gf1_bench ${CMAKE_CURRENT_LIST_DIR}/gf1_bench.cpp)
target_link_libraries(gf1_bench PRIVATE zorvante_platform zorvante_warnings)
