/*
 * Implements the VMPC stream cipher. The constructor starts from the identity permutation and
 * schedules the key, then the IV. Next yields one keystream byte, and DoEnc XORs the data with
 * successive bytes.
 */
#include "receiver/panel/vmpc_cipher.h"

#include <numeric>
#include <utility>

namespace portiva {

TVmpcKeystream::TVmpcKeystream(QByteArrayView key, QByteArrayView iv, VmpcMode mode) : mode_(mode) {
  std::iota(p_.begin(), p_.end(), 0);
  Schedule(key);
  Schedule(iv);
}

void TVmpcKeystream::Schedule(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  for (int m = 0; m < 768; ++m) {
    const quint8 n = static_cast<quint8>(m);
    // Step m uses n = m mod 256, so the 768 steps walk the permutation three times, and the key or
    // IV bytes repeat cyclically.
    s_ = p_[static_cast<quint8>(s_ + p_[n] + static_cast<quint8>(bytes[m % bytes.size()]))];
    std::swap(p_[n], p_[s_]);
  }
}

quint8 TVmpcKeystream::Next() {
  s_ = p_[static_cast<quint8>(s_ + p_[n_])];
  const quint8 out = p_[static_cast<quint8>(p_[p_[s_]] + 1)];
  if (mode_ == VmpcMode::kStandard) std::swap(p_[n_], p_[s_]);
  ++n_;  // wraps at 256
  return out;
}

QByteArray DoEnc(int mode, QByteArrayView data, QByteArrayView iv, QByteArrayView key) {
  if (key.isEmpty() || iv.isEmpty()) return {};
  TVmpcKeystream stream(key, iv, mode == 2 ? VmpcMode::kFixedPermutation : VmpcMode::kStandard);
  QByteArray out(data.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < data.size(); ++i) out[i] = static_cast<char>(data[i] ^ stream.Next());
  return out;
}

}  // namespace portiva
