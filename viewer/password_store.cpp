/*
 * Two back ends for TPasswordStore. The keychain store runs one QtKeychain job per call, under a
 * fixed service name and the key given at construction, and answers when the job finishes. The
 * session store keeps the password in memory and answers on a later event-loop pass through a
 * zero-delay timer. Neither store calls back inside Read or Write.
 */
#include "viewer/password_store.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

namespace portiva {

namespace {
const QString kService = QStringLiteral("Kestrix Vantor Viewer");
}

TKeychainPasswordStore::TKeychainPasswordStore(QString key, QObject* parent)
    : TPasswordStore(parent), key_(std::move(key)) {}

void TKeychainPasswordStore::Read(std::function<void(std::optional<QString>)> done) {
  // The job is a child of this store and deletes itself after finishing.
  auto* job = new QKeychain::ReadPasswordJob(kService, this);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(key_);
  connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
    // Any error, a missing entry included, is reported as nullopt.
    if (job->error() == QKeychain::NoError) done(job->textData());
    else done(std::nullopt);
  });
  job->start();
}

void TKeychainPasswordStore::Write(const QString& password, std::function<void(bool stored)> done) {
  auto* job = new QKeychain::WritePasswordJob(kService, this);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);  // the fallback would be a plain file again
  job->setKey(key_);
  job->setTextData(password);
  connect(job, &QKeychain::Job::finished, this,
          [job, done = std::move(done)] { done(job->error() == QKeychain::NoError); });
  job->start();
}

void TSessionPasswordStore::Read(std::function<void(std::optional<QString>)> done) {
  // The zero delay makes the answer arrive after Read returns. Read gives back what Write last
  // stored, or nullopt before any Write.
  QTimer::singleShot(0, this, [this, done = std::move(done)] { done(password_); });
}

void TSessionPasswordStore::Write(const QString& password, std::function<void(bool stored)> done) {
  password_ = password;
  // The password is kept in memory either way; whether it counts as stored is fixed by
  // answersAsStored_.
  QTimer::singleShot(0, this, [this, done = std::move(done)] { done(answersAsStored_); });
}

}  // namespace portiva
