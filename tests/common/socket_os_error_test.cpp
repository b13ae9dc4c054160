// The system's error number and text behind Qt's socket errors: Qt's enum for the errors it names
// itself, Qt's fixed connect texts, and the system messages Qt passes on.
#include "common/socket_os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace portiva {
namespace {

TEST(OsSocketErrorTest, QtErrorsLeadBackToTheSystemsNumberAndText) {
  const struct {
    QAbstractSocket::SocketError error;
    const char* qtText;
    int number;
    const char* text;
  } cases[] = {
      {QAbstractSocket::ConnectionRefusedError, "Connection refused", ECONNREFUSED, "Connection refused"},
      {QAbstractSocket::SocketTimeoutError, "Socket operation timed out", ETIMEDOUT, "Connection timed out"},
      {QAbstractSocket::NetworkError, "Host unreachable", EHOSTUNREACH, "No route to host"},
      {QAbstractSocket::NetworkError, "Network unreachable", ENETUNREACH, "Network is unreachable"},
      {QAbstractSocket::NetworkError, "Connection timed out", ETIMEDOUT, "Connection timed out"},
      {QAbstractSocket::NetworkError, "Broken pipe", EPIPE, "Broken pipe"},
      {QAbstractSocket::SocketAccessError, "Permission denied", EACCES, "Permission denied"},
      // No system number: a name the resolver did not find keeps Qt's text.
      {QAbstractSocket::HostNotFoundError, "Host not found", 0, "Host not found"},
  };
  for (const auto& c : cases) {
    const TOsSocketError os = OsSocketError(c.error, QString::fromLatin1(c.qtText));
    EXPECT_EQ(os.number, c.number) << c.qtText;
    EXPECT_EQ(os.text.toStdString(), c.text) << c.qtText;
  }
  EXPECT_EQ(PeerResetError().number, ECONNRESET);
  EXPECT_EQ(PeerResetError().text.toStdString(), "Connection reset by peer");
}

}  // namespace
}  // namespace portiva
