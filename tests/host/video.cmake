# The video files, read back with FFmpeg's demuxers, decoders and scaler. Included by tests/host/CMakeLists.txt;
# only when the program has its video writer.
get_target_property(zorvante_host_definitions zorvante_host INTERFACE_COMPILE_DEFINITIONS)
if("ZORVANTE_HOST_VIDEO=1" IN_LIST zorvante_host_definitions)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZORVANTE_FFMPEG_READ REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
  add_executable(host_video_test ${CMAKE_CURRENT_LIST_DIR}/video_test.cpp)
  target_link_libraries(host_video_test PRIVATE zorvante_host zorvante_test_support PkgConfig::ZORVANTE_FFMPEG_READ
                        PNG::PNG GTest::gtest_main zorvante_warnings)
  zorvante_discover_tests(host_video_test LABEL video DISCOVERY_TIMEOUT 30)
endif()
