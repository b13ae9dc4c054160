/*
 * Pins down TPMemoryStream. Byte and run reads are one-based and throw a fixed message when out of
 * range, while SetPosition, Read and Write use zero-based offsets that overwrite inside and grow
 * the stream at the end. Also covered are the four-byte tail compare, cloning, and the destroy
 * callback.
 */
#include "common/memory_stream.h"

#include "tests/common/expect_message.h"

#include <gtest/gtest.h>
#include <limits>

namespace portiva {
namespace {

// Six bytes, with a zero byte inside and a byte above 0x7F, so reads cannot stop at a terminator
// or sign-extend unnoticed.
const QByteArray kBytes("\x01\x02\x00\x04\x05\xFE", 6);

TEST(TPMemoryStream, GetByteIsOneBasedAndChecked) {
  const TPMemoryStream s(kBytes);
  EXPECT_EQ(s.GetByte(1), 0x01);
  EXPECT_EQ(s.GetByte(3), 0x00);
  EXPECT_EQ(s.GetByte(6), 0xFE);
  // Position 0, one past the end, negative and the largest qint64 all throw.
  for (const qint64 pos : {qint64(0), qint64(7), qint64(-1), std::numeric_limits<qint64>::max()}) {
    ExpectThrowsMessage([&] { s.GetByte(pos); }, "Err in TPMemoryStream.GetByte");
  }
  ExpectThrowsMessage([] { TPMemoryStream().GetByte(1); }, "Err in TPMemoryStream.GetByte");
}

TEST(TPMemoryStream, GetStringIsOneBasedAndChecked) {
  const TPMemoryStream s(kBytes);
  // Arguments are count then one-based position: 4 bytes from position 3 are the last four.
  EXPECT_EQ(s.GetString(4, s.Size() - 3), QByteArray("\x00\x04\x05\xFE", 4));  // the last 4 bytes
  EXPECT_EQ(s.GetString(6, 1), kBytes);
  EXPECT_EQ(s.GetString(0, 7), QByteArray());  // an empty run right after the end is inside
  struct Bad {
    qint64 count, pos;
  };
  const qint64 big = std::numeric_limits<qint64>::max();
  // Runs that start before 1, overrun the end, start beyond one past the end, have a negative
  // count, or whose count plus position would overflow must all throw.
  for (const Bad b : {Bad{1, 0}, Bad{7, 1}, Bad{2, 6}, Bad{0, 8}, Bad{-1, 2}, Bad{big, 2}, Bad{1, big}}) {
    ExpectThrowsMessage([&] { s.GetString(b.count, b.pos); }, "Err in TPMemoryStream.GetString");
  }
}

TEST(TPMemoryStream, WriteReadRemainingAndAtEnd) {
  TPMemoryStream s;
  // Remaining is size minus position.
  s.SetSize(5);  // a message of announced length, filled in pieces
  EXPECT_EQ(s.Remaining(), 5);
  s.Write("abc");
  EXPECT_EQ(s.Remaining(), 2);
  EXPECT_FALSE(s.AtEnd());
  s.Write("de");
  EXPECT_TRUE(s.AtEnd());
  EXPECT_EQ(s.Data(), QByteArray("abcde"));
  s.Write("fg");  // writing at the end grows the stream
  EXPECT_EQ(s.Size(), 7);
  // Positions here are zero-based: 5 reads the sixth and seventh bytes, and 1 below overwrites the
  // second byte.
  s.SetPosition(5);
  EXPECT_EQ(s.Read(10), QByteArray("fg"));
  EXPECT_TRUE(s.AtEnd());
  s.SetPosition(1);
  s.Write("X");  // overwrites inside
  EXPECT_EQ(s.Data(), QByteArray("aXcdefg"));
}

TEST(TPMemoryStream, EndsWith4ComparesTheLastFourBytes) {
  const TPMemoryStream s(kBytes);
  EXPECT_TRUE(s.EndsWith4(QByteArray("\x00\x04\x05\xFE", 4)));
  EXPECT_FALSE(s.EndsWith4(QByteArray("\x00\x04\x05\xFF", 4)));
  // An argument of a length other than four never matches, and neither does a stream shorter than
  // four bytes.
  EXPECT_FALSE(s.EndsWith4(QByteArray("\x05\xFE", 2)));  // not a 4-byte string
  EXPECT_FALSE(TPMemoryStream(QByteArray("\x05\xFE", 2)).EndsWith4(QByteArray("\0\0\x05\xFE", 4)));
}

// Cloning rewinds both streams to 0 and copies the bytes but not the OnDestroy callback.
TEST(TPMemoryStream, CloneCopiesEverythingAndRewindsBoth) {
  TPMemoryStream source(kBytes);
  source.SetPosition(4);
  bool notified = false;
  source.OnDestroy = [&](TPMemoryStream*) { notified = true; };
  std::unique_ptr<TPMemoryStream> copy = TPMemoryStream::CloneStream(source);
  EXPECT_EQ(source.Position(), 0);
  EXPECT_EQ(copy->Position(), 0);
  EXPECT_EQ(copy->Data(), kBytes);
  copy->Write("Z");
  EXPECT_EQ(source.Data(), kBytes);  // the copy is independent
  copy.reset();
  EXPECT_FALSE(notified);  // the copy does not take over the notification
}

// The callback runs exactly once, with the dying stream, after its data are gone, so it sees size
// 0.
TEST(TPMemoryStream, OnDestroyFiresOnceAfterTheDataAreReleased) {
  int calls = 0;
  TPMemoryStream* seen = nullptr;
  qint64 sizeSeen = -1;
  auto stream = std::make_unique<TPMemoryStream>(kBytes);
  TPMemoryStream* const address = stream.get();
  stream->OnDestroy = [&](TPMemoryStream* sender) {
    ++calls;
    seen = sender;
    sizeSeen = sender->Size();
  };
  stream.reset();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, address);
  EXPECT_EQ(sizeSeen, 0);
}

}  // namespace
}  // namespace portiva
