#pragma once
// Test helper: asserts that a call raises std::runtime_error with exactly the given message.

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace portiva {

template <typename Fn>
void ExpectThrowsMessage(Fn fn, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

}  // namespace portiva
