#ifndef KV_TEST_PATHS_H
#define KV_TEST_PATHS_H

// Paths outside the test binaries. CTest hands them to every test in its environment, so no
// absolute path is compiled into a test and a compiler cache serves a clone in any folder.

#include <cstdlib>
#include <stdexcept>
#include <string>

inline const char* kvTestEnvironmentPath(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string(variable) + " is not set: run the tests through CTest");
  return value;
}

// The independent reader's probe script, testing/kv_dxf_probe.py: its folder also locates the
// project, and the development corpus beside it.
inline const char* kvDxfProbePath() { return kvTestEnvironmentPath("KV_DXF_PROBE"); }

// The converter program that the end-to-end tests run.
inline const char* kvQmProgramPath() { return kvTestEnvironmentPath("KV_QM_PROGRAM"); }

#endif  // KV_TEST_PATHS_H
