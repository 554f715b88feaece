/*
 * Throws different things and checks the text current_failure makes of them, or that the process
 * aborts when memory ran out.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <stdexcept>
#include <string>

#include "trellis/error.h"
#include "trellis/failure.h"

namespace {

template <typename Throw>
std::string caught(Throw raise) {
  try {
    raise();
  } catch (...) {
    // current_failure takes no argument, so it has to run inside the handler, while the exception
    // is still current.
    return trellis::current_failure();
  }
  return "nothing thrown";
}

TEST(CurrentFailure, DescribesWhatWasThrown) {
  EXPECT_EQ(caught([] { throw trellis::Error("no such window"); }), "no such window");
  EXPECT_EQ(caught([] { throw std::out_of_range("index 3"); }), "index 3");
  EXPECT_EQ(caught([] { throw 42; }), "unknown failure");
}

TEST(CurrentFailure, AFailedAllocationAbortsTheProcess) {
  // The threadsafe style runs the test binary afresh for the child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(caught([] { throw std::bad_alloc(); }), testing::KilledBySignal(SIGABRT),
              "memory allocation failed");
  EXPECT_EXIT(caught([] { throw std::bad_array_new_length(); }), testing::KilledBySignal(SIGABRT),
              "memory allocation failed");
}

}  // namespace
