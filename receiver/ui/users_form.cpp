/*
 * Edits the viewer users in a TViewerUsers copy held by the dialog and writes it to usersFile_
 * only on OK. Each show reloads the file, so after Cancel the next opening drops any edits that
 * were never saved. The table is rebuilt from the entries after each change, which keeps table row
 * and entry index equal; Remove relies on that.
 */
#include "receiver/ui/users_form.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace portiva {

namespace {
constexpr int kFieldMax = 10;
const QString kMasked = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022");
}  // namespace

TUsersForm::TUsersForm(QString usersFile, QWidget* parent) : QDialog(parent), usersFile_(std::move(usersFile)) {
  setObjectName(QStringLiteral("TUsersForm"));
  setWindowTitle(QStringLiteral("Viewer Users"));
  list_ = new QTableWidget(0, 2, this);
  list_->setHorizontalHeaderLabels({QStringLiteral("Login"), QStringLiteral("Password")});
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->verticalHeader()->hide();
  list_->horizontalHeader()->setStretchLastSection(true);
  editLogin_ = new QLineEdit(this);
  editLogin_->setObjectName(QStringLiteral("EditLogin"));
  // Letters, digits and - . @ _ only.
  editLogin_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-.0-9@A-Z_a-z]{0,10}")), editLogin_));
  // Same ten-character bound as the validator's pattern; the password gets the length limit but no
  // character rule.
  editLogin_->setMaxLength(kFieldMax);
  editPassword_ = new QLineEdit(this);
  editPassword_->setObjectName(QStringLiteral("EditPassword"));
  editPassword_->setMaxLength(kFieldMax);
  editPassword_->setEchoMode(QLineEdit::Password);

  auto* add = new QPushButton(QStringLiteral("Add"), this);
  auto* remove = new QPushButton(QStringLiteral("Remove"), this);
  connect(add, &QPushButton::clicked, this, &TUsersForm::AddClick);
  connect(remove, &QPushButton::clicked, this, &TUsersForm::RemoveClick);
  // Clicking a row fills the login field only, and the password field starts empty again.
  connect(list_, &QTableWidget::cellClicked, this, [this](int row, int) {
    // The stored value is a hash: only the login can be shown again.
    editLogin_->setText(list_->item(row, 0)->text());
    editPassword_->clear();
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TUsersForm::OKClick);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Login:"), editLogin_);
  form->addRow(QStringLiteral("Password:"), editPassword_);
  auto* edits = new QHBoxLayout;
  edits->addLayout(form, 1);
  edits->addWidget(add);
  edits->addWidget(remove);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(edits);
  layout->addWidget(buttons);
  resize(360, 320);
}

void TUsersForm::showEvent(QShowEvent* event) {
  LoadUsers();
  QDialog::showEvent(event);
}

void TUsersForm::LoadUsers() {
  users_ = TViewerUsers::Load(usersFile_);
  Refill();
}

void TUsersForm::Refill() {
  // Clears and rebuilds every row in Entries order; each password cell shows the same fixed mask
  // text and never anything taken from the entry.
  list_->setRowCount(0);
  for (const TViewerUsers::Entry& entry : users_.Entries()) {
    const int row = list_->rowCount();
    list_->insertRow(row);
    list_->setItem(row, 0, new QTableWidgetItem(entry.login));
    list_->setItem(row, 1, new QTableWidgetItem(kMasked));
  }
}

void TUsersForm::AddClick() {
  // An empty login is ignored. The fields are cleared only after a successful Add, so a refused
  // duplicate leaves the typed text in place.
  if (editLogin_->text().isEmpty()) return;
  if (!users_.Add(editLogin_->text(), editPassword_->text())) return;  // the login is listed already
  Refill();
  editLogin_->clear();
  editPassword_->clear();
}

void TUsersForm::RemoveClick() {
  const int row = list_->currentRow();
  // currentRow is -1 when nothing is selected; the bound check also covers a table out of step
  // with the entries.
  if (row < 0 || row >= int(users_.Entries().size())) return;
  users_.Remove(row);
  Refill();
}

void TUsersForm::OKClick() {
  QString error;
  // On a failed write the error text is wrapped in a runtime_error for OnError, and the dialog
  // stays open with its edits; with no OnError set, the failure is silent.
  if (!users_.Save(usersFile_, &error)) {
    const std::runtime_error e(error.toStdString());
    if (OnError) OnError(QStringLiteral("TUsersForm"), &e);
    return;
  }
  accept();
}

}  // namespace portiva
