# Fails on any #include against the layer order: a folder includes only
# itself and the folders below it, headers included, so that the order the
# libraries link in holds for what each file may see too.
#
#   cmake -DSOURCE_DIR=DIR -P cmake/check_layers.cmake
#
# Layers, bottom up; folders on one rank (net, desktop and match; speech,
# remote and reports) do not include each other. Backend folders
# (desktop/linux, remote/posix, ...) belong to the folder above them. Folders
# that are no layer (tests, tools, bench, fuzz) may include anything.
set(MERU_LAYERS base net desktop match core speech remote reports commands app)
set(rank_base 0)
set(rank_net 1)
set(rank_desktop 1)
set(rank_match 1)
set(rank_core 2)
set(rank_speech 3)
set(rank_remote 3)
set(rank_reports 3)
set(rank_commands 4)
set(rank_app 5)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: set SOURCE_DIR")
endif()

set(problems "")
set(checked 0)
foreach(layer ${MERU_LAYERS})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h
       ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(f ${files})
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${SOURCE_DIR}/${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      # (A ";" in a line's comment splits it in two; only an include counts.)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        continue()
      endif()
      set(path "${CMAKE_MATCH_1}")
      # A path that climbs out of the folder would hide where it goes.
      if(path MATCHES "^\\.\\.")
        list(APPEND problems "${f}: #include \"${path}\": name the folder instead of climbing to it")
        continue()
      endif()
      if(NOT path MATCHES "/")
        continue()  # beside the file, in its own folder
      endif()
      string(REGEX REPLACE "/.*" "" to "${path}")
      if(NOT DEFINED rank_${to} OR to STREQUAL layer)
        continue()
      endif()
      if(NOT rank_${to} LESS rank_${layer})
        set(below "")
        foreach(l ${MERU_LAYERS})
          if(rank_${l} LESS rank_${layer})
            list(APPEND below ${l})
          endif()
        endforeach()
        if(below)
          string(REPLACE ";" ", " below "${below}")
        else()
          set(below "nothing")
        endif()
        list(APPEND problems
             "${f}: #include \"${path}\": ${layer} may include only its own folder and ${below}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  foreach(p ${problems})
    message("${p}")  # one line each, as a compiler names a place
  endforeach()
  list(LENGTH problems n)
  message(FATAL_ERROR "${n} include(s) against the layer order")
endif()
message(STATUS "check_layers: ${checked} files keep the layer order")
