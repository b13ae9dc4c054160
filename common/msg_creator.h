#pragma once
// TMsgCreator: builds the viewer link's data messages and the owner's registration message from a
// sender name fixed at construction. Not thread-safe; owned by one link server or client.
//
// Names are 1..20 bytes; login and password at most 10 (longer ones are cut to their fields).

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

#include "common/crc32.h"
#include "common/memory_stream.h"
#include "common/sock_crc.h"

namespace portiva {

class TMsgCreator {
 public:
  // The plain (37-byte) registration. Throws std::runtime_error("Err in TMsgCreator.Create: bad
  // MsgSender Length") for a name that is empty or longer than 20 bytes.
  explicit TMsgCreator(const QByteArray& sender);
  // The 57-byte registration carrying login and password (the viewer with authentication).
  TMsgCreator(const QByteArray& sender, const QByteArray& login, const QByteArray& password);

  // Replaces the sender name (same check and message as construction) and rebuilds the
  // registration in the form the creator was made with.
  void SetSender(const QByteArray& sender);
  const QByteArray& Sender() const { return sender_; }

  const QByteArray& RegistrationMessage() const { return registration_; }

  // One complete data message from the sender, in a new stream positioned at 0. Throws
  // std::runtime_error("Err in TMsgCreator.CreateDataMsg: bad msgRecipient length, =<recipient>")
  // for a recipient that is empty or longer than 20 bytes.
  std::unique_ptr<TPMemoryStream> CreateDataMsg(const QByteArray& recipient, quint8 cmdId, QByteArrayView data) const;

 private:
  void BuildRegistration();

  QByteArray sender_;
  bool withCredentials_ = false;
  QByteArray login_;
  QByteArray password_;
  QByteArray header_;  // the 54-byte data header: NUL but for the sender name at 13
  QByteArray registration_;
  TSockCRC sockCrc_;
  TCRC32 crc_;
};

}  // namespace portiva
