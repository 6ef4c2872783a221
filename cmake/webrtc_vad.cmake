# WebRTC's voice activity detector as a static library for hands-free
# listening. Its source is fetched into the cache by cmake/get-webrtc-vad.sh
# (never into the source tree) and compiled here with the project's own
# compiler, for Linux and for the Windows cross build alike.
#
# It is third-party C: built optimised, without our warnings (they are
# theirs to fix) and without our sanitizer flags, since the fixed-point
# routines shift negative values left by design, which UBSan reports.
#
# Result: the target meru::webrtc_vad (webrtc_vad.h on its include path).

meru_fetch_source(MERU_WEBRTC_VAD_SOURCE get-webrtc-vad.sh include/webrtc_vad.h "WebRTC VAD source" vad_src)

set(vad_files)
foreach(f complex_fft ilbc_specific_functions levinson_durbin min_max_operations
    randomization_functions real_fft resample resample_48khz resample_by_2
    resample_by_2_internal resample_fractional spl_core spl_init splitting_filter spl_sqrt
    spl_sqrt_floor)
  list(APPEND vad_files "${vad_src}/spl/${f}.c")
endforeach()
foreach(f vad_core vad_filterbank vad_gmm vad_sp webrtc_vad)
  list(APPEND vad_files "${vad_src}/vad/${f}.c")
endforeach()

add_library(meru_webrtc_vad STATIC ${vad_files})
# Replaces the directory's options (warnings, -Werror, sanitizers).
set_property(TARGET meru_webrtc_vad PROPERTY COMPILE_OPTIONS -w -O2)
set_property(TARGET meru_webrtc_vad PROPERTY POSITION_INDEPENDENT_CODE ON)
set_property(TARGET meru_webrtc_vad PROPERTY C_STANDARD 99)
target_include_directories(meru_webrtc_vad PRIVATE "${vad_src}/spl" "${vad_src}/vad")
target_include_directories(meru_webrtc_vad SYSTEM PUBLIC "${vad_src}/include")
if(UNIX)
  target_compile_definitions(meru_webrtc_vad PRIVATE WEBRTC_POSIX)
  target_link_libraries(meru_webrtc_vad PRIVATE Threads::Threads)
endif()
add_library(meru::webrtc_vad ALIAS meru_webrtc_vad)
