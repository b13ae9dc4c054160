/*
 * Computes and checks the one-byte check value of panel frames with a 256-entry table built at
 * compile time. AddFrameCrc appends the value, and CheckFrameCrc compares a frame's last byte with
 * the value over every byte before it.
 */
#include "receiver/panel/frame_crc.h"

#include <array>

namespace portiva {
namespace {

// Each entry is the CRC of one byte value after eight reflected shift-and-XOR steps.
constexpr std::array<quint8, 256> MakeTable() {
  std::array<quint8, 256> table{};
  for (int i = 0; i < 256; ++i) {
    quint8 crc = static_cast<quint8>(i);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<quint8>((crc >> 1) ^ 0x8C) : crc >> 1;
    table[i] = crc;
  }
  return table;
}

constexpr std::array<quint8, 256> kTable = MakeTable();

}  // namespace

quint8 FrameCrc(QByteArrayView bytes) {
  quint8 crc = 0;
  // XOR-ing the running CRC with the next byte selects the table entry, so each byte costs one
  // lookup.
  for (char c : bytes) crc = kTable[crc ^ static_cast<quint8>(c)];
  return crc;
}

bool CheckFrameCrc(QByteArrayView frame) {
  if (frame.size() < 2) return false;
  return static_cast<quint8>(frame.back()) == FrameCrc(frame.first(frame.size() - 1));
}

QByteArray AddFrameCrc(QByteArray frame) {
  const quint8 crc = FrameCrc(frame);
  frame.append(static_cast<char>(crc));
  return frame;
}

}  // namespace portiva
