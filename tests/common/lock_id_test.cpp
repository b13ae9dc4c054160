// Lock ID: the one-at-a-time hash against published values, and what the Lock ID hashes.
#include "common/lock_id.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

TEST(LockId, OneAtATimeHashKnownAnswers) {
  EXPECT_EQ(OneAtATimeHash("a"), 0xCA2E9442u);
  EXPECT_EQ(OneAtATimeHash("The quick brown fox jumps over the lazy dog"), 0x519E91F5u);
  EXPECT_EQ(OneAtATimeHash(""), 0u);
}

TEST(LockId, HashesAccountImeiCutTo23ThenPassPhrase) {
  // 4 + 15 characters: nothing cut, 20 bytes with the pass phrase.
  EXPECT_EQ(LockId("1A2B", "356938035643809", "k"), OneAtATimeHash("1A2B356938035643809k"));
  // 8 + 16 characters: the 24th goes, the pass phrase stays whole.
  EXPECT_EQ(LockId("0000ABCD", "3569380356438091", "pass"), OneAtATimeHash("0000ABCD356938035643809pass"));
}

}  // namespace
}  // namespace portiva
