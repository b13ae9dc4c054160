#pragma once
// TForm1: the viewer's window: header with counters, link status and LEDs, the four log memos, the
// Settings tab and the "All Devices" tab with the shared devices table and the unit command menu.
// Main thread only; owns its core (link, table, timers) and widgets; borrows clock and password store.

#include "viewer/viewer_core.h"
#include "viewer/widget_prompts.h"

#include <QMainWindow>
#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTabWidget;

namespace portiva {

class TDevicesPanel;
class TTransLed;

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kClearMs = 300'000;      // Timer_ev5min
  static constexpr int kClearAboveLines = 1000;

  // programDir: where the export dialog opens (ends in "/"); iniPath: the settings file.
  TForm1(const TClock& clock, TPasswordStore& passwords, const QString& programDir, const QString& iniPath,
         TClSockTimings timings = {}, QWidget* parent = nullptr);

  TViewerCore& core() { return *core_; }
  TDevicesPanel& devicesPanel() { return *devices_; }
  QMenu& commandMenu() { return *commandMenu_; }
  QTimer& clearTimer() { return clearTimer_; }

  // The part of FormCreate that reads the settings file (and connects when it holds a valid address).
  void LoadViewerSettings();
  // Timer_ev5min.
  void ClearAllMsgIfLong();

 private:
  QWidget* BuildHeader();
  QWidget* BuildSettingsTab();
  void BuildCommandMenu();
  void AppendMemo(TViewerMemo memo, const QString& text);
  void SetLed(TViewerLed led, bool on);
  void FillSettings(const TViewerSettings& s);
  void SettingsEdited(bool addressEdit);
  void DevicesReplaced();
  void SendToSelection(const QString& name);
  void DeleteCurrent();

  const TClock& clock_;
  TWidgetPrompts prompts_{this};
  TViewerCore* core_;
  QTimer clearTimer_;
  QLabel* recMsg_;
  QLabel* sendCmd_;
  QLabel* pending_;
  QLabel* status_;
  TTransLed* impLed_;
  TTransLed* errorsLed_;
  TTransLed* msOnlineLed_;
  QTabWidget* tabs_;
  QPlainTextEdit* memos_[4];
  QLineEdit* srvIpPort_;
  QCheckBox* useAuth_;
  QLineEdit* login_;
  QLineEdit* password_;
  TDevicesPanel* devices_;
  QMenu* commandMenu_;
};

}  // namespace portiva
