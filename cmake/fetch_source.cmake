# Runs one of the cmake/get-*.sh scripts that fetch a dependency's source
# (pinned and checked) into the cache outside the source tree, at configure
# time, and sets OUT to the folder it prints. Stops the configure with
# "WHAT could not be fetched (cmake/SCRIPT failed)" when the script fails or
# the folder lacks MARKER. The cache variable OVERRIDE (a PATH, empty by
# default) names a source tree to use instead, without fetching. Needs
# MERU_CACHE_DIR (cmake/whisper.cmake sets it).
function(meru_fetch_source override script marker what out)
  set(${override} "" CACHE PATH "${what} tree (default: fetched by cmake/${script})")
  if(${override})
    set(${out} "${${override}}" PARENT_SCOPE)
    return()
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MERU_CACHE_DIR=${MERU_CACHE_DIR}
            ${CMAKE_SOURCE_DIR}/cmake/${script}
    OUTPUT_VARIABLE fetched OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${fetched}/${marker}")
    message(FATAL_ERROR "${what} could not be fetched (cmake/${script} failed)")
  endif()
  set(${out} "${fetched}" PARENT_SCOPE)
endfunction()
