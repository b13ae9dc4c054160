// Viewers dropping mid-message against the whole receiver: one viewer sends half a message and
// goes, another goes while the receiver is still writing the device table to it. Each time the
// receiver lets that client go cleanly (its lines logged, no registration left), the viewer that
// stayed keeps getting pushes and answers, and the one that left logs in again.
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include "common/cl_sock.h"
#include "common/clock.h"
#include "common/device_record_format.h"
#include "common/file_utils.h"
#include "common/msg_creator.h"
#include "receiver/app/core_viewer_link.h"
#include "receiver/app/receiver_app.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/all_devices.h"
#include "receiver/viewer_service/viewer_service.h"
#include "receiver/viewer_service/viewer_users.h"
#include "tests/common/link_peer.h"

namespace portiva {
namespace {

constexpr quint8 kLogSystem = 10;
constexpr quint8 kTableRequest = 109;
constexpr quint8 kTable = 110;
const QString kLogin = QStringLiteral("operator");
const QString kPassword = QStringLiteral("n1ghtShift");

// A viewer as the viewer program connects (the link client, logging in), recording every message it gets.
class Viewer {
 public:
  Viewer(const TClock& clock, quint16 port, const QString& name) : sock_(clock) {
    QObject::connect(&sock_, &TClSock::recMsg,
                     [this](const QString&, int cmdId, const QByteArray& data) { got.push_back({cmdId, data}); });
    sock_.SetAddress(QStringLiteral("127.0.0.1"));
    sock_.SetPort(port);
    sock_.SetClient(name);
    sock_.SetUseViewerAuth(true);
    sock_.SetLogin(kLogin);
    sock_.SetPassword(kPassword);
    sock_.Open();
  }
  void Ask(quint8 cmdId) { sock_.Send(QStringLiteral("Srv"), cmdId, QByteArray()); }
  // Waits for a message of cmdId after the first `skip` messages, whose data passes `accept`.
  bool WaitFor(quint8 cmdId, size_t skip, const std::function<bool(const QByteArray&)>& accept) {
    return QTest::qWaitFor(
        [&] {
          return std::any_of(got.begin() + qsizetype(std::min(skip, got.size())), got.end(),
                             [&](const auto& m) { return m.first == cmdId && accept(m.second); });
        },
        10000);
  }

  std::vector<std::pair<int, QByteArray>> got;

 private:
  TClSock sock_;
};

class ViewerFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    const QString dataDir = dir_.path() + "/";
    WriteStringToFile(dataDir + "appSettings.ini",
                      "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\nUseViewerAuth=1\n"
                      "[ReceiverSettings]\nTcpUdpSrvPort=0\n");
    TViewerUsers users;
    users.Add(kLogin, kPassword);
    ASSERT_TRUE(users.Save(TViewerUsers::FileName(dataDir)));
    app_ = std::make_unique<TReceiverApp>(dataDir, clock_, sounds_, TReceiverTimings{.viewerServiceMs = 20});
    ASSERT_TRUE(app_->Start());
    QObject::connect(&app_->core().log(), &TReceiverLog::systemMemoLine, [this](const QString& l) { system_ << l; });
    port_ = server().ListeningPort();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    app_.reset();
    ResetSettings();
  }

  TSrvSock& server() { return app_->viewerLink().service().viewerServer(); }
  std::vector<QString> Registered() { return server().ClientNames(); }
  int Logged(const QString& text) const { return int(system_.filter(text).size()); }
  // A viewer that has registered (the receiver answers a registration with the device table).
  std::unique_ptr<Viewer> Connect(const QString& name) {
    auto viewer = std::make_unique<Viewer>(clock_, port_, name);
    return viewer->WaitFor(kTable, 0, [](const QByteArray&) { return true; }) ? std::move(viewer) : nullptr;
  }
  // The viewer that stayed is still served: a table request is answered with the whole table,
  // and log lines keep coming.
  void ExpectServed(Viewer& viewer, int devices) {
    const size_t before = viewer.got.size();
    viewer.Ask(kTableRequest);
    EXPECT_TRUE(viewer.WaitFor(kTable, before, [&](const QByteArray& d) {
      return d.size() == kDeviceTableHeaderSize + qsizetype(devices) * kDeviceRecordSize;
    }));
    app_->core().log().LogDisplay("still pushing");
    EXPECT_TRUE(viewer.WaitFor(kLogSystem, before, [](const QByteArray& d) { return d.contains("still pushing"); }));
  }

  QTemporaryDir dir_;
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  TNoEventSounds sounds_;
  std::unique_ptr<TReceiverApp> app_;
  quint16 port_ = 0;
  QStringList system_;
};

TEST_F(ViewerFaultTest, AViewerGoneAfterHalfAMessageIsDroppedAndTheOtherKeepsBeingServed) {
  auto stays = Connect("ViewerA");
  ASSERT_TRUE(stays) << system_.join("\n").toStdString();
  auto leaves = test::LinkPeer::Connect(port_);
  ASSERT_TRUE(leaves);
  leaves->autoAck = true;
  leaves->Register("ViewerB", kLogin.toUtf8(), kPassword.toUtf8());
  ASSERT_TRUE(leaves->WaitReceived(1));
  ASSERT_EQ(Registered(), (std::vector<QString>{"ViewerA", "ViewerB"}));

  const QByteArray request = TMsgCreator("ViewerB").CreateDataMsg("Srv", kTableRequest, "")->Data();
  leaves->Write(request.left(request.size() / 2));
  QTest::qWait(50);  // the half arrives on its own
  leaves->socket().abort();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Logged("Viewer Disconnected") == 1; }, 5000));
  EXPECT_EQ(Registered(), std::vector<QString>{"ViewerA"});
  ExpectServed(*stays, 0);

  // The same viewer comes back and logs in and is answered like the first time.
  auto back = Connect("ViewerB");
  ASSERT_TRUE(back);
  EXPECT_EQ(Registered(), (std::vector<QString>{"ViewerA", "ViewerB"}));
  EXPECT_EQ(Logged("Login:[operator] Authenticated."), 3) << system_.join("\n").toStdString();
  EXPECT_EQ(Logged("] Connected."), 3);
  ExpectServed(*back, 0);
  ExpectServed(*stays, 0);
}

TEST_F(ViewerFaultTest, AViewerGoneWhileTheDeviceTableIsWrittenToItIsDroppedAndTheOtherKeepsBeingServed) {
  // A table of about 6.5 MB: more than loopback takes in while its reader reads nothing.
  constexpr int kDevices = 40000;
  for (int unit = 1; unit <= kDevices; ++unit) app_->core().allDevices().Add(unit);
  auto stays = Connect("ViewerA");
  ASSERT_TRUE(stays);

  // This viewer registers and then reads no more than a few bytes of its table.
  QTcpSocket leaves;
  leaves.setReadBufferSize(256);
  leaves.connectToHost(QHostAddress::LocalHost, port_);
  ASSERT_TRUE(leaves.waitForConnected(3000));
  leaves.write(TMsgCreator("ViewerB", kLogin.toUtf8(), kPassword.toUtf8()).RegistrationMessage());
  ASSERT_TRUE(QTest::qWaitFor([&] { return leaves.bytesAvailable() > 0; }, 5000));
  ASSERT_EQ(Registered(), (std::vector<QString>{"ViewerA", "ViewerB"}));
  leaves.abort();

  ASSERT_TRUE(QTest::qWaitFor([&] { return Logged("Viewer Disconnected") == 1; }, 5000));
  EXPECT_EQ(Registered(), std::vector<QString>{"ViewerA"});
  ExpectServed(*stays, kDevices);

  auto back = Connect("ViewerB");
  ASSERT_TRUE(back);
  EXPECT_EQ(Registered(), (std::vector<QString>{"ViewerA", "ViewerB"}));
  ExpectServed(*stays, kDevices);
}

}  // namespace
}  // namespace portiva
