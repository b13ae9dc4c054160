// The devices table over 65,535 units: the filter (model alone and the whole panel with its grid),
// a title-click sort, and making every search text. Runs on the offscreen platform.
#include "common/clock.h"
#include "common/widgets/devices_panel.h"
#include "receiver/config/settings.h"
#include "receiver/registry/unit_device_source.h"
#include "receiver/registry/unit_struct.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

using namespace portiva;

// A full table: every unit in use, a mix of TCP, UDP and SMS units with filled fields.
struct FullTable {
  FullTable() {
    for (int unit = 1; unit < TUnitTable::size(); ++unit) {
      TUnitStruct& u = units[unit];
      u.inUse = 1;
      u.channel = quint8(1 + unit % 3);
      u.address = u.channel == 3 ? QStringLiteral("+3706%1").arg(unit, 7, 10, QLatin1Char('0'))
                                 : QStringLiteral("10.%1.%2.%3").arg(unit >> 16).arg((unit >> 8) & 255).arg(unit & 255);
      u.port = 4000 + unit % 100;
      u.lastTestTime = QDateTime(QDate(2026, 3, 5), QTime(14, 0)).addSecs(-unit * 7);
      u.firstMessageTime = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(unit * 60);
      u.imei = QStringLiteral("3560000%1").arg(unit, 8, 10, QLatin1Char('0'));
      u.firmwareRaw = QByteArray("\x01\x06\x03", 3);
      u.firmwareText = QStringLiteral("1.6.3");
      // The account is the unit as four upper-case hex digits: unit 171 gives "00AB".
      u.account = QStringLiteral("%1").arg(unit, 4, 16, QLatin1Char('0')).toUpper();
      u.gsmLevel = char('0' + unit % 5);
      u.deviceType = unit % 9;
      u.deviceName = QStringLiteral("Panel");
      u.iccid1 = QStringLiteral("89370%1").arg(unit, 10, 10, QLatin1Char('0'));
      u.configLockStatus = quint8(unit % 3);
      // Called last, once this unit's fields are filled, so its search text is built from their
      // final values.
      RebuildUnitSearchText(units, settings, unit);
    }
  }
  TUnitTable units;
  TSettings settings;
};

// A function-local static, so the table is built once, on first use, before any timed loop. All
// benchmarks share it.
FullTable& Table() {
  static FullTable table;
  return table;
}

// A fixed clock keeps any time-derived cells the same from run to run.
const TManualClock kClock(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));

// Each iteration reapplies the same filter text. The rows counter reports the row count left by
// the last pass.
void BM_FilterModel(benchmark::State& state, const char* text) {
  TUnitDeviceSource source(Table().units, Table().settings);
  TDeviceTableModel model(source, kClock, TDeviceTableOptions::Receiver());
  for (auto _ : state) {
    model.ApplyFilter(QString::fromLatin1(text));
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["rows"] = model.rowCount();
}
BENCHMARK_CAPTURE(BM_FilterModel, all, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterModel, tcp, "TCP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterModel, one_account, "00ab ")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterModel, none, "no such unit")->Unit(benchmark::kMillisecond);

// The filter as the operator meets it: the panel's timer handler with the grid attached and shown.
void BM_FilterPanel(benchmark::State& state) {
  TUnitDeviceSource source(Table().units, Table().settings);
  TDevicesPanel panel(source, kClock, TDeviceTableOptions::Receiver(), QStringLiteral("/tmp/"));
  panel.resize(1100, 600);
  panel.show();
  bool toggle = false;
  for (auto _ : state) {
    // Alternating between "udp" and empty makes every iteration change the filter instead of
    // repeating the last one.
    panel.filterEdit().setText(toggle ? QStringLiteral("udp") : QString());
    // The pending timer is stopped and its handler is called directly. This way the filter runs
    // once per iteration, not again when processEvents fires the timer.
    panel.filterTimer().stop();
    panel.FilterTime();
    QApplication::processEvents();  // the grid's layout and paint
    toggle = !toggle;
  }
}
BENCHMARK(BM_FilterPanel)->Unit(benchmark::kMillisecond);

void BM_SortByTitle(benchmark::State& state) {
  TUnitDeviceSource source(Table().units, Table().settings);
  TDeviceTableModel model(source, kClock, TDeviceTableOptions::Receiver());
  // The empty filter fills the model, so each sort works on every row.
  model.ApplyFilter(QString());
  const int column = int(state.range(0));
  for (auto _ : state) model.SortByTitle(column);
}
BENCHMARK(BM_SortByTitle)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RebuildAllSearchTexts(benchmark::State& state) {
  for (auto _ : state) {
    // Rebuilds the search text of every unit per iteration, over the same range the constructor
    // fills.
    for (int unit = 1; unit < TUnitTable::size(); ++unit) RebuildUnitSearchText(Table().units, Table().settings, unit);
  }
}
BENCHMARK(BM_RebuildAllSearchTexts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication exists, since the platform is chosen at construction. Offscreen lets
  // the panel's show() run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
