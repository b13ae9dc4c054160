#pragma once
// The VMPC stream cipher that encrypts panel frames: key scheduling with an initialisation vector,
// keystream in the standard mode 1 or in mode 2, which never swaps after the scheduling.
// Pure code; a TVmpcKeystream is a value owned by its user, not thread-safe.

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace portiva {

enum class VmpcMode { kStandard = 1, kFixedPermutation = 2 };

class TVmpcKeystream {
 public:
  // Schedules with 768 steps over the key, then 768 over the IV. Key and IV must not be empty
  // (DoEnc checks that); an empty one is skipped rather than dividing by zero.
  TVmpcKeystream(QByteArrayView key, QByteArrayView iv, VmpcMode mode);

  quint8 Next();

 private:
  void Schedule(QByteArrayView bytes);

  std::array<quint8, 256> p_;
  quint8 s_ = 0;
  quint8 n_ = 0;
  VmpcMode mode_;
};

// XORs data with the keystream: mode 1 or 2 (any other value is taken as 1). Encryption and
// decryption are the same. An empty key or IV gives an empty result. Never throws.
QByteArray DoEnc(int mode, QByteArrayView data, QByteArrayView iv, QByteArrayView key);

}  // namespace portiva
