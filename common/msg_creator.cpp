/*
 * Builds messages into zero-filled byte arrays with fixed field offsets. A sender name fixes a
 * 54-byte data header prefix and the registration message, and SetSender rebuilds both.
 * CreateDataMsg copies that prefix, writes the length fields, recipient, command id and payload,
 * then appends a CRC. The registration gets its CRC from PutCRC32 over the whole message.
 */
#include "common/msg_creator.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/byte_text.h"
#include "common/link_format.h"

namespace portiva {

namespace {

bool IsNameLength(const QByteArray& name) { return !name.isEmpty() && name.size() <= link::kNameSize; }

// Copies at most `field` bytes of value into bytes at offset: never past the field.
void PutField(QByteArray& bytes, int offset, int field, const QByteArray& value) {
  // A shorter value leaves the rest of the field as the NULs the buffer was made with.
  const qsizetype n = std::min<qsizetype>(value.size(), field);
  std::copy_n(value.constData(), n, bytes.begin() + offset);
}

// Length, its complement and the header check at 0, 4 and 8.
void PutLengthFields(QByteArray& bytes, quint32 length, const TSockCRC& sockCrc) {
  // Written in place, so the array must already be at least as long as these fields.
  const QByteArray fields = IntToBytesBE(length) + IntToBytesBE(~length) + sockCrc.HeaderCheck(length);
  std::copy(fields.begin(), fields.end(), bytes.begin());
}

}  // namespace

TMsgCreator::TMsgCreator(const QByteArray& sender) { SetSender(sender); }

TMsgCreator::TMsgCreator(const QByteArray& sender, const QByteArray& login, const QByteArray& password)
    : withCredentials_(true), login_(login), password_(password) {
  SetSender(sender);
}

void TMsgCreator::SetSender(const QByteArray& sender) {
  if (!IsNameLength(sender)) throw std::runtime_error("Err in TMsgCreator.Create: bad MsgSender Length");
  sender_ = sender;
  // Sized to the data offset and zeroed, so recipient, command id and length fields start as NUL.
  header_ = QByteArray(link::kDataOffset, '\0');
  PutField(header_, link::kSenderOffset, link::kNameSize, sender_);
  // Rebuilt because the registration carries the sender name.
  BuildRegistration();
}

void TMsgCreator::BuildRegistration() {
  const int length = withCredentials_ ? link::kAuthRegistrationLength : link::kRegistrationLength;
  // Zero-filled so unused name, login and password bytes are NUL.
  registration_ = QByteArray(length, '\0');
  PutLengthFields(registration_, quint32(length), sockCrc_);
  registration_[link::kTypeOffset] = char(link::kTypeRegistration);
  PutField(registration_, link::kClientNameOffset, link::kNameSize, sender_);
  if (withCredentials_) {
    PutField(registration_, link::kLoginOffset, link::kCredentialSize, login_);
    PutField(registration_, link::kPasswordOffset, link::kCredentialSize, password_);
  }
  crc_.PutCRC32(registration_);
}

std::unique_ptr<TPMemoryStream> TMsgCreator::CreateDataMsg(const QByteArray& recipient, quint8 cmdId,
                                                           QByteArrayView data) const {
  if (!IsNameLength(recipient)) {
    throw std::runtime_error("Err in TMsgCreator.CreateDataMsg: bad msgRecipient length, =" + recipient.toStdString());
  }
  const qsizetype n = data.size();
  QByteArray message;
  message.reserve(n + link::kDataOverhead);
  message.append(header_);
  // The length covers the whole message: a 10-byte payload gives 10 plus the data overhead. It is
  // written over the zeros copied from header_.
  PutLengthFields(message, quint32(n + link::kDataOverhead), sockCrc_);
  PutField(message, link::kRecipientOffset, link::kNameSize, recipient);
  message[link::kCmdIdOffset] = char(cmdId);
  message.append(data);
  // Long data are protected at both ends only, so the check costs the same for any size.
  const QByteArray crc = n <= link::kFullCrcMaxData
                             ? crc_.CRC32Bytes(message)
                             : crc_.CRC32Bytes(message.first(link::kDataOffset + link::kCrcDataEnds) +
                                               data.last(link::kCrcDataEnds).toByteArray());
  // Appended last, so the receiver finds the CRC in the message's final bytes.
  message.append(crc);
  return std::make_unique<TPMemoryStream>(std::move(message));
}

}  // namespace portiva
