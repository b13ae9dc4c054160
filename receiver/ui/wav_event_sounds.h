#pragma once
// TWavEventSounds: the eight event sounds as short generated tones, written once as WAV files into
// a private temporary folder and played without waiting on the player's own thread (a new sound
// replaces the one playing). Main thread only; reads PlaySounds from the borrowed settings.

#include "receiver/log/event_sounds.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <memory>

namespace portiva {

class TSettings;
class TSoundEffectPlayer;

// A 16-bit mono PCM WAV file of a sine tone with short fades at both ends.
QByteArray MakeToneWav(int frequencyHz, int durationMs, int sampleRate = 22050);

class TWavEventSounds final : public TEventSounds {
 public:
  static constexpr int kSoundCount = 8;

  // Starts tone index of the loaded files without waiting.
  using Player = std::function<void(int index)>;

  // player: defaults to a TSoundEffectPlayer over the written files.
  explicit TWavEventSounds(const TSettings& settings, Player player = {});
  ~TWavEventSounds() override;

  // Writes the tones and hands them to the player, once; until then nothing plays.
  void Load();

  void PlayEventSound(int index) override;        // only while PlaySounds is on
  void PlayEventSoundAlways(int index) override;  // regardless of the setting

  // Where failures go: "ExtrSoundRes" when the tones cannot be written, "PS" for the first failure
  // of the player (no audio output, for one); the sounds stay silent after either. A failure from
  // before the report was set (the log did not exist yet) is reported when it is set.
  using ErrorReport = std::function<void(const QString& place, const std::exception* error)>;
  void SetErrorReport(ErrorReport report);

  QString FileOf(int index) const { return files_.value(index); }

 private:
  void Report(const QString& place, const QString& reason);

  const TSettings& settings_;
  Player player_;
  ErrorReport report_;
  QString heldPlace_, heldReason_;
  std::unique_ptr<TSoundEffectPlayer> effects_;
  QTemporaryDir dir_;
  QStringList files_;
};

}  // namespace portiva
