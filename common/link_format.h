#pragma once
// Wire constants of the viewer link shared by the message builder, the stream cutter, the server and
// the client: header layout, message types and lengths, the three fixed messages. Constants and pure
// functions only; usable from any thread.
//
// Every message: total length L (4, big-endian), ~L (4), header check of L (4), type (1), body.
// Data (type 0): sender (20) at 13, recipient (20) at 33, CmdId at 53, data at 54, CRC-32 (4) last.
// Registration (1): name (20) at 13, [login (10) at 33, password (10) at 43], CRC-32 (4) last.
// Acknowledgement (2): the acknowledged message's last 4 bytes at 13. Link test (3): nothing.
// Service command (4): seconds since 1970 (local wall clock, 4) at 13, code at 17, CRC-32 at 18.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace portiva::link {

inline constexpr int kLengthOffset = 0;
inline constexpr int kComplementOffset = 4;
inline constexpr int kHeaderCheckOffset = 8;
inline constexpr int kTypeOffset = 12;
inline constexpr int kHeaderSize = 13;
inline constexpr int kCrcSize = 4;

enum : quint8 { kTypeData = 0, kTypeRegistration = 1, kTypeAck = 2, kTypeLinkTest = 3, kTypeServiceCmd = 4 };

inline constexpr int kNameSize = 20;
inline constexpr int kCredentialSize = 10;  // login and password

inline constexpr int kSenderOffset = 13;
inline constexpr int kRecipientOffset = 33;
inline constexpr int kCmdIdOffset = 53;
inline constexpr int kDataOffset = 54;       // also the size of the data header
inline constexpr int kDataOverhead = 58;     // header, names, CmdId and CRC around n data bytes

// The CRC of a data message covers all of it up to 40 data bytes (L <= 98); above, only the first
// 74 and the last 24 bytes (the header, 20 data bytes at each end, the CRC itself).
inline constexpr int kFullCrcMaxLength = 98;
inline constexpr int kFullCrcMaxData = 40;
inline constexpr int kCrcHeadBytes = 74;
inline constexpr int kCrcTailBytes = 24;
inline constexpr int kCrcDataEnds = 20;

inline constexpr int kClientNameOffset = 13;
inline constexpr int kLoginOffset = 33;
inline constexpr int kPasswordOffset = 43;
inline constexpr int kRegistrationLength = 37;
inline constexpr int kAuthRegistrationLength = 57;

inline constexpr int kAckCrcOffset = 13;
inline constexpr int kAckLength = 17;
inline constexpr int kLinkTestLength = 13;

inline constexpr int kServiceTimeOffset = 13;
inline constexpr int kServiceCodeOffset = 17;
inline constexpr int kServiceCmdLength = 22;
inline constexpr int kServiceMaxMinutesOff = 10;  // whole minutes between stamp and clock, at most

// The largest message accepted: the full device table (about 10.7 MB) fits with room to spare; a
// header announcing more is invalid, so no peer can make the other side reserve gigabytes.
inline constexpr quint32 kMaxMessageLength = 16u * 1024 * 1024;

// The server's own name: data messages addressed to it are for the application.
inline constexpr char kServerName[] = "Srv";

// Acknowledgement header; the 4 CRC bytes of the acknowledged message follow.
QByteArray AckHeader();
// The whole link-test message.
QByteArray LinkTestMessage();
// A service command before its time stamp, code and CRC are filled in (22 bytes).
QByteArray ServiceCmdTemplate();

// A name, login or password field read back: bytes of value 32 and below removed at both ends.
QByteArray TrimField(QByteArrayView field);

}  // namespace portiva::link
