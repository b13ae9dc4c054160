#pragma once
// The CmdIds of the data messages between the receiver ("Srv") and its viewers and web API clients,
// in one place for the receiver, the viewer and the web gateway. Constants only; any thread.
//
// | CmdId   | Direction           | Data                                                          |
// |---------|---------------------|---------------------------------------------------------------|
// | 10..13  | receiver -> clients | log lines of kind 0 system, 1 important, 2 errors, 3 commands,|
// |         |                     | joined with CR LF                                             |
// | 61      | receiver -> clients | "1" while the station link indicator blinks, else "0"         |
// | 62      | receiver -> clients | events received from units, decimal                           |
// | 63      | receiver -> clients | commands sent to units, decimal                               |
// | 64      | receiver -> clients | events waiting for the monitoring station, decimal            |
// | 109     | client -> receiver  | request for the device table; no data                         |
// | 110     | receiver -> clients | the device table (common/device_record_format.h)              |
// | 31      | client -> receiver  | a unit command: unit (4, LE), name, NUL, parameter            |
// | 111     | client -> receiver  | an event history query (common/link_query_format.h)           |
// | 112     | receiver -> asker   | its answer from the event journal                             |
// | 113     | client -> receiver  | a status request (common/link_query_format.h)                 |
// | 114     | receiver -> asker   | the receiver's status for metrics                             |
// Messages of a CmdId a program does not know are ignored, so new ones can be added.
//
// A web API client whose name begins with "webAPI-~" takes no device table: the receiver never
// sends it CmdId 110, and answers its registration with 61, 62, 63 and 64 to it alone (its login's
// verdict) instead of the table to everyone. The web gateway's session links register so, one per
// browser, while the table reaches the gateway once, through its own link. Other names are
// unchanged.

#include <QString>
#include <QtGlobal>

namespace portiva::viewer_msg {

enum : quint8 {
  kLogSystem = 10,  // 10 + log kind
  kLogImportant = 11,
  kLogErrors = 12,
  kLogCommands = 13,
  kUnitCommand = 31,
  kMsOnline = 61,
  kReceivedEvents = 62,
  kSentCommands = 63,
  kPendingEvents = 64,
  kDeviceTableRequest = 109,
  kDeviceTable = 110,
  kHistoryRequest = 111,
  kHistoryAnswer = 112,
  kStatusRequest = 113,
  kStatusAnswer = 114,
};

inline constexpr int kLogKinds = 4;

inline constexpr char kNoTablePrefix[] = "webAPI-~";

// Whether the receiver sends this client the device table (see above).
inline bool TakesDeviceTable(const QString& clientName) {
  return !clientName.startsWith(QLatin1String(kNoTablePrefix), Qt::CaseSensitive);
}

}  // namespace portiva::viewer_msg
