# The page's resampler, which knows no browser: the web front end links it, and the native tests check it
# against the native program's resampler. Included by web/CMakeLists.txt and tests/web/CMakeLists.txt.
if(NOT TARGET zorvante_web_resampler)
  add_library(zorvante_web_resampler STATIC ${CMAKE_CURRENT_LIST_DIR}/resampler.cpp)
  target_link_libraries(zorvante_web_resampler PRIVATE zorvante_warnings)
endif()
