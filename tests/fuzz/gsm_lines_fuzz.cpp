// Arbitrary characters from the modem in arbitrary chunks. The splitter must give the same lines
// however the stream is cut, none holding a line end; every line then goes through every line
// reading and the SMS text decoding, whose only failures are the documented exceptions.
#include <fuzzer/FuzzedDataProvider.h>

#include <stdexcept>

#include "receiver/gsm/gsm_line_parsers.h"
#include "receiver/gsm/gsm_rx_buffer.h"
#include "receiver/gsm/sms_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace portiva::fuzz {
namespace {

// Each reading on its own: one that raises must not keep the others from running.
template <typename F>
void Reading(F read) {
  try {
    read();
  } catch (const std::runtime_error&) {
  }
}

void ReadLine(const QString& line) {
  ClassifyGsmLine(line);
  ReadCreg(line);
  ReadCopsOperator(line);
  Reading([&] {
    if (const auto value = ReadCsqValue(line)) SignalImageOf(*value);
  });
  ReadWind(line);
  ReadCmgl(line);
  Reading([&] {
    const QString text = DecodeSmsText(line);
    if (text.size() == 33 || text.size() == 37) SmsTimeOf(CutCidSms(text));
  });
  Reading([&] { DecodeUcs2Hex(line); });
}

}  // namespace
}  // namespace portiva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace portiva;
  using namespace portiva::fuzz;
  FuzzedDataProvider in(data, size);
  // The modem's bytes arrive as Latin-1 text, so every byte is one character.
  const QString stream = QString::fromLatin1(Bytes(data, size));

  TGsmRxBuffer whole;
  const QStringList expected = whole.Append(stream);

  TGsmRxBuffer chunked;
  QStringList lines;
  qsizetype at = 0;
  while (at < stream.size()) {
    const qsizetype length = qsizetype(in.ConsumeIntegralInRange<size_t>(1, 32));
    lines += chunked.Append(stream.mid(at, length));
    at += length;
  }
  Require(lines == expected, "the lines depend on how the stream was cut");
  Require(chunked.Pending() == whole.Pending(), "the unfinished line depends on how the stream was cut");
  for (const QString& line : lines) {
    Require(!line.isEmpty() && !line.contains(QLatin1String("\r\n")), "an empty line or one holding CR LF");
    ReadLine(line);
  }
  return 0;
}
