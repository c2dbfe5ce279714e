# Builds the player package folder ("pbcopy" beside the programs) that a recording backup copies
# with "Copy Player": the player program, the shared libraries of ours it loads (found beside it
# through its $ORIGIN run path), its numbered texts and its skin. Qt, FFmpeg and the other system
# libraries are expected on the machine that plays the backup.
#   cmake -DPLAYER=<program> -DLIB_DIR=<our libraries> -DBIN_DIR=<program folder> -DOUT=<package> -P PlayerPackage.cmake
cmake_minimum_required(VERSION 3.20)

foreach(var PLAYER LIB_DIR BIN_DIR OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "PlayerPackage.cmake: ${var} is not set")
  endif()
endforeach()

file(REAL_PATH "${LIB_DIR}" lib_dir)
# The system's libraries are not followed; ours are found through the program's run path.
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${PLAYER}"
  RESOLVED_DEPENDENCIES_VAR found
  UNRESOLVED_DEPENDENCIES_VAR unresolved
  POST_EXCLUDE_REGEXES "^/lib" "^/usr/")
if(unresolved)
  message(FATAL_ERROR "PlayerPackage.cmake: the player needs libraries that were not found: ${unresolved}")
endif()
set(resolved)
foreach(library ${found})
  file(REAL_PATH "${library}" real)
  if(real MATCHES "^${lib_dir}/")
    list(APPEND resolved "${real}")
  endif()
endforeach()
if(NOT resolved)
  message(FATAL_ERROR "PlayerPackage.cmake: none of our libraries was found for ${PLAYER} in ${lib_dir}")
endif()

file(GLOB texts "${BIN_DIR}/Lang_*.dll")
set(files "${PLAYER}" ${resolved} ${texts} "${BIN_DIR}/mainplay.bmp")
file(MAKE_DIRECTORY "${OUT}")
# Copies keep their times, so an unchanged file is not copied again.
file(COPY ${files} DESTINATION "${OUT}" FOLLOW_SYMLINK_CHAIN)
file(COPY "${BIN_DIR}/skin_pb" DESTINATION "${OUT}")

# Nothing stale stays: a library the player no longer needs leaves the package.
set(wanted skin_pb)
foreach(f ${files})
  get_filename_component(name "${f}" NAME)
  list(APPEND wanted "${name}")
endforeach()
file(GLOB present RELATIVE "${OUT}" "${OUT}/*")
foreach(name ${present})
  if(NOT name IN_LIST wanted)
    file(REMOVE_RECURSE "${OUT}/${name}")
  endif()
endforeach()
