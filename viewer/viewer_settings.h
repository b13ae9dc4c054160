#pragma once
// The viewer's settings file: receiver address, authentication switch and login as name=value
// lines without sections. The password goes to the password store (see password_store.h); a file
// keeps it only until the store took it. Plain functions over a file path; main thread.

#include <QString>

#include <optional>

namespace portiva {

struct TViewerSettings {
  QString srvIpPort = QStringLiteral("192.168.1.100:40444");
  bool useAuth = false;
  QString login = QStringLiteral("Login");
  QString password = QStringLiteral("Breez7ka");
};

// The values of an existing file (defaults for missing lines); nullopt when there is no file.
// A name matches without regard to case; the value is what follows its first "="; "UseAuth" is on
// when its value in lower case is "true". A "Password" line left by an older version is still read
// (*hadPassword tells, so the caller can move it to the password store).
std::optional<TViewerSettings> LoadViewerSettingsFile(const QString& path, bool* hadPassword = nullptr);

// "SrvIPPort=", "UseAuth=True|False", "Login=" and, with `withPassword`, "Password=" (values
// trimmed), CR LF line ends. False when the file could not be written.
bool SaveViewerSettingsFile(const QString& path, const TViewerSettings& settings, bool withPassword = false);

}  // namespace portiva
