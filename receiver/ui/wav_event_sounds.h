#pragma once
// TWavEventSounds: the eight event sounds as short generated tones, written once as WAV files into
// a private temporary folder and played without waiting on the player's own thread (a new sound
// replaces the one playing). Main thread only; reads PlaySounds from the borrowed settings.
//
// A sound asked for again while it still plays is not started over: it plays to its end. Under a
// storm of events the same tone was asked for thousands of times a second, each request a message
// to the player's thread, and the operator hears the same tone either way.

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
  // Milliseconds of a steady clock: when a tone started and when it ends.
  using SteadyMs = std::function<qint64()>;

  // player: defaults to a TSoundEffectPlayer over the written files; steadyMs to the system's
  // steady clock.
  explicit TWavEventSounds(const TSettings& settings, Player player = {}, SteadyMs steadyMs = {});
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
  static int ToneMs(int index);  // how long the tone plays; 0 for an index outside the eight

 private:
  void Report(const QString& place, const QString& reason);

  const TSettings& settings_;
  Player player_;
  SteadyMs steadyMs_;
  int playing_ = -1;  // the tone started last, until playingEnds_
  qint64 playingEnds_ = 0;
  ErrorReport report_;
  QString heldPlace_, heldReason_;
  std::unique_ptr<TSoundEffectPlayer> effects_;
  QTemporaryDir dir_;
  QStringList files_;
};

}  // namespace portiva
