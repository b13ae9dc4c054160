/*
 * Plays the loaded tones through QSoundEffect objects owned by a worker object that is moved to
 * the player's own thread. Load and Play on the owner only post queued calls to that worker, so
 * callers never wait on audio. Both posts go to the same worker, so a Play posted after Load runs
 * after the effects exist. The worker reports only its first failure, through the owner's failed
 * signal.
 */
#include "receiver/ui/sound_effect_player.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <vector>

namespace portiva {

// Everything that touches Qt Multimedia; runs on the player's thread only.
class TSoundEffectPlayer::Worker : public QObject {
 public:
  explicit Worker(TSoundEffectPlayer& owner) : owner_(owner) {}

  void Load(const QStringList& files) {
    // With no output device no effect is made, so every later Play falls outside effects_ and does
    // nothing.
    if (QMediaDevices::audioOutputs().isEmpty()) return Fail(QStringLiteral("no audio output device"));
    for (const QString& file : files) {
      auto* effect = new QSoundEffect(this);
      // Loading is asynchronous: an unplayable file shows up later as an Error status and goes to
      // Fail, which passes on only the first failure.
      connect(effect, &QSoundEffect::statusChanged, this, [this, effect, file] {
        if (effect->status() == QSoundEffect::Error) Fail(QStringLiteral("cannot play ") + file);
      });
      effect->setSource(QUrl::fromLocalFile(file));
      effects_.push_back(effect);
    }
  }

  void Play(int index) {
    if (index < 0 || index >= int(effects_.size())) return;
    QSoundEffect* next = effects_[size_t(index)];
    if (playing_ && playing_ != next) playing_->stop();
    playing_ = next;
    next->play();  // from the start again when it is the one playing
  }

 private:
  void Fail(const QString& reason) {
    if (failed_) return;
    failed_ = true;
    emit owner_.failed(reason);
  }

  TSoundEffectPlayer& owner_;
  std::vector<QSoundEffect*> effects_;
  QSoundEffect* playing_ = nullptr;
  bool failed_ = false;
};

TSoundEffectPlayer::TSoundEffectPlayer(QObject* parent) : QObject(parent) {}

TSoundEffectPlayer::~TSoundEffectPlayer() {
  thread_.quit();
  thread_.wait();
}

void TSoundEffectPlayer::Load(const QStringList& wavFiles) {
  if (worker_) return;
  worker_ = new Worker(*this);
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.setObjectName(QStringLiteral("event sounds"));
  thread_.start();
  Worker* worker = worker_;
  QMetaObject::invokeMethod(worker, [worker, wavFiles] { worker->Load(wavFiles); }, Qt::QueuedConnection);
}

void TSoundEffectPlayer::Play(int index) {
  if (!worker_) return;
  Worker* worker = worker_;
  QMetaObject::invokeMethod(worker, [worker, index] { worker->Play(index); }, Qt::QueuedConnection);
}

}  // namespace portiva
