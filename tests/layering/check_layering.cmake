# The include layering of src/: each library folder may include headers of the folders its
# row names, and its own; nothing else. Outside src/: the fixtures (tests/fixtures) use the
# libraries; the tests' support (tests/support) the libraries and the fixtures; a test folder
# those, and headers of its own folder included by bare name; tools/, bench/ and fuzz/ the
# libraries and the fixtures, never the tests' support or another test folder. Nothing includes
# a path that climbs ("../"), and no CMakeLists.txt outside tests/ adds an include path into
# tests/ or tools/ (the fixtures library carries its own). Run by CTest (test "layering"):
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

set(all_libraries runtime math model drawfile image import gl export doc app)
set(allowed_fixtures ${all_libraries})
set(allowed_support ${all_libraries} fixtures)
set(allowed_tests ${all_libraries} fixtures support)
set(allowed_outside ${all_libraries} fixtures)

set(violations "")
# Checks the quoted includes of every file below `folder` against the row `row`; `own` is the
# first path part that stands for the folder itself ("" for none). Bare names must be files of
# the including file's own folder.
function(check_includes folder row own)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
       ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.inc)
  foreach(file ${files})
    file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
    get_filename_component(beside ${file} DIRECTORY)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      if(path MATCHES "^\\.\\./" OR path MATCHES "/\\.\\./")
        string(APPEND violations "\n  ${where}: ${line} (a path that climbs out of its folder)")
      elseif(NOT path MATCHES "/")
        if(NOT EXISTS ${beside}/${path})
          string(APPEND violations "\n  ${where}: ${line} (no such file beside it)")
        endif()
      else()
        string(REGEX REPLACE "/.*" "" used "${path}")
        list(FIND ${row} ${used} at)
        if(NOT used STREQUAL own AND at EQUAL -1)
          string(REPLACE ";" ", " may "${${row}}")
          string(APPEND violations "\n  ${where}: ${line} (${folder} may use: ${may})")
        elseif(NOT EXISTS ${SOURCE_DIR}/src/${path} AND NOT EXISTS ${SOURCE_DIR}/tests/${path})
          # A library's name before a header of a test folder ("image/decode_helpers.h").
          string(APPEND violations "\n  ${where}: ${line} (no such header in src/ or tests/)")
        elseif(NOT used STREQUAL "fixtures" AND NOT used STREQUAL "support"
               AND NOT EXISTS ${SOURCE_DIR}/src/${path})
          string(APPEND violations "\n  ${where}: ${line} (not a header of src/${used})")
        endif()
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

file(GLOB libraries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
foreach(library ${libraries})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${library})
    continue()
  endif()
  if(NOT DEFINED allowed_${library})
    string(APPEND violations "\n  src/${library}/ has no row in the layering table")
    continue()
  endif()
  check_includes(src/${library} allowed_${library} ${library})
endforeach()

check_includes(tests/fixtures allowed_fixtures fixtures)
check_includes(tests/support allowed_support support)
file(GLOB test_folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/tests ${SOURCE_DIR}/tests/*)
foreach(folder ${test_folders})
  if(IS_DIRECTORY ${SOURCE_DIR}/tests/${folder} AND NOT folder STREQUAL "fixtures"
     AND NOT folder STREQUAL "support")
    check_includes(tests/${folder} allowed_tests "")
  endif()
endforeach()
foreach(folder tools bench fuzz)
  check_includes(${folder} allowed_outside "")
endforeach()

set(cmake_files ${SOURCE_DIR}/CMakeLists.txt)
foreach(folder src tools bench fuzz)
  file(GLOB_RECURSE more ${SOURCE_DIR}/${folder}/CMakeLists.txt ${SOURCE_DIR}/${folder}/*.cmake)
  list(APPEND cmake_files ${more})
endforeach()
foreach(file ${cmake_files})
  file(STRINGS ${file} lines REGEX "include_directories.*/(tests|tools)")
  foreach(line ${lines})
    file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
    string(APPEND violations "\n  ${where}: ${line} (link scenora_fixtures instead)")
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the layering:${violations}")
endif()
message(STATUS "Layering: every include of src/, tests/, tools/, bench/ and fuzz/ follows the table")
