#pragma once
// An in-memory station link for the station protocol targets: what the protocol sends is recorded,
// what the fuzzer gives arrives as received blocks. One per input; owned by the protocol object.

#include <QByteArrayList>

#include <memory>

#include "receiver/station/byte_link.h"
#include "receiver/station/ms_data.h"

namespace portiva::fuzz {

class StationFuzzLink final : public TByteLink {
 public:
  explicit StationFuzzLink(TMsCommunicationTypeEnum type) : TByteLink(type) {}

  bool IsOpen() const override { return open_; }
  void Open() override {
    if (open_) return;
    open_ = true;
    emit opened(QStringLiteral("open"));
  }
  void Close() override { open_ = false; }
  void Send(const QByteArray& text) override {
    if (open_) sent << text;
  }

  // A block as the station's answer; empty blocks are dropped as a real transport drops them.
  void Receive(const QByteArray& block) { Deliver(block, QLatin1StringView("[FUZZ]")); }

  QByteArrayList sent;

 private:
  bool open_ = false;
};

// A Contact ID event of the account for the protocol's queue.
inline std::unique_ptr<TMsCidEvent> StationEvent(const QString& account) {
  return std::make_unique<TMsCidEvent>(7, account, 7, TCidEventRecord{QDateTime(), account, "E130", "01", "015"});
}

}  // namespace portiva::fuzz
