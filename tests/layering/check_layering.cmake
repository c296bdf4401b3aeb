# The include layering of src/: each library folder may include headers of the folders its
# row names, and its own; nothing else. Run by CTest (test "layering"):
#   cmake -DSOURCE_DIR=<repository> -P tests/layering/check_layering.cmake
# A new library folder gets a row here (and the same dependencies in its CMakeLists.txt).
set(allowed_runtime "")
set(allowed_math runtime)
set(allowed_model runtime math)
set(allowed_drawfile runtime math model)
# The GIF reader reuses the drawing's LZW coder.
set(allowed_image runtime math model drawfile)
set(allowed_import runtime math model drawfile image)
# The renderer's frames are image's RGB images, written by its PNG and JPEG writers.
set(allowed_gl runtime math model image)
# The scene exporters write what the model holds, with the normals, colours and transforms
# computed below them (as the renderer draws them) and the image library's PNG writer.
set(allowed_export runtime math model image)
set(allowed_doc runtime math model drawfile image import)
set(allowed_app runtime math model drawfile image import gl export doc)

file(GLOB libraries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
set(violations "")
foreach(library ${libraries})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${library})
    continue()
  endif()
  if(NOT DEFINED allowed_${library})
    string(APPEND violations "\n  src/${library}/ has no row in the layering table")
    continue()
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${library}/*.h ${SOURCE_DIR}/src/${library}/*.cpp
       ${SOURCE_DIR}/src/${library}/*.c ${SOURCE_DIR}/src/${library}/*.inc)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*" "\\1" used "${line}")
      if(used STREQUAL library)
        continue()
      endif()
      list(FIND allowed_${library} ${used} at)
      if(at EQUAL -1)
        file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
        string(REPLACE ";" ", " may "${allowed_${library}}")
        string(APPEND violations "\n  ${where}: ${line} (${library} may use: ${may})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "Includes against the layering:${violations}")
endif()
message(STATUS "Layering: every include of src/ follows the table")
