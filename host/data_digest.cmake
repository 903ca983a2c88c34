# cmake -DDATA=FILE -DOUT=HEADER -P data_digest.cmake: the SHA-256 of the data file the build wrote, as a
# header the program compiles in, so a data file that differs from it gets a notice. The header is written
# only when the digest changes, so a rebuild of the same data recompiles nothing.
file(SHA256 ${DATA} digest)
set(text "// Written by host/data_digest.cmake from ${DATA}.\n#pragma once\n#define ZORVANTE_BUILT_DATA_SHA256 \"${digest}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
