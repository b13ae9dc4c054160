#include "common/cl_sock.h"

#include <QRandomGenerator>
#include <QTcpSocket>

#include <stdexcept>

#include "common/clock.h"
#include "common/ip_text.h"
#include "common/link_format.h"
#include "common/long_msg_storage.h"
#include "common/msg_creator.h"
#include "common/send_pump.h"
#include "common/send_test_manager.h"
#include "common/stream_writer.h"
#include "common/watch_dog.h"

namespace portiva {

TClSock::TClSock(const TClock& clock, TClSockTimings timings, QObject* parent)
    : QObject(parent),
      storage_(std::make_unique<TLongMsgStorage>(false, clock, timings.partialMs)),
      ackTimer_(std::make_unique<TSimpleWatchDog>(timings.ackMs)),
      reconnectTimer_(std::make_unique<TSimpleWatchDog>(timings.reconnectMs)),
      linkTest_(std::make_unique<TSendTestManager>(timings.linkTestMs, [this] { PostPump(); })),
      socket_(std::make_unique<QTcpSocket>()) {
  CreateCreator();
  writer_ = new TStreamWriter(socket_.get());

  // Notifications are posted and carry the attempt they belong to, so a late one from an old
  // connection cannot close the current one.
  QTcpSocket* socket = socket_.get();
  connect(socket, &QTcpSocket::connected, this, [this] {
    QMetaObject::invokeMethod(this, [this, c = connection_] { OnConnected(c); }, Qt::QueuedConnection);
  });
  connect(socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
    if (state != QAbstractSocket::UnconnectedState) return;
    QMetaObject::invokeMethod(this, [this, c = connection_] { OnDisconnected(c); }, Qt::QueuedConnection);
  });
  connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError code) {
    if (code == QAbstractSocket::RemoteHostClosedError) return;  // a disconnect, reported as such
    QMetaObject::invokeMethod(this, [this, c = connection_, code] { OnError(c, int(code)); }, Qt::QueuedConnection);
  });
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
    QMetaObject::invokeMethod(
        this, [this, c = connection_, bytes = socket->readAll()] { storage_->Feed(c, address_, bytes); },
        Qt::QueuedConnection);
  });

  storage_->OnData = [this](int, const QByteArray& sender, quint8 cmdId, const QByteArray& data) {
    ++receivedCount_;
    emit recMsg(QString::fromLatin1(sender), cmdId, data);
  };
  storage_->OnNeedAck = [this](int, const QByteArray& crc) {
    ackSlot_ = crc;  // only the latest message is acknowledged; the server sends one at a time
    PostPump();
  };
  storage_->OnAck = [this](int, const QByteArray& crc) { OnAck(crc); };

  connect(ackTimer_.get(), &TSimpleWatchDog::timeout, this, &TClSock::PostPump);
  connect(reconnectTimer_.get(), &TSimpleWatchDog::timeout, this, [this] { SetActive(true); });
}

TClSock::~TClSock() {
  destroying_ = true;
  socket_->disconnect(this);
  socket_.reset();  // frees a copy still being written
}

void TClSock::CreateCreator() {
  creator_ = useViewerAuth_ ? std::make_unique<TMsgCreator>(client_.toLatin1(), login_.toUtf8(), password_.toUtf8())
                            : std::make_unique<TMsgCreator>(client_.toLatin1());
}

void TClSock::Open() {
  CreateCreator();
  SetActive(true);
}

// 1. store the value; 2. no send in progress, no acknowledgement owed, timers stopped; 3. false:
// close the connection, forget incomplete messages, stop the link test; true: unless a connection
// is open or being opened, connect to Address:Port and start the link test. The queue stays.
void TClSock::SetActive(bool value) {
  active_ = value;
  sendInProgress_ = false;
  ackSlot_.clear();
  ackTimer_->Stop();
  reconnectTimer_->Stop();
  if (!value) {
    online_ = false;
    socket_->abort();
    storage_->Clear();
    linkTest_->SetActive(false);
    return;
  }
  // An open connection stays online: clearing the flag here would stop every send on it.
  if (socket_->state() != QAbstractSocket::UnconnectedState) return;
  online_ = false;
  emit log(QStringLiteral("Connecting to %1:%2...").arg(address_).arg(port_));
  socket_->abort();
  ++connection_;
  socket_->connectToHost(address_, port_);
  linkTest_->SetActive(true);
}

void TClSock::SetAddress(const QString& address) {
  if (!IsValidIP(address)) throw std::runtime_error("Invalid IP Address");
  address_ = address;
}

void TClSock::SetClient(const QString& name) {
  client_ = name;
  creator_->SetSender(name.toLatin1());
}

void TClSock::RandomClientName() {
  static const QString kGroups[3] = {QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
                                     QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), QStringLiteral("0123456789")};
  QRandomGenerator& random = *QRandomGenerator::global();
  QString name;
  for (int i = 0; i < 20; ++i) {
    const QString& group = kGroups[random.bounded(3)];
    name += group[random.bounded(int(group.size()))];
  }
  SetClient(name);
}

void TClSock::Send(const QString& recipient, quint8 cmdId, const QByteArray& data) {
  queue_.push_back(creator_->CreateDataMsg(recipient.toLatin1(), cmdId, data));
  PostPump();
}

QString TClSock::QueueStatusText() const { return QStringLiteral("%1 item(s)").arg(queue_.size()); }

void TClSock::OnConnected(int connection) {
  if (connection != connection_) return;
  online_ = true;
  reconnectTimer_->Stop();  // a disconnect of the previous connection may have started it
  emit log(QStringLiteral("Connected to %1 (%2)").arg(address_).arg(connection));
  storage_->DropPartial(connection);
  socket_->write(creator_->RegistrationMessage());  // neither queued nor acknowledged
  PostPump();
  emit connected();
}

void TClSock::OnDisconnected(int connection) {
  online_ = false;
  emit log(QStringLiteral("Disconnected from %1 (%2)").arg(address_).arg(connection));
  storage_->DropPartial(connection);
  ackTimer_->Stop();
  if (active_) reconnectTimer_->Restart();
  emit disconnected();
}

void TClSock::OnError(int connection, int code) {
  online_ = false;
  emit log(QStringLiteral("socket error %1 (%2), errorcode=%3. -> Do Socket Close.").arg(address_).arg(connection).arg(code));
  if (connection == connection_) socket_->abort();
}

void TClSock::OnAck(const QByteArray& crc) {
  ackTimer_->Stop();
  if (queue_.empty()) return;
  if (queue_.front()->EndsWith4(crc)) {
    emit log(QStringLiteral("rec Ack. Ack-crc valid. ms.Free"));
    queue_.pop_front();
  } else {
    emit log(QStringLiteral("rec Ack. NOT VALID CRC"));  // the head goes again: the timer no longer runs
  }
  ++acknowledgedCount_;
  PostPump();
}

void TClSock::PostPump() { pump_.Post(); }

void TClSock::Pump() {
  emit log(QStringLiteral("##"));
  const auto noSend = [this](const QString& why) { emit log(QStringLiteral("Try.. NO-SEND. ") + why); };
  if (!active_) return noSend(QStringLiteral("not FActive"));
  if (!online_) return noSend(QStringLiteral("not FOnLine"));
  if (sendInProgress_) return noSend(QStringLiteral("FVykstaSiuntimas"));
  // Acknowledgements and link tests go even while a message waits for its own acknowledgement.
  if (!ackSlot_.isEmpty()) {
    socket_->write(link::AckHeader() + ackSlot_);
    ackSlot_.clear();
  }
  if (linkTest_->Due()) {
    socket_->write(link::LinkTestMessage());
    linkTest_->ClearDue();
  }
  if (ackTimer_->Running()) return noSend(QStringLiteral("FWaitingAck"));
  if (queue_.empty()) return noSend(QStringLiteral(u"SB.Count=0 (n\u0117ra k\u0105 si\u0173sti)"));
  std::unique_ptr<TPMemoryStream> copy = TPMemoryStream::CloneStream(*queue_.front());
  copy->OnDestroy = [this](TPMemoryStream*) { OnCopyReleased(); };
  sendInProgress_ = true;
  handingOver_ = true;
  writer_->Send(std::move(copy));
  handingOver_ = false;
}

// The connection has written the copy, dropped it, or refused it during the hand-over.
void TClSock::OnCopyReleased() {
  if (destroying_) return;
  sendInProgress_ = false;
  if (handingOver_) {
    PostPump();
  } else {
    ackTimer_->Restart();
  }
}

}  // namespace portiva
