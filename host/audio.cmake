# The front end's audio files: the WAV writer and the resampler from the chip's rate to the output's, on
# Debian's libsoxr. Included by host/CMakeLists.txt.
if(NOT TARGET zorvante_host_audio)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZORVANTE_SOXR REQUIRED IMPORTED_TARGET soxr)
  add_library(zorvante_host_audio STATIC ${CMAKE_CURRENT_LIST_DIR}/wav_writer.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/resampler.cpp)
  target_link_libraries(zorvante_host_audio PRIVATE PkgConfig::ZORVANTE_SOXR zorvante_warnings)
endif()
