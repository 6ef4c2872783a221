# whisper.cpp's own command-line recogniser (whisper-cli) and model quantiser
# (whisper-quantize), built from the same cached source and linked with the
# same library build as the local recogniser, into build/tools/. Test and
# benchmark tooling: the real-model test compares the recogniser's text with
# whisper-cli's on the same audio, and tools/get-test-model.sh base-q5_1
# quantises with whisper-quantize. Their sources are whisper.cpp's, not ours:
# compiled without our warnings (-w), never with the sanitizers.
set(whisper_examples "${whisper_src}/examples")
add_library(whisper_examples_common STATIC
  ${whisper_examples}/common.cpp ${whisper_examples}/common-ggml.cpp
  ${whisper_examples}/common-whisper.cpp ${whisper_examples}/grammar-parser.cpp)
target_include_directories(whisper_examples_common SYSTEM PUBLIC ${whisper_examples})
target_link_libraries(whisper_examples_common PUBLIC meru_whisper)
target_compile_options(whisper_examples_common PRIVATE -w)
foreach(tool cli quantize)
  add_executable(whisper-${tool} ${whisper_examples}/${tool}/${tool}.cpp)
  target_link_libraries(whisper-${tool} PRIVATE whisper_examples_common)
  target_compile_options(whisper-${tool} PRIVATE -w)
  set_target_properties(whisper-${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endforeach()
