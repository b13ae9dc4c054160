#pragma once
// TSettingsForm: the modal "Settings" dialog: the key/value grid, the monitoring-station group and
// the check boxes; "Save" checks every row, writes "appSettings.ini" and closes with OK (the
// window then applies the settings), "Cancel" writes nothing. Main thread only; borrows the settings.

#include "receiver/config/ms_controls.h"

#include <QDialog>

#include <exception>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace portiva {

class TSettingsGridModel;

class TSettingsForm : public QDialog {
  Q_OBJECT
 public:
  // settingsFile: the full path of "appSettings.ini"; serialPorts: the names offered for the
  // station link (AvailableSerialPorts() in the program, a fixed list in tests).
  TSettingsForm(TSettings& settings, QString settingsFile, QStringList serialPorts, QWidget* parent = nullptr);

  // The serial ports present on this machine, sorted.
  static QStringList AvailableSerialPorts();

  // LoadSettings: the file into the settings, then every control from the settings.
  void LoadSettings();
  // SaveSettings: the check boxes and the station group into the settings, then the file.
  void SaveSettings();
  // OKBtnClick: every row checked in order; an invalid one is offered for reset; writes only when
  // all rows were valid.
  void OKBtnClick();
  // cbMsSettingsChange.
  void UpdateMsControls();

  TSettingsGridModel& grid() { return *grid_; }
  QTableView& gridView() { return *gridView_; }
  QComboBox& msCommType() { return *cbMsCommType_; }
  QComboBox& msProtocol() { return *cbMsProtocol_; }
  QComboBox& msComPort() { return *cbMsComPort_; }
  QComboBox& msSiaIpToken() { return *cbMsSiaIpToken_; }
  QLineEdit& msIpAddr() { return *editMsIpAddr_; }
  QCheckBox& checkBox(const QString& objectName);

  // Reports errors with their place names (the main window connects its ReportError).
  std::function<void(const QString& place, const std::exception* error)> OnError;
  // The reset question for an invalid row: true for OK. A message box unless replaced (tests).
  std::function<bool(const QString& text)> askReset;
  // Where the autostart entry goes and the command it starts.
  QString autoStartDir;
  QString autoStartCommand;

 signals:
  // "Viewer Users" was pressed.
  void viewerUsersRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Report(const QString& place, const std::exception* error);
  void AutoStartClick(bool checked);
  void ShowTokenInForce();
  QCheckBox* AddCheckBox(const char* name, const char* caption, bool TSettings::*setting);

  TSettings& settings_;
  const QString settingsFile_;
  TSettingsGridModel* grid_;
  QTableView* gridView_;
  QComboBox* cbMsCommType_;
  QComboBox* cbMsProtocol_;
  QComboBox* cbMsComPort_;
  QLineEdit* editMsIpAddr_;
  QComboBox* cbMsSiaIpToken_;
  QLabel* lblProtocol_;
  QLabel* lblComPort_;
  QLabel* lblIpAddr_;
  QLabel* lblToken_;
  std::vector<std::pair<QCheckBox*, bool TSettings::*>> checkBoxes_;
  TMsControlsState msState_;
  bool loading_ = false;
};

}  // namespace portiva
