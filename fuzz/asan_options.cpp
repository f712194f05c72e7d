// Linked into every fuzz target. An input's pictures, layout or board state are freed as the
// next input is read: the default quarantine (256 MB) keeps them beside it, half the fuzzing
// memory limit gone before the next input has taken any.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=64";
}
