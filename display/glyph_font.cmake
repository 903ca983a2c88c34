# The glyph font reader: checks the glyph blob and decodes it into per-plane store lists. No machine access.
add_library(zorvante_glyph_font STATIC
  ${CMAKE_CURRENT_LIST_DIR}/glyph_font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_font.h
)
target_link_libraries(zorvante_glyph_font PRIVATE zorvante_warnings)
