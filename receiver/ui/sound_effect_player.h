#pragma once
// TSoundEffectPlayer: plays the event tones with Qt Multimedia on a thread of its own, so that no
// call on the main thread waits for the audio system. Play may be called from any thread and
// returns at once; a new tone stops the one playing. Owns its thread, which ends with it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

namespace portiva {

class TSoundEffectPlayer : public QObject {
  Q_OBJECT
 public:
  explicit TSoundEffectPlayer(QObject* parent = nullptr);
  ~TSoundEffectPlayer() override;

  // Starts the thread, which loads the WAV files once. Only the first call counts.
  void Load(const QStringList& wavFiles);
  // Tone index of the loaded files; nothing before Load or for an index outside them.
  void Play(int index);

 signals:
  // The first failure of the run (no audio output, a tone that cannot be played); later ones are
  // not reported, the player just stays silent. Emitted on the player's thread.
  void failed(const QString& reason);

 private:
  class Worker;
  QThread thread_;
  Worker* worker_ = nullptr;  // lives on thread_ and is deleted there when the thread ends
};

}  // namespace portiva
