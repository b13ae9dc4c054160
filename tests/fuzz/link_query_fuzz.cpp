// Arbitrary bytes as the data of the link's history and status messages, on both ends: whatever a
// client sends, a query that is taken keeps its limit in 1..1000 and reads back the same after
// the receiver encodes it again; answers and status reports never fail to read back.
#include <cstdlib>

#include "common/link_query_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace portiva;
  const QByteArray bytes = fuzz::Bytes(data, size);

  if (const std::optional<THistoryQuery> q = DecodeHistoryQuery(bytes)) {
    if (q->limit < 1 || q->limit > kHistoryMaxLimit) std::abort();
    if (q->unit && (*q->unit < 0 || *q->unit > 0xFFFF)) std::abort();
    const std::optional<THistoryQuery> again = DecodeHistoryQuery(EncodeHistoryQuery(*q));
    if (!again || again->id != q->id || again->limit != q->limit || again->unit != q->unit ||
        again->from != q->from || again->to != q->to || again->state != q->state || again->code != q->code ||
        again->account != q->account) {
      std::abort();
    }
  }
  if (const std::optional<THistoryAnswer> a = DecodeHistoryAnswer(bytes)) {
    if (!DecodeHistoryAnswer(EncodeHistoryAnswer(*a))) std::abort();
  }
  if (const std::optional<TReceiverStatusReport> r = DecodeStatusReport(bytes)) {
    if (!DecodeStatusReport(EncodeStatusReport(*r))) std::abort();
  }
  DecodeStatusRequest(bytes);
  return 0;
}
