#pragma once
// TWavEventSounds: the eight event sounds as short generated tones, written once as WAV files into
// a private temporary folder and played without waiting by an outside player (aplay or paplay when
// installed; silence otherwise). Main thread only; reads PlaySounds from the borrowed settings.

#include "receiver/log/event_sounds.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <exception>
#include <functional>

namespace portiva {

class TSettings;

// A 16-bit mono PCM WAV file of a sine tone with short fades at both ends.
QByteArray MakeToneWav(int frequencyHz, int durationMs, int sampleRate = 22050);

class TWavEventSounds final : public EventSounds {
 public:
  static constexpr int kSoundCount = 8;

  // Starts the player on a file without waiting; false when it could not be started.
  using Player = std::function<bool(const QString& wavFile)>;

  // player: defaults to the first of aplay or paplay found on PATH (none: silence).
  explicit TWavEventSounds(const TSettings& settings, Player player = {});

  void PlayEventSound(int index) override;        // only while PlaySounds is on
  void PlayEventSoundAlways(int index) override;  // regardless of the setting

  // Where failures go ("PS", "PS_anyway", "ExtrSoundRes"); set once the log exists.
  std::function<void(const QString& place, const std::exception* error)> onError;

  QString FileOf(int index) const { return files_.value(index); }

 private:
  void Play(int index, const char* place);

  const TSettings& settings_;
  Player player_;
  QTemporaryDir dir_;
  QStringList files_;
  QString loadError_;
};

}  // namespace portiva
