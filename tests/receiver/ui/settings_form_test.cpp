// The settings dialog: each row's check and what it stores, the station group's rules, the save
// flow with its reset question, and the autostart entry.
#include "common/file_utils.h"
#include "receiver/config/ms_controls.h"
#include "receiver/config/settings_rows.h"
#include "receiver/ui/autostart_entry.h"
#include "receiver/ui/settings_form.h"
#include "receiver/ui/settings_grid_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace portiva {
namespace {

// Row ids of the settings grid used below; ids 0, 14 and 15 appear unnamed.
enum Row { kPing = 1, kCommTr1 = 5, kEventCode = 9, kKey = 10, kFlood = 12, kFloodRest = 13, kGsm = 16, kLockKey = 22 };

// CheckSetValue checks the typed text for a row and stores either it or the row's fallback;
// check.value is the text actually used, and SettingsRowText reads the stored value back as that
// same text. For example, ping "3" is refused and 30 is used, " 0 " is trimmed and kept, key "abc"
// is padded to "0ABC", and event code "7" becomes "007".
TEST(SettingsRowsTest, ChecksAndStoredValues) {
  const struct {
    int id;
    QString value;
    bool valid;
    QString used;
  } cases[] = {
      {kPing, "3", false, "30"},     {kPing, " 0 ", true, "0"},        {kPing, "60", true, "60"},
      {kPing, "x", false, "30"},     {kKey, "xyz", false, "B6E2"},     {kKey, "12345", false, "B6E2"},
      {kKey, "a", true, "000A"},     {kKey, "abc", true, "0ABC"},      {kEventCode, "7", true, "007"},
      {14, "ab12cd34", true, "AB12CD34"}, {14, "12345", false, "9998"}, {15, "3500099", false, "35000999"},
      {0, "65535", false, "33665"},  {kLockKey, " my secret ", true, "my secret"},
      {kLockKey, "two\nlines", false, ""},
  };
  for (const auto& c : cases) {
    // Fresh settings for each case, so one case's stored value cannot leak into the next.
    TSettings s;
    const TRowCheck check = CheckSetValue(c.id, c.value, s);
    EXPECT_EQ(check.valid, c.valid) << c.id << " " << c.value.toStdString();
    EXPECT_EQ(check.value, c.used) << c.id << " " << c.value.toStdString();
    EXPECT_EQ(SettingsRowText(c.id, s), c.used) << "stored: " << c.id << " " << c.value.toStdString();
  }
}

TEST(SettingsRowsTest, FloodThresholdsDependOnEachOther) {
  TSettings s;
  s.CTFlood_AmountOfTroubles = 10;
  s.CTFlood_AmountOfRestTroubles = 5;
  // Against a rest amount of 5, a troubles amount of 5 is refused, and the fallback 0 is stored in
  // place of the old 10.
  EXPECT_FALSE(CheckSetValue(kFlood, "5", s).valid);
  EXPECT_EQ(s.CTFlood_AmountOfTroubles, 0) << "the fallback is stored";
  s.CTFlood_AmountOfTroubles = 10;
  // Lowering the rest amount to 3 first lets 5 pass for the troubles amount.
  EXPECT_TRUE(CheckSetValue(kFloodRest, "3", s).valid);
  EXPECT_TRUE(CheckSetValue(kFlood, "5", s).valid);
  // Rest must stay below troubles: 5 is refused against a troubles amount of 5.
  EXPECT_FALSE(CheckValue(kFloodRest, "5", s).valid);
}

TEST(SettingsRowsTest, DefaultThresholdMovesUnitsOnTheOldDefaultOnly) {
  TSettings s;
  s.CommTrouble1 = 15;
  s.UnitCommTrouble[1][0] = 15;
  s.UnitCommTrouble[2][0] = 45;
  // Moving the default from 15 to 20 moves unit 1, which was on 15, and leaves unit 2 on 45.
  EXPECT_TRUE(CheckSetValue(kCommTr1, "20", s).valid);
  EXPECT_EQ(s.UnitCommTrouble[1][0], 20);
  EXPECT_EQ(s.UnitCommTrouble[2][0], 45);
  EXPECT_FALSE(CheckSetValue(kCommTr1, "100000", s).valid);
  EXPECT_EQ(s.CommTrouble1, 15);
  EXPECT_EQ(s.UnitCommTrouble[1][0], 20) << "an invalid value does not move units";
}

TEST(SettingsRowsTest, GsmModemRowChoosesTheLink) {
  using Link = TMsCommunicationTypeEnum;
  const struct {
    QString value;
    bool valid;
    Link type;
  } cases[] = {{"", true, Link::None},           {"127.0.0.1:1212", true, Link::IP}, {"COM3", true, Link::COM},
               {"/dev/ttyUSB0", true, Link::COM},  {"ttyUSB0", true, Link::COM},       {"ttyACM0", true, Link::COM},
               {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", true, Link::COM},
               {"ttyUSB0x9", false, Link::None},   {"/dev/tty USB0", false, Link::None}, {"1.2.3.4:0", false, Link::None}};
  // Each case starts from GsmCommType IP, so an invalid text ends at None rather than keeping IP.
  // Empty text gives None, host:port gives IP, and any serial name (COM3, a bare tty name, a /dev
  // path, a by-id link) gives COM.
  for (const auto& c : cases) {
    TSettings s;
    s.GsmCommType = Link::IP;
    EXPECT_EQ(CheckSetValue(kGsm, c.value, s).valid, c.valid) << c.value.toStdString();
    EXPECT_EQ(s.GsmCommType, c.type) << c.value.toStdString();
  }
  TSettings s;
  CheckSetValue(kGsm, "/dev/ttyUSB0", s);
  // A serial value goes into GSM_SerialPort, and the row shows it unchanged.
  EXPECT_EQ(s.GSM_SerialPort, QStringLiteral("/dev/ttyUSB0"));
  EXPECT_EQ(SettingsRowText(kGsm, s), QStringLiteral("/dev/ttyUSB0"));
}

TEST(MsControlsTest, ComForcesContactIdAndTheTokenNeedsSiaOverIp) {
  TSettings s;
  TMsControlsState st;
  // Connection type 1 is a serial link: the protocol is forced to item 0, AdemcoCid, the COM port
  // is stored and shown, and the token and address are hidden.
  st = UpdateMsControls({1, 1, "ttyS1", "1.2.3.4:99", 0}, st, s);
  EXPECT_EQ(st.protocolItem, 0);
  EXPECT_EQ(s.MsProtocol, TMsProtcolEnum::AdemcoCid);
  EXPECT_EQ(s.MsComPort, QStringLiteral("ttyS1"));
  EXPECT_TRUE(st.comPort.visible && st.comPort.enabled);
  EXPECT_FALSE(st.token.visible || st.address.visible);

  st = UpdateMsControls({2, 1, "ttyS1", "1.2.3.4:99", 0}, st, s);
  EXPECT_TRUE(st.token.visible && st.address.visible && !st.comPort.visible);
  EXPECT_EQ(s.MsProtocol, TMsProtcolEnum::SiaIp2013);
  EXPECT_EQ(s.MsIpAddress, QStringLiteral("1.2.3.4"));
  EXPECT_EQ(s.MsPort, 99);

  // Type 0 means no link, and all four station controls are hidden.
  st = UpdateMsControls({0, 1, "", "", 0}, st, s);
  EXPECT_EQ(s.MsConnectionType, TMsCommunicationTypeEnum::None);
  EXPECT_FALSE(st.protocol.visible || st.token.visible || st.address.visible || st.comPort.visible);
}

class SettingsFormTest : public ::testing::Test {
 protected:
  // The form writes through GetSettings(), one shared object, so each test resets it afterwards.
  void TearDown() override { ResetSettings(); }
  QString File() const { return dir_.path() + "/appSettings.ini"; }
  QTemporaryDir dir_;
};

TEST_F(SettingsFormTest, InvalidRowBlocksSaveUntilResetAndAllRowsAreValid) {
  TSettingsForm form(GetSettings(), File(), {"ttyS0", "ttyS1"});
  // The window applies the settings once the dialog is accepted.
  QSignalSpy accepted(&form, &QDialog::accepted);
  QStringList asked;
  bool answer = false;
  // askReset stands in for the reset question box, and answer decides the reply.
  form.askReset = [&](const QString& text) {
    asked << text;
    return answer;
  };
  form.grid().SetValue(kPing, "3");
  EXPECT_FALSE(form.grid().IsValid(kPing));
  EXPECT_EQ(form.grid().index(kPing, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
  // The invalid text stays in the cell, in red, with its unit "sec.".
  EXPECT_EQ(form.grid().index(kPing, 1).data().toString(), QStringLiteral("3 sec.")) << "typed text stays";

  // With answer false, OK asks once, writes nothing and moves the grid's current row to the bad
  // row.
  form.OKBtnClick();
  EXPECT_EQ(asked, QStringList{"The \"Ping to MS Interval\" value is not valid. Reset to default value [30]?"});
  EXPECT_FALSE(QFileInfo::exists(File()));
  EXPECT_EQ(form.gridView().currentIndex().row(), kPing);

  answer = true;
  // A yes resets the row to its default of 30, but that attempt still neither saves nor accepts.
  form.OKBtnClick();
  EXPECT_EQ(form.grid().Value(kPing), QStringLiteral("30"));
  EXPECT_FALSE(QFileInfo::exists(File())) << "the attempt that reset a row writes nothing";
  EXPECT_EQ(accepted.count(), 0);

  // Now all rows are valid, so OK saves the file, accepts the dialog once and applies the check
  // box to the live settings.
  form.checkBox("chk_PlaySounds").setChecked(true);
  form.OKBtnClick();
  EXPECT_TRUE(QFileInfo::exists(File()));
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_TRUE(GetSettings().PlaySounds);
  QFile f(File());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("PingInvToMonitSoft=30"));
}

TEST_F(SettingsFormTest, OpeningReloadsTheFileAndCancelWritesNothing) {
  TSettingsForm form(GetSettings(), File(), {});
  const QString fromFile = form.grid().Value(kPing);
  form.grid().SetValue(kPing, "45");
  // Grid edits reach the live settings at once; only the file waits for OK.
  EXPECT_EQ(GetSettings().PingInvToMonitSoft, 45) << "posted values go live at once";
  form.reject();
  EXPECT_FALSE(QFileInfo::exists(File()));
  // Reject wrote no file, so reloading brings back the value the form showed when it opened.
  form.LoadSettings();
  EXPECT_EQ(form.grid().Value(kPing), fromFile);
  EXPECT_TRUE(form.grid().IsValid(kPing));
}

TEST_F(SettingsFormTest, ComLinkForcesContactIdInTheDialog) {
  TSettingsForm form(GetSettings(), File(), {"ttyS1", "ttyS0"});
  // Index 2 is IP and index 1 is COM, as in UpdateMsControls.
  form.msCommType().setCurrentIndex(2);
  form.msIpAddr().setText("10.0.0.2:5000");
  EXPECT_EQ(GetSettings().MsIpAddress, QStringLiteral("10.0.0.2"));
  form.msCommType().setCurrentIndex(1);
  // Switching to COM forces AdemcoCID, the ports given unsorted are listed sorted, and the token
  // box is hidden.
  EXPECT_EQ(form.msProtocol().currentText(), QStringLiteral("AdemcoCID"));
  EXPECT_EQ(form.msComPort().itemText(0), QStringLiteral("ttyS0")) << "ports sorted";
  EXPECT_FALSE(form.msSiaIpToken().isVisibleTo(&form));
}

TEST_F(SettingsFormTest, ATokenTheBoxDoesNotOfferStaysAsItWas) {
  ASSERT_TRUE(WriteStringToFile(File(), "[MsSettings]\nMsConnectionType=IP\nMsProtocol=SiaIp2013\n"
                                        "MsSiaIpToken=SIA_DCS\nMsIpAddress=10.0.0.2\nMsPort=5000\n"));
  // The form keeps the file's token SIA_DCS: opening does not change it, the box shows it and OK
  // writes it back.
  TSettingsForm form(GetSettings(), File(), {"ttyS0"});
  EXPECT_EQ(GetSettings().MsSiaIpToken, TMsSiaIpTokenEnum::SIA_DCS) << "opening changes nothing";
  EXPECT_EQ(form.msSiaIpToken().currentText(), QStringLiteral("SIA-DCS"));
  form.OKBtnClick();
  EXPECT_TRUE(ReadFileToString(File()).contains("MsSiaIpToken=SIA_DCS\n"));

  // The operator picks the offered token; from then on only that one is shown.
  form.msSiaIpToken().setCurrentIndex(0);
  form.OKBtnClick();
  EXPECT_TRUE(ReadFileToString(File()).contains("MsSiaIpToken=ADM_CID\n"));
  form.LoadSettings();
  // Once ADM_CID has been saved, a reload offers only that token.
  EXPECT_EQ(form.msSiaIpToken().count(), 1);
}

TEST_F(SettingsFormTest, SerialPortsKeepTheNameTheOperatorChose) {
  const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  // Listed bare, written as a path, not plugged in right now, or named by its stable link.
  for (const QString& port : {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("ttyUSB0"), QStringLiteral("ttyACM3"), byId}) {
    SCOPED_TRACE(port.toStdString());
    ResetSettings();
    // Each name is stored as the chosen COM port, and the form then opens with a port list of only
    // ttyS0 and ttyUSB0.
    ASSERT_TRUE(WriteStringToFile(File(), ("[MsSettings]\nMsConnectionType=COM\nMsComPort=" + port + "\n").toUtf8()));
    TSettingsForm form(GetSettings(), File(), {"ttyS0", "ttyUSB0"});
    // The box shows the name exactly as stored, even when it is missing from the list or differs
    // from a listed name only by "/dev/".
    EXPECT_EQ(form.msComPort().currentText(), port);
    form.OKBtnClick();
    EXPECT_EQ(GetSettings().MsComPort, port);
    EXPECT_TRUE(ReadFileToString(File()).contains(("MsComPort=" + port + "\n").toUtf8()));
  }

  // The GSM modem row takes the same names, the long stable link too.
  ResetSettings();
  TSettingsForm form(GetSettings(), File(), {"ttyS0"});
  // The grid row takes the long by-id link as a valid port.
  form.grid().SetValue(kGsm, byId);
  EXPECT_TRUE(form.grid().IsValid(kGsm));
  EXPECT_EQ(GetSettings().GSM_SerialPort, byId);
  // A typed name that is not in the list is kept too; switching the type to COM afterwards must
  // not replace it.
  form.msComPort().setCurrentText(QStringLiteral("/dev/ttyACM0"));  // typed by the operator
  form.msCommType().setCurrentIndex(1);
  form.OKBtnClick();
  const QByteArray text = ReadFileToString(File());
  EXPECT_TRUE(text.contains(("GSM_SerialPort=" + byId + "\n").toUtf8())) << text.toStdString();
  EXPECT_TRUE(text.contains("MsComPort=/dev/ttyACM0\n")) << text.toStdString();
}

TEST_F(SettingsFormTest, TextsSpeakOfThisDesktopAndTheKeyColumnHoldsEveryCaption) {
  TSettingsForm form(GetSettings(), File(), {});
  EXPECT_EQ(form.checkBox(QStringLiteral("chk_AutoStartUp")).text(), QStringLiteral("Start Portiva when I log in"));
  for (const QWidget* w : form.findChildren<QWidget*>()) {
    for (const char* property : {"text", "title", "toolTip"}) {
      EXPECT_FALSE(w->property(property).toString().contains(QStringLiteral("Windows"))) << property;
    }
  }
  for (int id = 0; id < kSettingsRowCount; ++id) {
    EXPECT_FALSE(form.grid().index(id, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("COM1"))) << id;
  }
  // No caption is cut with "...": each fits between the cell's text margins.
  const QTableView& view = form.gridView();
  // Each side's text margin is the style's focus-frame margin plus one pixel, so the total is
  // twice that.
  const int margins = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
  for (int id = 0; id < kSettingsRowCount; ++id) {
    const QModelIndex key = form.grid().index(id, 0);
    // The caption is measured in the font the model gives its key cell, so a bold or larger
    // caption is measured as it is shown.
    const int needed = QFontMetrics(key.data(Qt::FontRole).value<QFont>()).horizontalAdvance(key.data().toString());
    EXPECT_LE(needed + margins, view.columnWidth(0)) << key.data().toString().toStdString();
  }
}

TEST(AutoStartTest, AddWritesOnceIgnoringCaseAndRemoveOfNothingSucceeds) {
  QTemporaryDir dir;
  const QString entry = dir.path() + "/auto/Vantor Portiva.desktop";
  // Creates "<name>.desktop" in the given folder, with the command as its Exec line.
  AddToAutoStart(dir.path() + "/auto", "Vantor Portiva", "/opt/Portiva/portiva");
  QFile f(entry);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("Exec=/opt/Portiva/portiva\n"));
  f.close();
  // Mark the file: a second add with the same command in other letters must leave it alone.
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("# kept\n");
  f.close();
  // The same command in other letters leaves the entry alone, so the marker stays at its end.
  AddToAutoStart(dir.path() + "/auto", "Vantor Portiva", "/OPT/portiva/PORTIVA");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().endsWith("# kept\n"));
  f.close();
  // A different command rewrites the entry.
  AddToAutoStart(dir.path() + "/auto", "Vantor Portiva", "/usr/bin/portiva");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("Exec=/usr/bin/portiva\n"));
  f.close();

  RemoveFromAutoStart(dir.path() + "/auto", "Vantor Portiva");
  EXPECT_FALSE(QFileInfo::exists(entry));
  // Removing an entry that is already gone must not throw.
  EXPECT_NO_THROW(RemoveFromAutoStart(dir.path() + "/auto", "Vantor Portiva"));
  // A program path with a space is quoted, and the data folder follows after --data-dir.
  EXPECT_EQ(AutoStartCommand("/a b/portiva", "/data"), QStringLiteral("\"/a b/portiva\" --data-dir /data"));
}

}  // namespace
}  // namespace portiva
