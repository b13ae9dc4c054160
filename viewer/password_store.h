#pragma once
// TPasswordStore: where the viewer keeps its login password instead of its settings file: the
// desktop's secret store, or memory for the running session when no secret store answers.
// Main thread only; answers arrive later through the callbacks (never inside the call).

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace portiva {

class TPasswordStore : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The stored password, or nullopt when none is stored or the store did not answer.
  virtual void Read(std::function<void(std::optional<QString>)> done) = 0;
  // Stores the password; `done(false)` when it is kept for this session only.
  virtual void Write(const QString& password, std::function<void(bool stored)> done) = 0;
};

// The desktop's secret store through QtKeychain, service "Kestrix Vantor Viewer", key `key`.
class TKeychainPasswordStore : public TPasswordStore {
  Q_OBJECT
 public:
  explicit TKeychainPasswordStore(QString key, QObject* parent = nullptr);

  void Read(std::function<void(std::optional<QString>)> done) override;
  void Write(const QString& password, std::function<void(bool stored)> done) override;

 private:
  const QString key_;
};

// Memory only: what the session keeps when no secret store exists (and what tests use).
class TSessionPasswordStore : public TPasswordStore {
  Q_OBJECT
 public:
  explicit TSessionPasswordStore(bool answersAsStored, QObject* parent = nullptr)
      : TPasswordStore(parent), answersAsStored_(answersAsStored) {}

  void Read(std::function<void(std::optional<QString>)> done) override;
  void Write(const QString& password, std::function<void(bool stored)> done) override;

 private:
  const bool answersAsStored_;
  std::optional<QString> password_;
};

}  // namespace portiva
