#pragma once
// TSmsWhitelistCheck: the SMS whitelist as the frame and SMS paths ask it (sender blocked, sender
// allowed for an account and IMEI). Main thread only; borrowed, it must outlive its users.

#include <QString>

namespace portiva {

class TSmsWhitelistCheck {
 public:
  virtual ~TSmsWhitelistCheck() = default;

  // The sender is listed with the status Not authorized.
  virtual bool IsSmsSenderBlocked(const QString& phone) = 0;
  // Whether an SMS event of the sender may pass; may record the sender (hence not const).
  virtual bool CheckSmsWhitelist(const QString& phone, const QString& account, const QString& imei) = 0;
};

// Before the whitelist exists: every sender passes.
class TAllowAllSmsSenders final : public TSmsWhitelistCheck {
 public:
  bool IsSmsSenderBlocked(const QString&) override { return false; }
  bool CheckSmsWhitelist(const QString&, const QString&, const QString&) override { return true; }
};

}  // namespace portiva
