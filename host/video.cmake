# The video writer (`--video FILE`) on FFmpeg's libraries, found with pkg-config. Without them the program
# builds without it and says so when asked for a video. Included by host/CMakeLists.txt.
option(ZORVANTE_VIDEO "Build the video writer (needs FFmpeg's libavformat, libavcodec and libavutil)" ON)
if(ZORVANTE_VIDEO AND TARGET zorvante_host_audio)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZORVANTE_FFMPEG IMPORTED_TARGET libavformat libavcodec libavutil)
  if(ZORVANTE_FFMPEG_FOUND)
    target_sources(zorvante_host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video_writer.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/video_picture.cpp)
    target_link_libraries(zorvante_host PUBLIC PkgConfig::ZORVANTE_FFMPEG)
    target_compile_definitions(zorvante_host PUBLIC ZORVANTE_HOST_VIDEO=1)
  else()
    message(STATUS "FFmpeg's libraries not found: building without --video")
  endif()
endif()
