# zorvante-mod2wav: a module rendered through the player and the GF1 model to a WAV file. The play path is a
# library of its own, so the fuzz targets run the same code.
add_library(zorvante_module_render STATIC ${CMAKE_CURRENT_LIST_DIR}/module_render.cpp)
target_link_libraries(zorvante_module_render PUBLIC zorvante_player zorvante_platform PRIVATE zorvante_warnings)
if(TARGET zorvante_host_audio)
  add_executable(zorvante-mod2wav ${CMAKE_CURRENT_LIST_DIR}/mod2wav.cpp)
  target_compile_definitions(zorvante-mod2wav PRIVATE ZORVANTE_VERSION="${PROJECT_VERSION}")
  target_link_libraries(zorvante-mod2wav PRIVATE zorvante_module_render zorvante_host_audio zorvante_warnings)
endif()
