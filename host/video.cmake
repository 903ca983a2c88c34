# The video writer (`--video FILE`) on FFmpeg's libraries, found with pkg-config. Without them the program
# builds without it and says so when asked for a video. Included by host/CMakeLists.txt.
option(ZORVANTE_VIDEO "Build the video writer (needs FFmpeg's libavformat, libavcodec and libavutil)" ON)
if(ZORVANTE_VIDEO AND TARGET zorvante_host_audio)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZORVANTE_FFMPEG IMPORTED_TARGET libavformat libavcodec libavutil)
  if(ZORVANTE_FFMPEG_FOUND)
    target_sources(zorvante_host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video_writer.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/video_picture.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_library.cpp)
    # The headers only: the libraries are opened when a video is written (host/ffmpeg_library.h says why).
    target_include_directories(zorvante_host PRIVATE ${ZORVANTE_FFMPEG_INCLUDE_DIRS})
    target_compile_definitions(zorvante_host PUBLIC ZORVANTE_HOST_VIDEO=1)
    # Opened at run time, so the package names them rather than its library dependencies.
    string(REGEX MATCH "^[0-9]+" zorvante_avformat_major "${ZORVANTE_FFMPEG_libavformat_VERSION}")
    string(REGEX MATCH "^[0-9]+" zorvante_avcodec_major "${ZORVANTE_FFMPEG_libavcodec_VERSION}")
    set(ZORVANTE_VIDEO_PACKAGES "libavformat${zorvante_avformat_major}, libavcodec${zorvante_avcodec_major}"
        PARENT_SCOPE)
  else()
    message(STATUS "FFmpeg's libraries not found: building without --video")
  endif()
endif()
