#include "common/srv_sock.h"

#include <QLocale>
#include <malloc.h>

#include <stdexcept>

#include "common/clock.h"
#include "common/link_format.h"
#include "common/link_listener.h"
#include "common/long_msg_storage.h"
#include "common/msg_creator.h"
#include "common/reg_clients.h"
#include "common/send_pump.h"
#include "common/send_test_manager.h"
#include "common/srv_send_buffer.h"
#include "common/watch_dog.h"

namespace portiva {

namespace {

QString KeyOf(int connection) { return QString::number(connection); }

const QString kWebApiPrefix = QStringLiteral("webAPI-");

}  // namespace

TSrvSock::TSrvSock(const TClock& clock, TSrvSockTimings timings, QObject* parent)
    : QObject(parent),
      clock_(clock),
      listener_(std::make_unique<TLinkListener>(timings.stalledWriteMs)),
      storage_(std::make_unique<TLongMsgStorage>(true, clock, timings.partialMs)),
      registry_(std::make_unique<TRegClients>()),
      creator_(std::make_unique<TMsgCreator>(link::kServerName)),
      sendBuffer_(std::make_unique<TSrvSendBuffer>()),
      busy_(std::make_unique<TPStringList_SelfDeletingItems>(timings.busyMs)),
      linkTest_(std::make_unique<TSendTestManager>(timings.linkTestMs, [this] { PostPump(); })),
      registrationWatchdog_(std::make_unique<TWatchDog>(timings.registrationMs)) {
  // Notifications are posted, so that a close inside a handler never re-enters another handler.
  connect(listener_.get(), &TLinkListener::listening, this,
          [this](quint16 port) { emit log(QStringLiteral("SrvSock listen on port %1").arg(port)); });
  connect(listener_.get(), &TLinkListener::connected, this,
          [this](int c, const QString& address) { OnConnected(c, address); }, Qt::QueuedConnection);
  connect(listener_.get(), &TLinkListener::disconnected, this,
          [this](int c, const QString& address) { OnDisconnected(c, address); }, Qt::QueuedConnection);
  connect(listener_.get(), &TLinkListener::errorOccurred, this,
          [this](int c, const QString& address, quint16, int code) { OnError(c, address, code); }, Qt::QueuedConnection);
  connect(listener_.get(), &TLinkListener::received, this, &TSrvSock::OnReceived, Qt::QueuedConnection);

  storage_->OnRegister = [this](int c, const QByteArray& name, const QString& address) {
    OnRegister(c, QString::fromLatin1(name), address);
  };
  storage_->OnViewerAuth = [this](int c, const QByteArray& name, const QString& address, const QByteArray& login,
                                  const QByteArray& password) {
    return OnStorageViewerAuth(c, QString::fromLatin1(name), address, login, password);
  };
  storage_->OnData = [this](int c, const QByteArray& sender, quint8 cmdId, const QByteArray& data) {
    OnData(c, sender, cmdId, data);
  };
  storage_->OnForward = [this](int c, const QByteArray& recipient, std::unique_ptr<TPMemoryStream> message) {
    OnForward(c, recipient, std::move(message));
  };
  storage_->OnNeedAck = [this](int c, const QByteArray& crc) { OnNeedAck(c, crc); };
  storage_->OnAck = [this](int c, const QByteArray& crc) { OnAck(c, crc); };
  storage_->OnServiceCmd = [this](int c, quint8 code) { OnServiceCmd(c, code); };

  connect(busy_.get(), &TPStringList_SelfDeletingItems::itemDeleted, this, &TSrvSock::PostPump);
  connect(registrationWatchdog_.get(), &TWatchDog::timeout, this,
          [this](const QString& key) { CloseConnection(key.toInt()); });
}

TSrvSock::~TSrvSock() {
  // The connections go first; a copy they still hold is freed without calling back into a half-gone server.
  destroying_ = true;
  listener_.reset();
}

// 1. store the value; 2. no send in progress, acknowledgements on; 3. forget busy names, pending
// acknowledgements and registrations; 4. the storage takes the authentication setting; 5. incomplete
// messages and registration timers go; 6. the listener starts (on Port) or stops (every connection
// drops); 7. the link test runs while active. Queued messages stay.
void TSrvSock::SetActive(bool value) {
  active_ = value;
  sendInProgress_ = false;
  acksEnabled_ = true;
  busy_->Clear();
  acks_.clear();
  registry_->Clear();
  storage_->SetAuthentication(useViewerAuth_);
  storage_->Clear();
  registrationWatchdog_->Clear();
  if (!value) {
    listener_->Close();
  } else if (!listener_->IsListening()) {
    QString error;
    if (!listener_->Listen(port_, &error)) {
      active_ = false;
      linkTest_->SetActive(false);
      throw std::runtime_error(error.toStdString());
    }
  }
  linkTest_->SetActive(value);
}

quint16 TSrvSock::ListeningPort() const { return listener_->LocalPort(); }

void TSrvSock::Send(const QString& recipient, quint8 cmdId, const QByteArray& data) {
  sendBuffer_->Append(recipient, creator_->CreateDataMsg(recipient.toLatin1(), cmdId, data));
  PostPump();
}

void TSrvSock::SendToAll(quint8 cmdId, const QByteArray& data) {
  for (const QString& name : ClientNames()) Send(name, cmdId, data);
}

int TSrvSock::ClientCount() const { return registry_->Count(); }

std::vector<QString> TSrvSock::ClientNames() const {
  std::vector<QString> names;
  for (const TRegClients::Entry& entry : registry_->Entries()) names.push_back(entry.name);
  return names;
}

int TSrvSock::QueuedFor(const QString& name) const { return sendBuffer_->Items(name); }

void TSrvSock::CloseConnection(int connection) {
  if (!listener_->IsOpen(connection)) return;
  listener_->CloseConnection(connection);
  emit log(QStringLiteral("Close connection [%1].").arg(connection));
}

QString TSrvSock::Statistics() const {
  QString text = QStringLiteral("\r\n  Statistics:\r\n  ----------------\r\n  SrvTime = ") +
                 QLocale::system().toString(clock_.now(), QLocale::ShortFormat) + QStringLiteral("\r\n");
  text += QStringLiteral("  RegClients:\r\n");
  for (const TRegClients::Entry& entry : registry_->Entries()) {
    text += QStringLiteral("%1 = %2\r\n").arg(entry.connection).arg(entry.name);
  }
  text += QStringLiteral("  SB:\r\n") + sendBuffer_->Listing();
  const qint64 allocated = qint64(mallinfo2().uordblks);
  text += QStringLiteral("  Allocmemsize = %1 b. (=%2 Kb.)\r\n").arg(allocated).arg(allocated / 1024);
  return text;
}

void TSrvSock::OnConnected(int connection, const QString& address) {
  emit log(QStringLiteral("Connection from [%1]").arg(address));
  storage_->DropPartial(connection);
  // On the web API port the login is not known yet: its throttle is asked at the login.
  if (useViewerAuth_ && !webApiActivated_ && !throttle_.Admits(address, clock_.now())) {
    listener_->CloseConnection(connection);
    return;
  }
  registrationWatchdog_->Start(KeyOf(connection));
}

void TSrvSock::OnDisconnected(int connection, const QString& address) {
  const QString name = registry_->NameOf(connection);
  emit log(QStringLiteral("Disconnected from [%1]").arg(address));
  storage_->DropPartial(connection);
  registry_->RemoveConnection(connection);
  // A check still running is counted when it ends; what the connection sent is dropped.
  if (const auto login = logins_.find(connection); login != logins_.end()) login->second.held.clear();
  triedLogin_.erase(connection);
  if (!name.isEmpty()) busy_->Stop(name);
  registrationWatchdog_->Stop(KeyOf(connection));
  emit clientDisconnect(name);
}

void TSrvSock::OnError(int connection, const QString& address, int code) {
  emit log(QStringLiteral("Socket error %1, errorcode=%2. -> Do Socket Close.").arg(address).arg(code));
  listener_->CloseConnection(connection);
}

void TSrvSock::OnReceived(int connection, const QString& address, const QByteArray& bytes) {
  // Bytes read before a close or a refusal stay unread.
  if (!listener_->IsOpen(connection)) return;
  const auto login = logins_.find(connection);
  if (login != logins_.end()) {
    login->second.held.append(bytes);
    return;
  }
  Feed(connection, address, bytes);
}

void TSrvSock::Feed(int connection, const QString& address, QByteArrayView bytes) {
  const qsizetype used = storage_->Feed(connection, address, bytes);
  const auto login = logins_.find(connection);
  if (used < bytes.size() && login != logins_.end()) login->second.held.append(bytes.sliced(used));
}

void TSrvSock::OnRegister(int connection, const QString& name, const QString& address) {
  if (name.startsWith(kWebApiPrefix, Qt::CaseSensitive) != webApiActivated_) {
    CloseConnection(connection);
    emit log(QStringLiteral("Closing connection with [%1]: wrong connection type.").arg(address));
    return;
  }
  emit log(QStringLiteral("Client [%1] Registered [%2] IP:[%3]").arg(name).arg(connection).arg(address));
  // A second client of the same name replaces the first.
  if (const std::optional<int> replaced = registry_->Register(name, connection)) listener_->CloseConnection(*replaced);
  busy_->Stop(name);
  registrationWatchdog_->Stop(KeyOf(connection));
  PostPump();
  emit clientRegister(name, address);
}

bool TSrvSock::OnStorageViewerAuth(int connection, const QString& name, const QString& address,
                                   const QByteArray& login, const QByteArray& password) {
  if (!triedLogin_.insert(connection).second) return false;  // one attempt per connection
  const QString throttleKey = ThrottleKey(address, login);
  if (!onViewerAuth_ || !throttle_.StartCheck(throttleKey, clock_.now())) {
    RefuseLogin(connection);
    return true;
  }
  // Nothing more is read from the connection until the verdict.
  listener_->SetReading(connection, false);
  PendingLogin& pending = logins_[connection];
  pending.name = name;
  pending.address = address;
  pending.throttleKey = throttleKey;
  pending.watcher = new QFutureWatcher<bool>(this);
  connect(pending.watcher, &QFutureWatcherBase::finished, this, [this, connection] { FinishLogin(connection); });
  pending.watcher->setFuture(onViewerAuth_(connection, name, address, login, password));
  return true;
}

// Logins match regardless of case, so every spelling of one login counts as one. An address holds
// no line break, so the key cannot be mistaken for another address's.
QString TSrvSock::ThrottleKey(const QString& address, const QByteArray& login) const {
  if (!webApiActivated_) return address;
  return address + QLatin1Char('\n') + QString::fromUtf8(login).toCaseFolded();
}

// On the main thread, when the check is over. A failure counts even when the connection went
// meanwhile, so that a peer cannot escape the limit by closing before its verdict.
void TSrvSock::FinishLogin(int connection) {
  const auto it = logins_.find(connection);
  if (it == logins_.end()) return;
  PendingLogin login = std::move(it->second);
  logins_.erase(it);
  const QFuture<bool> verdict = login.watcher->future();
  login.watcher->deleteLater();
  bool accepted = false;
  try {
    accepted = !verdict.isCanceled() && verdict.resultCount() > 0 && verdict.result();
  } catch (...) {  // the checker failed: no login checks out
  }
  if (const auto block = throttle_.Finished(login.throttleKey, clock_.now(), accepted)) {
    emit loginsBlocked(login.address, block->attempts, int(block->durationMs / 1000));
  }
  if (!listener_->IsOpen(connection)) return;
  if (!accepted) return RefuseLogin(connection);
  OnRegister(connection, login.name, login.address);
  if (!listener_->IsOpen(connection)) return;  // a wrong connection type
  listener_->SetReading(connection, true);
  if (!login.held.isEmpty()) Feed(connection, login.address, login.held);
}

void TSrvSock::RefuseLogin(int connection) {
  registry_->RemoveConnection(connection);
  CloseConnection(connection);
}

bool TSrvSock::IsRegistered(int connection) const { return !registry_->NameOf(connection).isEmpty(); }

void TSrvSock::OnData(int connection, const QByteArray& sender, quint8 cmdId, const QByteArray& data) {
  if (!IsRegistered(connection)) return;
  emit recMsg(QString::fromLatin1(sender), cmdId, data);
}

void TSrvSock::OnForward(int connection, const QByteArray& recipient, std::unique_ptr<TPMemoryStream> message) {
  if (!IsRegistered(connection)) return;
  sendBuffer_->Append(QString::fromLatin1(recipient), std::move(message));
  PostPump();
}

void TSrvSock::OnNeedAck(int connection, const QByteArray& crc) {
  acks_.emplace_back(crc, connection);
  PostPump();
}

void TSrvSock::OnAck(int connection, const QByteArray& crc) {
  const QString name = registry_->NameOf(connection);
  if (!name.isEmpty()) {
    busy_->Stop(name);
    sendBuffer_->AckHead(name, crc);  // an acknowledgement of anything else changes nothing more
  }
  PostPump();
}

void TSrvSock::OnServiceCmd(int connection, quint8 code) {
  const QString name = registry_->NameOf(connection);
  if (name.isEmpty()) return;
  QString reply;
  switch (code) {
    case kServiceStatistics:
      reply = Statistics();
      break;
    case kServiceStopAcks:
      reply = QStringLiteral("Stop receiving (do not send ack)...");
      acksEnabled_ = false;
      break;
    case kServiceStartAcks:
      reply = QStringLiteral("Start receiving (will send ack)...");
      acksEnabled_ = true;
      break;
    default:
      reply = QStringLiteral("unknown CmdId=%1").arg(code);
      break;
  }
  Send(name, 0, reply.toLatin1());
}

void TSrvSock::PostPump() { pump_.Post(); }

// Acknowledgements first, then a due link test, then at most one message: the head of the next
// client's queue in round-robin order among registered clients without a message in flight.
void TSrvSock::Pump() {
  if (!active_ || sendInProgress_) return;
  if (acksEnabled_) SendAcks();
  if (linkTest_->Due()) SendLinkTests();
  SendNextMessage();
}

void TSrvSock::SendAcks() {
  for (const auto& [crc, connection] : acks_) {
    if (IsRegistered(connection)) listener_->SendNow(connection, link::AckHeader() + crc);
  }
  acks_.clear();
}

void TSrvSock::SendLinkTests() {
  for (int connection : listener_->OpenConnections()) listener_->SendNow(connection, link::LinkTestMessage());
  linkTest_->ClearDue();
}

void TSrvSock::SendNextMessage() {
  const std::optional<QString> name = sendBuffer_->ChooseNext(
      [this](const QString& n) { return registry_->ConnectionOf(n).has_value() && !busy_->Contains(n); });
  if (!name) return;
  busy_->Start(*name);  // the resend timer of the message in flight
  sendInProgress_ = true;
  std::unique_ptr<TPMemoryStream> copy = TPMemoryStream::CloneStream(*sendBuffer_->Head(*name));
  copy->OnDestroy = [this](TPMemoryStream*) { OnCopyReleased(); };
  // A refused copy is freed at once, which ends the send through OnCopyReleased.
  listener_->SendStream(*registry_->ConnectionOf(*name), std::move(copy));
}

void TSrvSock::OnCopyReleased() {
  if (destroying_) return;
  sendInProgress_ = false;
  PostPump();
}

}  // namespace portiva
