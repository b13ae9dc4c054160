#pragma once
// TMainForm: the receiver's main window, a view over the receiver core: header counters and LEDs,
// the log tabs fed by the log writers' signals, the "All Devices" table, the settings dialog, the
// tray icon; closing it asks the operator first. Main thread only; borrows the core, which must
// outlive it; owns its widgets, the devices table's source and hooks.

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QVBoxLayout;

namespace portiva {

class TClock;
class TEventSounds;
class TReceiverCore;
class TReceiverLog;
class TCommandPopup;
class TDevicesPanel;
class TFirmwareNotice;
class TSettingsForm;
class TTransLed;
class TGsmModem;
class TLogMemo;
class TNumberLabel;
class TSmsWhitelist;
class TWhitelistPanel;
class TMsStationLink;
class TUnitCommandMenu;
class TUnitDeviceSource;
class TWidgetOperatorPrompts;
class TWindowRegistryHooks;

class TMainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Tabs of xpPageControl1, in order.
  enum Page { kSystemLog = 0, kImpMsg, kErrors, kCommand, kAllDevices, kSmsWhitelist };
  // The System Log memo is cleared by the housekeeping pass when it holds more lines than this.
  static constexpr int kSystemMemoMaxLines = 1000;

  // clock: for the devices table's times (null: the system clock).
  explicit TMainWindow(TReceiverCore& core, QWidget* parent = nullptr, const TClock* clock = nullptr);
  ~TMainWindow() override;

  // The devices table's side of the unit database hooks, fed by the core's registry signals.
  TWindowRegistryHooks& registryHooks() { return *hooks_; }

  // The sounds the window plays itself (a written export); none by default.
  void SetEventSounds(TEventSounds& sounds) { sounds_ = &sounds; }

  // Connects the memos and LEDs to the log writers; the constructor does so for the core's log.
  void AttachLog(TReceiverLog& log);
  // After core.Start(): the devices table over the loaded units, the SMS whitelist tab, the
  // housekeeping pass. Done by the first showing when nobody called it.
  void OnCoreStarted();

  // Timer_ev5min's window part: clears a System Log memo above 1000 lines.
  void HousekeepingTick();
  // btnSettingsClick: the settings dialog; after "Save" the settings are applied.
  void btnSettingsClick();
  // ApplySettings' window steps: the whitelist tab, the devices grid repainted when showing.
  void ApplyWindowSettings();
  // The firmware notice ("Change FirmWare") in front of the window when there are lines; closed
  // when there are none.
  void ShowFirmwareNotice(const QStringList& lines);
  // The station link's state in the header: "MS Comm St:", "MS Online", "Pending to MS:".
  void AttachStationLink(TMsStationLink& link);
  // The modem's state in the header: "GSM Modem St:", operator and signal image.
  void AttachGsmModem(TGsmModem& modem);
  // The "SMS Whitelist" page over the whitelist.
  void AttachWhitelist(TSmsWhitelist& whitelist);
  TWhitelistPanel* whitelistPanel() { return whitelistPanel_; }

  // SendCMD's units: every unit of AllDevices selected in the table, or else the current row's.
  QList<int> CommandTargets() const;

  QTabWidget& pages() { return *pages_; }
  // The page's memo with every waiting line shown.
  QPlainTextEdit& memo(Page page);
  TTransLed& importantLed() { return *ledImportant_; }
  TTransLed& errorsLed() { return *ledErrors_; }
  TTransLed& msOnlineLed() { return *ledMsOnline_; }
  TDevicesPanel* devicesPanel() { return devicesPanel_; }
  TCommandPopup* commandPopup() { return commandPopup_; }
  TFirmwareNotice& firmwareNotice() { return *firmwareNotice_; }
  QLabel& gsmStatus() { return *gsmStatus_; }
  QLabel& msStatus() { return *msStatus_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* BuildHeader();
  TLogMemo* AddMemoPage(const QString& caption, const char* name);
  void PageChanged(int index);
  void ReportError(const QString& place, const std::exception* error);
  void ShowCommandMenu(const QPoint& pos);

  TReceiverCore& core_;
  std::unique_ptr<TClock> ownClock_;
  const TClock& clock_;
  std::unique_ptr<TWindowRegistryHooks> hooks_;
  std::unique_ptr<TWidgetOperatorPrompts> prompts_;
  std::unique_ptr<TUnitDeviceSource> source_;
  TReceiverLog* log_ = nullptr;
  TEventSounds* sounds_ = nullptr;
  std::unique_ptr<TEventSounds> noSounds_;
  bool started_ = false;

  QTabWidget* pages_ = nullptr;
  TLogMemo* memoAll_ = nullptr;
  TLogMemo* memoImp_ = nullptr;
  TLogMemo* memoErrors_ = nullptr;
  TLogMemo* memoCmd_ = nullptr;
  QWidget* devicesPage_ = nullptr;
  QVBoxLayout* devicesLayout_ = nullptr;
  QWidget* whitelistPage_ = nullptr;
  TDevicesPanel* devicesPanel_ = nullptr;
  TWhitelistPanel* whitelistPanel_ = nullptr;
  TCommandPopup* commandPopup_ = nullptr;
  TUnitCommandMenu* commandMenu_ = nullptr;
  TFirmwareNotice* firmwareNotice_ = nullptr;
  QPointer<TSettingsForm> settingsForm_;
  QSystemTrayIcon* tray_ = nullptr;

  TNumberLabel* recMsg_ = nullptr;
  TNumberLabel* sendCmd_ = nullptr;
  TNumberLabel* pending_ = nullptr;
  TNumberLabel* unitCount_ = nullptr;
  QLabel* appStarted_ = nullptr;
  QLabel* msStatus_ = nullptr;
  QLabel* gsmStatus_ = nullptr;
  QLabel* gsmOperator_ = nullptr;
  QLabel* gsmSignal_ = nullptr;
  TTransLed* ledImportant_ = nullptr;
  TTransLed* ledErrors_ = nullptr;
  TTransLed* ledMsOnline_ = nullptr;
};

// TMainForm is the window's name in the operator's documentation.
using TMainForm = TMainWindow;

}  // namespace portiva
