# whisper.cpp (and its ggml) as static libraries for the local recogniser.
#
# The library is built once per platform at configure time, optimised and
# without our sanitizer or coverage flags, into a cache outside the source
# tree (cmake/get-whisper.sh fetches its source there). Every build tree of
# this project (Release, the sanitizer build, the fuzz build) links the same
# copy, so the sanitizer run does not pay for a second, slow, instrumented
# build of the numeric kernels, which it has no business checking anyway.
#
# Result: the imported target meru::whisper (whisper.h on its include path).

set(MERU_CACHE_DIR "" CACHE PATH "Cache of fetched and prebuilt dependencies (default ~/.cache/meru)")
if(NOT MERU_CACHE_DIR)
  if(DEFINED ENV{MERU_CACHE_DIR})
    set(MERU_CACHE_DIR "$ENV{MERU_CACHE_DIR}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(MERU_CACHE_DIR "$ENV{XDG_CACHE_HOME}/meru")
  else()
    set(MERU_CACHE_DIR "$ENV{HOME}/.cache/meru")
  endif()
endif()

meru_fetch_source(MERU_WHISPER_SOURCE get-whisper.sh include/whisper.h "whisper.cpp source" whisper_src)

# CPU only, static, on OpenMP's thread team (ggml's default): its threads
# live from one graph to the next, where ggml's own pool starts and ends its
# threads for each of the dozens of graphs of one recognition, which after an
# idle gap made a recognition take up to 1.6 times as long as one right after
# another. On x86-64 the kernels use AVX2/FMA/F16C, which every x86 desktop
# of the last decade has, rather than -march=native, so a built program also
# runs on the next machine.
set(whisper_args
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_EXAMPLES=OFF -DWHISPER_BUILD_SERVER=OFF
  -DWHISPER_ALL_WARNINGS=OFF -DWHISPER_CURL=OFF -DWHISPER_SDL2=OFF
  -DGGML_NATIVE=OFF -DGGML_OPENMP=ON -DGGML_CCACHE=OFF -DGGML_BACKEND_DL=OFF
  -DGGML_BUILD_TESTS=OFF -DGGML_BUILD_EXAMPLES=OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(APPEND whisper_args -DGGML_SSE42=ON -DGGML_AVX=ON -DGGML_AVX2=ON -DGGML_FMA=ON
    -DGGML_F16C=ON -DGGML_BMI2=ON)
endif()
if(CMAKE_TOOLCHAIN_FILE)
  get_filename_component(toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE)
  list(APPEND whisper_args -DCMAKE_TOOLCHAIN_FILE=${toolchain})
endif()
if(WIN32)
  # Debian 12's mingw-w64 lacks THREAD_POWER_THROTTLING_STATE, which ggml
  # uses from Windows 8 on; Windows 7's API level builds and runs.
  list(APPEND whisper_args "-DCMAKE_C_FLAGS=-D_WIN32_WINNT=0x0601" "-DCMAKE_CXX_FLAGS=-D_WIN32_WINNT=0x0601")
endif()

# One copy per source, platform and set of options.
string(SHA1 whisper_key "${whisper_src};${CMAKE_SYSTEM_NAME};${CMAKE_SYSTEM_PROCESSOR};${whisper_args}")
string(SUBSTRING "${whisper_key}" 0 12 whisper_key)
set(whisper_build "${MERU_CACHE_DIR}/whisper-build-${whisper_key}")
set(whisper_prefix "${whisper_build}/install")

include(ProcessorCount)
ProcessorCount(whisper_jobs)
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(whisper_jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
elseif(whisper_jobs EQUAL 0)
  set(whisper_jobs 4)
endif()

# Several build trees may configure at once; one builds, the others wait.
file(MAKE_DIRECTORY "${whisper_build}")
file(LOCK "${whisper_build}/.lock" GUARD FILE TIMEOUT 3600 RESULT_VARIABLE lock_rc)
if(NOT lock_rc EQUAL 0)
  message(FATAL_ERROR "whisper.cpp build in ${whisper_build} is locked: ${lock_rc}")
endif()
if(NOT EXISTS "${whisper_prefix}/.complete")
  message(STATUS "Building whisper.cpp once into ${whisper_build} (a few minutes)")
  # The host build uses the platform's default compiler whatever CC says
  # (the fuzz build sets clang): one copy serves every build tree.
  set(env_reset ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS)
  execute_process(
    COMMAND ${env_reset} ${CMAKE_COMMAND} -S "${whisper_src}" -B "${whisper_build}/tree"
            ${whisper_args} "-DCMAKE_INSTALL_PREFIX=${whisper_prefix}"
    OUTPUT_FILE "${whisper_build}/configure.log" ERROR_FILE "${whisper_build}/configure.log"
    RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    execute_process(
      COMMAND ${env_reset} ${CMAKE_COMMAND} --build "${whisper_build}/tree" --parallel ${whisper_jobs}
      COMMAND_ECHO NONE
      OUTPUT_FILE "${whisper_build}/build.log" ERROR_FILE "${whisper_build}/build.log"
      RESULT_VARIABLE rc)
  endif()
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --install "${whisper_build}/tree"
      OUTPUT_QUIET RESULT_VARIABLE rc)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "whisper.cpp did not build; see ${whisper_build}/configure.log and build.log")
  endif()
  file(WRITE "${whisper_prefix}/.complete" "${whisper_src}\n")
endif()
file(LOCK "${whisper_build}/.lock" RELEASE)

# whisper needs ggml, ggml needs its CPU backend and ggml-base: the order
# matters for static linking.
set(whisper_libs)
foreach(lib whisper ggml ggml-cpu ggml-base)
  find_library(whisper_lib_${lib} NAMES ${lib} lib${lib}
    PATHS "${whisper_prefix}/lib" "${whisper_prefix}/lib64" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    NO_CACHE REQUIRED)
  list(APPEND whisper_libs "${whisper_lib_${lib}}")
endforeach()
add_library(meru_whisper INTERFACE)
target_include_directories(meru_whisper SYSTEM INTERFACE "${whisper_prefix}/include")
# The kernels were compiled by the platform's GCC, so their OpenMP runtime
# is GCC's, whichever compiler links this build.
target_link_libraries(meru_whisper INTERFACE ${whisper_libs} gomp Threads::Threads ${CMAKE_DL_LIBS})
if(UNIX)
  target_link_libraries(meru_whisper INTERFACE m)
endif()
add_library(meru::whisper ALIAS meru_whisper)
