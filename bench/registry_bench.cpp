// Speed of the unit database: the start-up load of a full file (65,535 units in use), the whole
// start-up (open, lock, load), and one field write into the open file.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "common/clock.h"
#include "common/unit_id_codec.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {
namespace {

// Every unit 0001..FFFF in use with every field set, as a busy station's file looks.
QByteArray FullImage() {
  QByteArray image(kDbFileSize, '\0');
  for (int unit = 1; unit <= kMaxUnitId; ++unit) {
    char* r = image.data() + qint64(unit) * kDbRecordSize;
    r[dbfield::kInUse] = 1;
    r[dbfield::kChannel] = kChannelTcp;
    const auto put = [r](int offset, const QByteArray& bytes) {
      std::copy(bytes.begin(), bytes.end(), r + offset);
    };
    put(dbfield::kImei, DbImeiBytes(QString::number(356938035600000LL + unit)));
    put(dbfield::kAddress, DbU32Bytes(0x0A000000u + unit) + DbU16Bytes(quint16(unit)));
    put(dbfield::kFirstMsgTime, DbU32Bytes(700'000'000u + unit));
    put(dbfield::kLastTestTime, DbU32Bytes(760'000'000u + unit));
    put(dbfield::kFirmware, QByteArray("\x03\x07\x15", 3));
    put(dbfield::kAccount, DbAccountBytes(UnitIdText(unit)));
    r[dbfield::kGsmLevel] = '3';
  }
  return image;
}

struct Station {
  Station() : dataDir(dir.path() + QLatin1Char('/')), log(dataDir, clock, sounds, nullptr) {
    QFile file(dataDir + QStringLiteral("Portiva.db"));
    if (file.open(QIODevice::WriteOnly)) file.write(FullImage());
  }
  QTemporaryDir dir;
  QString dataDir;
  TSystemClock clock;
  TNoEventSounds sounds;
  TReceiverLog log;
  TSettings settings;
};

// ReadDB_and_FillU_onStartUp alone, into a fresh table each time.
void BM_LoadFullDatabase(benchmark::State& state) {
  Station station;
  for (auto _ : state) {
    state.PauseTiming();
    auto units = std::make_unique<TUnitTable>();
    TAllDevices allDevices;
    TUnitDatabase db(station.dataDir, station.log, *units, allDevices, station.settings);
    if (!db.ReadExistDB()) state.SkipWithError("cannot open the database");
    state.ResumeTiming();
    if (!db.ReadDB_and_FillU_onStartUp()) state.SkipWithError("load failed");
    if (allDevices.size() != kMaxUnitId) state.SkipWithError("units missing");
    state.PauseTiming();
    units.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMaxUnitId);
}
BENCHMARK(BM_LoadFullDatabase)->Unit(benchmark::kMillisecond);

// What start-up spends on the database: the table, ConnDB and the load.
void BM_StartUpFullDatabase(benchmark::State& state) {
  Station station;
  for (auto _ : state) {
    auto units = std::make_unique<TUnitTable>();
    TAllDevices allDevices;
    TUnitDatabase db(station.dataDir, station.log, *units, allDevices, station.settings);
    if (!db.ConnDB() || !db.ReadDB_and_FillU_onStartUp()) state.SkipWithError("start-up failed");
    state.PauseTiming();
    units.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpFullDatabase)->Unit(benchmark::kMillisecond);

// One last-test-time write, as every accepted frame does.
void BM_WriteUnitField(benchmark::State& state) {
  Station station;
  TUnitTable units;
  TAllDevices allDevices;
  TUnitDatabase db(station.dataDir, station.log, units, allDevices, station.settings);
  if (!db.ReadExistDB()) state.SkipWithError("cannot open the database");
  const QByteArray bytes = DbTimeBytes(QDateTime::currentDateTime());
  int unit = 1;
  for (auto _ : state) {
    db.WriteUnitField(unit, dbfield::kLastTestTime, bytes);
    unit = unit % kMaxUnitId + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteUnitField);

}  // namespace
}  // namespace portiva

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
