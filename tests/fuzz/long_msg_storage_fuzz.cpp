// TLongMsgStorage::Feed on arbitrary streams cut into arbitrary chunks over several connections,
// in server or client mode, with and without authentication.
//
// Input: a flags byte (bit 0 server mode, bit 1 authentication), then steps, each an op byte whose
// low 2 bits pick the connection and whose next 3 bits pick the step:
//   0..2  raw chunk: length (2 bytes, LE, modulo 1024) and that many bytes;
//   3     a well-formed data message: sender, recipient (a length byte modulo 24, then the bytes
//         each), CmdId, data (length 2 bytes modulo 512); then a split point (2 bytes): fed in two
//         chunks;
//   4     a registration: name, login, password (a length byte modulo 24 or 12, then the bytes),
//         a byte whose bit 0 asks for the authenticated form; split point; fed in two chunks;
//   5     a service command stamped seconds off the clock (2 bytes, signed), code; split point;
//   6     the clock moves on by 10 ms times 2 bytes (up to 11 minutes);
//   7     DropPartial.
// The messages are built here so that mutations keep valid headers and CRCs.
#include "common/byte_text.h"
#include "common/clock.h"
#include "common/crc32.h"
#include "common/link_format.h"
#include "common/local_time.h"
#include "common/long_msg_storage.h"
#include "common/msg_creator.h"
#include "tests/fuzz/fuzz_support.h"

#include <exception>

namespace {

using namespace portiva;

const QDateTime kStart(QDate(2026, 3, 5), QTime(14, 7, 9));
const QString kPeer = QStringLiteral("10.0.0.5");

void CheckCrc(const QByteArray& crc) {
  fuzz::Require(crc.size() == link::kCrcSize, "CRC events carry 4 bytes");
}

void FeedSplit(TLongMsgStorage& storage, int connection, const QByteArray& message, uint16_t split) {
  const qsizetype at = split % (message.size() + 1);
  storage.Feed(connection, kPeer, QByteArrayView(message).first(at));
  storage.Feed(connection, kPeer, QByteArrayView(message).sliced(at));
}

QByteArray ServiceCmd(const QDateTime& stamp, quint8 code) {
  QByteArray m = link::ServiceCmdTemplate();
  m.replace(link::kServiceTimeOffset, 4, IntToBytesBE(quint32(WallClockMs(stamp) / 1000)));
  m[link::kServiceCodeOffset] = char(code);
  TCRC32().PutCRC32(m);
  return m;
}

QByteArray Field(fuzz::InputReader& input, int modulo) { return input.Take(input.Byte() % modulo); }

// The message TMsgCreator builds, or empty when it refuses a name of a wrong length.
template <typename Build>
QByteArray Built(Build&& build) {
  try {
    return build();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  portiva::fuzz::EnsureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t flags = input.Byte();
  TManualClock clock(kStart);
  TLongMsgStorage storage((flags & 1) != 0, clock);
  storage.SetAuthentication((flags & 2) != 0);
  storage.OnData = [](int, const QByteArray&, quint8, const QByteArray&) {};
  storage.OnForward = [](int, const QByteArray&, std::unique_ptr<TPMemoryStream> message) {
    fuzz::Require(message != nullptr, "a forward carries its message");
  };
  storage.OnNeedAck = [](int, const QByteArray& crc) { CheckCrc(crc); };
  storage.OnAck = [](int, const QByteArray& crc) { CheckCrc(crc); };
  // Some checks go on later (Feed stops after the registration), the others are over at once.
  storage.OnViewerAuth = [](int, const QByteArray&, const QString&, const QByteArray& login, const QByteArray&) {
    return !login.isEmpty() && login[0] != 'x';
  };
  storage.OnRegister = [](int, const QByteArray& client, const QString&) {
    fuzz::Require(!client.isEmpty(), "a registration has a name");
  };
  storage.OnServiceCmd = [](int, quint8) {};

  while (input.remaining() > 0) {
    const uint8_t op = input.Byte();
    const int connection = op & 3;
    switch ((op >> 2) & 7) {
      case 0:
      case 1:
      case 2: {
        const QByteArray chunk = input.Take(input.U16() % 1024);
        const qsizetype used = storage.Feed(connection, kPeer, chunk);
        fuzz::Require(used >= 0 && used <= chunk.size(), "Feed uses at most the chunk");
        break;
      }
      case 3: {
        const QByteArray sender = Field(input, 24);
        const QByteArray recipient = Field(input, 24);
        const quint8 cmdId = input.Byte();
        const QByteArray body = input.Take(input.U16() % 512);
        const QByteArray message =
            Built([&] { return TMsgCreator(sender).CreateDataMsg(recipient, cmdId, body)->Data(); });
        FeedSplit(storage, connection, message, input.U16());
        break;
      }
      case 4: {
        const QByteArray name = Field(input, 24);
        const QByteArray login = Field(input, 12);
        const QByteArray password = Field(input, 12);
        const bool withLogin = (input.Byte() & 1) != 0;
        const QByteArray message = Built([&] {
          return withLogin ? TMsgCreator(name, login, password).RegistrationMessage()
                           : TMsgCreator(name).RegistrationMessage();
        });
        FeedSplit(storage, connection, message, input.U16());
        break;
      }
      case 5: {
        const auto offset = int16_t(input.U16());
        const quint8 code = input.Byte();
        FeedSplit(storage, connection, ServiceCmd(clock.now().addSecs(offset), code), input.U16());
        break;
      }
      case 6:
        clock.advanceMs(qint64(input.U16()) * 10);
        break;
      default:
        storage.DropPartial(connection);
        break;
    }
  }
  return 0;
}
