/*
 * Generates each event tone as WAV bytes, writes the eight files into dir_ once and plays them
 * through a Player, which is a TSoundEffectPlayer unless one was passed in. PlayEventSoundAlways
 * drops a repeat of the tone still sounding by comparing the steady clock with the end time of the
 * last start. Failures go through Report, which holds the latest one until SetErrorReport supplies
 * a receiver.
 */
#include "receiver/ui/wav_event_sounds.h"

#include "common/file_utils.h"
#include "receiver/config/settings.h"
#include "receiver/ui/sound_effect_player.h"

#include <QtEndian>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace portiva {

namespace {

// Frequency and length of each sound: rising for good news, low for refusals and failures.
struct Tone {
  int hz;
  int ms;
};
constexpr Tone kTones[TWavEventSounds::kSoundCount] = {
    {880, 120},  // 0 command sent
    {220, 250},  // 1 refused / NACK
    {660, 200},  // 2 important message
    {330, 300},  // 3 error
    {990, 90},   // 4 command buffered
    {1320, 90},  // 5 unit acknowledged
    {440, 400},  // 6 station silent
    {520, 600},  // 7 firmware notice
};

void PutLe16(QByteArray& b, quint16 v) {
  char d[2];
  qToLittleEndian(v, d);
  b.append(d, 2);
}

void PutLe32(QByteArray& b, quint32 v) {
  char d[4];
  qToLittleEndian(v, d);
  b.append(d, 4);
}

}  // namespace

QByteArray MakeToneWav(int frequencyHz, int durationMs, int sampleRate) {
  // Example at 22050 Hz for 120 ms: samples = 2646, fade = min(661, 220) = 220, giving 5292 data
  // bytes and a RIFF size of 5328.
  const int samples = sampleRate * durationMs / 1000;
  const int fade = qMin(samples / 4, sampleRate / 100);  // 10 ms against clicks
  QByteArray pcm;
  pcm.reserve(samples * 2);
  for (int i = 0; i < samples; ++i) {
    double gain = 0.5;
    // Gain rises from 0 over the first fade samples and falls to exactly 0 at the last sample,
    // with a peak of half scale.
    if (fade > 0 && i < fade) gain *= double(i) / fade;
    if (fade > 0 && i >= samples - fade) gain *= double(samples - 1 - i) / fade;
    const double v = gain * std::sin(2.0 * M_PI * frequencyHz * i / sampleRate);
    PutLe16(pcm, quint16(qint16(std::lround(v * 32767))));
  }
  QByteArray wav("RIFF");
  // 36 covers "WAVE", the 24-byte fmt chunk and the data chunk header, so with the first 8 bytes
  // the file is 44 bytes plus the PCM bytes.
  PutLe32(wav, quint32(36 + pcm.size()));
  wav += "WAVEfmt ";
  PutLe32(wav, 16);
  PutLe16(wav, 1);  // PCM
  PutLe16(wav, 1);  // mono
  PutLe32(wav, quint32(sampleRate));
  PutLe32(wav, quint32(sampleRate * 2));
  PutLe16(wav, 2);
  PutLe16(wav, 16);
  wav += "data";
  PutLe32(wav, quint32(pcm.size()));
  return wav + pcm;
}

TWavEventSounds::TWavEventSounds(const TSettings& settings, Player player, SteadyMs steadyMs)
    : settings_(settings), player_(std::move(player)), steadyMs_(std::move(steadyMs)) {
  if (!steadyMs_) {
    steadyMs_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
}

TWavEventSounds::~TWavEventSounds() = default;

void TWavEventSounds::Load() {
  // A non-empty list means the tones are written. A failed attempt leaves the list empty, so a
  // later call tries again, and nothing plays in the meantime.
  if (!files_.isEmpty()) return;
  for (int i = 0; i < kSoundCount; ++i) {
    const QString file = dir_.filePath(QStringLiteral("snd%1.wav").arg(i));
    if (!dir_.isValid() || !WriteStringToFile(file, MakeToneWav(kTones[i].hz, kTones[i].ms))) {
      files_.clear();
      return Report(QStringLiteral("ExtrSoundRes"), QStringLiteral("Can not write ") + file);
    }
    files_ << file;
  }
  if (player_) return;
  effects_ = std::make_unique<TSoundEffectPlayer>();
  // The player reports from its own thread; the report is written on the main thread.
  QObject::connect(effects_.get(), &TSoundEffectPlayer::failed, effects_.get(),
                   [this](const QString& reason) { Report(QStringLiteral("PS"), reason); }, Qt::QueuedConnection);
  effects_->Load(files_);
  TSoundEffectPlayer* effects = effects_.get();
  player_ = [effects](int index) { effects->Play(index); };
}

void TWavEventSounds::PlayEventSound(int index) {
  if (settings_.PlaySounds) PlayEventSoundAlways(index);
}

void TWavEventSounds::PlayEventSoundAlways(int index) {
  if (index < 0 || index >= files_.size()) return;
  const qint64 now = steadyMs_();
  // Example: tone 2 started at 1000 ms ends at 1200. A second request for 2 at 1100 is dropped; a
  // request at 1200, or one for another tone, starts at once.
  if (index == playing_ && now < playingEnds_) return;
  playing_ = index;
  playingEnds_ = now + ToneMs(index);
  player_(index);
}

int TWavEventSounds::ToneMs(int index) { return index >= 0 && index < kSoundCount ? kTones[index].ms : 0; }

void TWavEventSounds::SetErrorReport(ErrorReport report) {
  report_ = std::move(report);
  if (!heldPlace_.isEmpty()) Report(std::exchange(heldPlace_, {}), std::exchange(heldReason_, {}));
}

void TWavEventSounds::Report(const QString& place, const QString& reason) {
  // With no receiver only the latest failure is held; an earlier held one is replaced.
  if (!report_) {
    heldPlace_ = place;
    heldReason_ = reason;
    return;
  }
  const std::runtime_error error(reason.toStdString());
  report_(place, &error);
}

}  // namespace portiva
