/*
 * Feed walks each chunk. A connection that holds an incomplete message gets bytes appended until
 * the announced length is reached. Otherwise a header is checked at the current position, and the
 * message is either dispatched at once or its start kept as a partial with a timer. Dispatch
 * routes each message by its type byte to the data, registration, acknowledgement and service
 * command handlers, which check length and CRC before firing their events. The watch dog's timeout
 * erases a partial, and Feed also checks its age against the clock.
 */
#include "common/long_msg_storage.h"

#include <algorithm>
#include <cstdlib>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/link_format.h"
#include "common/local_time.h"
#include "common/watch_dog.h"

namespace portiva {

namespace {

QString KeyOf(int connection) { return QString::number(connection); }

}  // namespace

TLongMsgStorage::TLongMsgStorage(bool serverMode, const TClock& clock, int partialTimeoutMs)
    : serverMode_(serverMode),
      clock_(clock),
      partialTimeoutMs_(partialTimeoutMs),
      timers_(std::make_unique<TWatchDog>(partialTimeoutMs)) {
  // The timer key is the connection number in decimal, so toInt gives back the map key. Only the
  // partial is erased here, because this timer has already fired.
  QObject::connect(timers_.get(), &TWatchDog::timeout, timers_.get(),
                   [this](const QString& key) { partial_.erase(key.toInt()); });
}

TLongMsgStorage::~TLongMsgStorage() = default;

void TLongMsgStorage::DropPartial(int connection) {
  partial_.erase(connection);
  timers_->Stop(KeyOf(connection));
}

void TLongMsgStorage::Clear() {
  partial_.clear();
  timers_->Clear();
}

std::optional<quint32> TLongMsgStorage::ValidateHeader(QByteArrayView chunk, qsizetype pos) const {
  if (pos < 0 || chunk.size() - pos < link::kHeaderSize) return std::nullopt;
  const QByteArrayView header = chunk.sliced(pos, link::kHeaderSize);
  if (quint8(header[link::kTypeOffset]) > link::kTypeServiceCmd) return std::nullopt;
  const quint32 length = quint32(r(header.first(4)));
  // The length field must equal the bitwise complement of the field at the complement offset, and
  // the header check must also pass, before the length is trusted.
  if (~quint32(r(header.sliced(link::kComplementOffset, 4))) != length) return std::nullopt;
  if (!sockCrc_.CheckHeader(header.first(link::kHeaderSize - 1))) return std::nullopt;
  // A length below the header size would not even cover the header just checked.
  if (length < quint32(link::kHeaderSize) || length > link::kMaxMessageLength) return std::nullopt;
  return length;
}

bool TLongMsgStorage::Expired(const Partial& partial) const {
  return partial.started.msecsTo(clock_.now()) >= partialTimeoutMs_;
}

qsizetype TLongMsgStorage::Feed(int connection, const QString& peerAddress, QByteArrayView chunk) {
  qsizetype pos = 0;
  while (pos < chunk.size()) {
    const qsizetype left = chunk.size() - pos;
    auto it = partial_.find(connection);
    // The clock decides as the timer would have: a message older than the timeout is gone even
    // when its timer has not been served yet.
    if (it != partial_.end() && Expired(it->second)) {
      DropPartial(connection);
      it = partial_.end();
    }
    if (it != partial_.end()) {
      Partial& partial = it->second;
      // Takes only what the message still lacks, and the rest of the chunk goes round again as a
      // new header. Example: length 100 with 60 held and 70 bytes left: 40 are taken and 30
      // remain.
      const qsizetype take = std::min(left, partial.length - partial.bytes.size());
      partial.bytes.append(chunk.sliced(pos, take));
      pos += take;
      if (partial.bytes.size() == partial.length) {
        // The bytes are moved out before DropPartial erases the map entry that partial refers to.
        QByteArray message = std::move(partial.bytes);
        DropPartial(connection);
        // The bytes after this message are left unused; the returned count tells the caller where
        // they start.
        if (!Dispatch(connection, peerAddress, std::move(message))) return pos;
      }
      continue;
    }
    const std::optional<quint32> length = ValidateHeader(chunk, pos);
    // Counted as used so that the caller does not offer these bytes again.
    if (!length) return chunk.size();  // the rest of the chunk is discarded
    if (left >= qsizetype(*length)) {
      const QByteArrayView whole = chunk.sliced(pos, *length);
      pos += *length;
      if (!Dispatch(connection, peerAddress, whole.toByteArray())) return pos;
      continue;
    }
    Partial partial;
    partial.length = *length;
    partial.bytes.reserve(*length);
    // Because left is below the announced length, everything from pos to the end of the chunk
    // belongs to this message.
    partial.bytes.append(chunk.sliced(pos));
    partial.started = clock_.now();
    partial_[connection] = std::move(partial);
    timers_->Start(KeyOf(connection));
    return chunk.size();
  }
  return pos;
}

bool TLongMsgStorage::Dispatch(int connection, const QString& peerAddress, QByteArray message) {
  const qsizetype length = message.size();
  // ValidateHeader already rejected type bytes above the service command.
  switch (quint8(message[link::kTypeOffset])) {
    case link::kTypeData:
      DispatchData(connection, std::move(message));
      break;
    case link::kTypeRegistration:
      // Only a registration can make Feed stop.
      return DispatchRegistration(connection, peerAddress, message);
    case link::kTypeAck:
      // The acknowledgement's CRC bytes are passed on as they are, without checking them against
      // any sent message.
      if (length == link::kAckLength && OnAck) OnAck(connection, message.sliced(link::kAckCrcOffset, link::kCrcSize));
      break;
    case link::kTypeServiceCmd:
      DispatchServiceCmd(connection, message);
      break;
    default:  // the link test only keeps the connection busy
      break;
  }
  return true;
}

void TLongMsgStorage::DispatchData(int connection, QByteArray message) {
  const qsizetype length = message.size();
  if (length < link::kDataOverhead) return;
  // Short messages are checked whole; longer ones only over their head and tail bytes joined, the
  // same shape TMsgCreator gives its CRC.
  const bool valid = length <= link::kFullCrcMaxLength
                         ? crc_.CheckCRC32(message)
                         : crc_.CheckCRC32(message.first(link::kCrcHeadBytes) + message.last(link::kCrcTailBytes));
  if (!valid) return;
  // Asked for before routing, so both forwarded messages and local ones are acknowledged.
  if (OnNeedAck) OnNeedAck(connection, message.last(link::kCrcSize));
  const QByteArray recipient = link::TrimField(QByteArrayView(message).sliced(link::kRecipientOffset, link::kNameSize));
  if (serverMode_ && recipient != link::kServerName) {
    if (OnForward) OnForward(connection, recipient, std::make_unique<TPMemoryStream>(std::move(message)));
    return;
  }
  if (!OnData) return;
  const QByteArray sender = link::TrimField(QByteArrayView(message).sliced(link::kSenderOffset, link::kNameSize));
  const quint8 cmdId = quint8(message[link::kCmdIdOffset]);
  // The payload lies between the fixed header and the trailing CRC: total length minus the
  // overhead.
  OnData(connection, sender, cmdId, message.sliced(link::kDataOffset, length - link::kDataOverhead));
}

bool TLongMsgStorage::DispatchRegistration(int connection, const QString& peerAddress, const QByteArray& message) {
  // The expected size follows the authentication setting at the moment of dispatch, not when the
  // connection opened.
  const qsizetype expected = authentication_ ? link::kAuthRegistrationLength : link::kRegistrationLength;
  // An invalid registration is dropped and feeding continues.
  if (message.size() != expected || !crc_.CheckCRC32(message)) return true;
  const QByteArrayView view(message);
  const QByteArray client = link::TrimField(view.sliced(link::kClientNameOffset, link::kNameSize));
  if (client.isEmpty()) return true;
  if (authentication_) {
    const QByteArray login = link::TrimField(view.sliced(link::kLoginOffset, link::kCredentialSize));
    const QByteArray password = link::TrimField(view.sliced(link::kPasswordOffset, link::kCredentialSize));
    // Without a checker no login can check out.
    return !OnViewerAuth || !OnViewerAuth(connection, client, peerAddress, login, password);
  }
  if (OnRegister) OnRegister(connection, client, peerAddress);
  return true;
}

void TLongMsgStorage::DispatchServiceCmd(int connection, const QByteArray& message) {
  if (message.size() != link::kServiceCmdLength || !crc_.CheckCRC32(message)) return;
  // The stamp counts seconds; IsTimely turns it into milliseconds.
  if (!IsTimely(quint32(r(QByteArrayView(message).sliced(link::kServiceTimeOffset, 4))))) return;
  if (OnServiceCmd) OnServiceCmd(connection, quint8(message[link::kServiceCodeOffset]));
}

bool TLongMsgStorage::IsTimely(quint32 stamp) const {
  // The stamp counts the sender's local wall clock as if it were UTC: compared as the instants it
  // names (two in the repeated autumn hour), so a clock change between sending and receiving does
  // not count as an hour.
  const QDateTime now = clock_.now();
  const QList<QDateTime> sent = LocalDateTimesOfWallClockMs(qint64(stamp) * 1000);
  return std::any_of(sent.begin(), sent.end(), [&](const QDateTime& t) {
    // Integer division gives whole minutes: with a limit of 10, 659 s gives 10 and passes, 660 s
    // gives 11 and fails.
    return std::llabs(t.secsTo(now)) / 60 <= link::kServiceMaxMinutesOff;
  });
}

}  // namespace portiva
