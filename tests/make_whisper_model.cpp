// Writes a generated whisper model file for the end-to-end tests and the
// benchmarks (tests/support/whisper_model.h).
//
//   make_whisper_model OUT [random | answer TEXT] [test|toy|tiny|base|small] [header-only]
#include <cstdio>
#include <exception>
#include <string>

#include "support/whisper_model.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: make_whisper_model OUT [random | answer TEXT] [test|toy|tiny|base|small] "
                 "[header-only]\n");
    return 2;
  }
  TestModel m;
  m.dims = test_dims();
  // Options apply left to right and a later one overwrites an earlier one: "tiny base" ends with
  // the base dimensions.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "random") {
      m.weights = TestModel::Random;
    } else if (a == "answer" && i + 1 < argc) {
      m.weights = TestModel::Answer;
      // The text is taken whatever it says, so "answer random" sets the answer "random". An
      // "answer" with nothing after it fails the bound check above and ends as an unknown
      // argument, not as a read past the list.
      m.answer = argv[++i];
    } else if (a == "tiny") {
      m.dims = tiny_dims();
    } else if (a == "base") {
      m.dims = base_dims();
    } else if (a == "small") {
      m.dims = small_dims();
    } else if (a == "test") {
      m.dims = test_dims();
    } else if (a == "toy") {
      m.dims = toy_dims();
    } else if (a == "header-only") {
      m.header_only = true;
    } else {
      std::fprintf(stderr, "make_whisper_model: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  // Exit status 1 stands for a model that could not be written, 2 for a wrong command line.
  try {
    write_test_model(argv[1], m);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_whisper_model: %s\n", e.what());
    return 1;
  }
  return 0;
}
