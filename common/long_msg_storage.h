#pragma once
// TLongMsgStorage: cuts the byte stream of each link connection into messages, checks them and
// dispatches them by type to its events. Main thread only (its timers fire there); owned by one
// link server or client; borrows the clock, which must outlive it.
//
// Each connection may have one incomplete message, which must be complete within the partial
// timeout (60 s) of its first byte. A header split between two chunks is not put together: the
// rest of that chunk and the next chunk are discarded, and the peer's resend recovers the message.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/crc32.h"
#include "common/memory_stream.h"
#include "common/sock_crc.h"

namespace portiva {

class TClock;
class TWatchDog;

class TLongMsgStorage {
 public:
  static constexpr int kPartialTimeoutMs = 60'000;

  // serverMode: data messages for a recipient other than "Srv" go to OnForward instead of OnData.
  TLongMsgStorage(bool serverMode, const TClock& clock, int partialTimeoutMs = kPartialTimeoutMs);
  ~TLongMsgStorage();
  TLongMsgStorage(const TLongMsgStorage&) = delete;
  TLongMsgStorage& operator=(const TLongMsgStorage&) = delete;

  // Registrations are 57 bytes (with login and password) when set, 37 when clear.
  void SetAuthentication(bool on) { authentication_ = on; }
  bool Authentication() const { return authentication_; }

  // Processes one chunk received on a connection; fires the events for every complete message.
  // Answers how many bytes it used: all, unless OnViewerAuth asked it to stop after a registration.
  qsizetype Feed(int connection, const QString& peerAddress, QByteArrayView chunk);
  // Frees the connection's incomplete message, if any.
  void DropPartial(int connection);
  // Frees every incomplete message and stops their timers.
  void Clear();
  bool HasPartial(int connection) const { return partial_.count(connection) != 0; }

  // The total length announced by a header starting at pos, or nothing when the header is invalid
  // (fewer than 13 bytes left, type above 4, complement or header check wrong, below 13 or above
  // 16 MiB).
  std::optional<quint32> ValidateHeader(QByteArrayView chunk, qsizetype pos) const;

  // Events (single subscriber each; an unassigned event is skipped). Names, logins and passwords
  // arrive trimmed of bytes 0..32 at both ends.
  // A valid data message addressed to "Srv", or any valid data message in client mode.
  std::function<void(int connection, const QByteArray& sender, quint8 cmdId, const QByteArray& data)> OnData;
  // Server mode: a valid data message for another recipient; the message passes to the handler.
  std::function<void(int connection, const QByteArray& recipient, std::unique_ptr<TPMemoryStream> message)>
      OnForward;
  // Every valid data message, before OnData or OnForward: its last 4 bytes.
  std::function<void(int connection, const QByteArray& crc)> OnNeedAck;
  // Every 17-byte acknowledgement: the 4 CRC bytes it carries.
  std::function<void(int connection, const QByteArray& crc)> OnAck;
  // A valid 57-byte registration with a name, while authentication is set. The login check is the
  // handler's, and so is registering an accepted login (no OnRegister follows). Answers true when
  // Feed is to stop after this message: the verdict comes later and the rest must wait for it.
  std::function<bool(int connection, const QByteArray& client, const QString& address, const QByteArray& login,
                     const QByteArray& password)>
      OnViewerAuth;
  // A valid registration with a non-empty name, while authentication is not set.
  std::function<void(int connection, const QByteArray& client, const QString& address)> OnRegister;
  // A valid service command stamped within 10 whole minutes of the clock.
  std::function<void(int connection, quint8 code)> OnServiceCmd;

 private:
  struct Partial {
    QByteArray bytes;  // reserved for the announced length
    qsizetype length = 0;
    QDateTime started;
  };

  bool Expired(const Partial& partial) const;
  // False when Feed is to stop after this message.
  bool Dispatch(int connection, const QString& peerAddress, QByteArray message);
  void DispatchData(int connection, QByteArray message);
  bool DispatchRegistration(int connection, const QString& peerAddress, const QByteArray& message);
  void DispatchServiceCmd(int connection, const QByteArray& message);
  bool IsTimely(quint32 stamp) const;

  const bool serverMode_;
  const TClock& clock_;
  const int partialTimeoutMs_;
  bool authentication_ = false;
  std::map<int, Partial> partial_;
  std::unique_ptr<TWatchDog> timers_;  // one per incomplete message, keyed by the connection in decimal
  TSockCRC sockCrc_;
  TCRC32 crc_;
};

}  // namespace portiva
