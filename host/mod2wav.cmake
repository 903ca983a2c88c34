# zorvante-mod2wav: a module rendered through the player and the GF1 model to a WAV file.
if(TARGET zorvante_host_audio)
  add_executable(zorvante-mod2wav ${CMAKE_CURRENT_LIST_DIR}/mod2wav.cpp)
  target_link_libraries(zorvante-mod2wav PRIVATE zorvante_player zorvante_platform zorvante_host_audio zorvante_warnings)
endif()
