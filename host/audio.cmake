# The front end's audio files: the WAV writer, beside the session's resampler from the chip's rate to the
# output's. Included by host/CMakeLists.txt.
if(NOT TARGET zorvante_host_audio)
  add_library(zorvante_host_audio STATIC ${CMAKE_CURRENT_LIST_DIR}/wav_writer.cpp)
  target_link_libraries(zorvante_host_audio PUBLIC zorvante_session PRIVATE zorvante_warnings)
endif()
