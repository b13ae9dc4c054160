// The devices table as the operator uses it: filter with its delays, title-click sorting,
// selection clicks, threshold editing, double-click copy, export file and the cell colours.
#include "common/clock.h"
#include "common/widgets/copied_note.h"
#include "common/widgets/delayed_filter.h"
#include "common/widgets/device_table_delegate.h"
#include "common/widgets/devices_panel.h"
#include "tests/common/device_fake_source.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace portiva::test {
namespace {

// Each test gets a fresh panel over four rows, a manual clock and a temporary export folder.
class DevicesPanelTest : public ::testing::Test {
 protected:
  explicit DevicesPanelTest(TDeviceTableOptions options = TDeviceTableOptions::Receiver())
      : clock_(QDateTime(QDate(2024, 5, 7), QTime(8, 30, 15))) {
    // Units 1..4: 2 and 4 by SMS; command counts 0, 2, 0, 1.
    for (int unit = 1; unit <= 4; ++unit) {
      TDeviceRow r = TcpRow(unit);
      r.account = QStringLiteral("ab%1").arg(unit);
      if (unit % 2 == 0) r.channel = 3;
      r.commandCount = unit == 2 ? 2 : unit == 4 ? 1 : 0;
      source_.Put(r);
    }
    // The folder goes in with a trailing slash; ProposedExportName later appends the file name to
    // it directly.
    panel_ = std::make_unique<TDevicesPanel>(source_, clock_, std::move(options), dir_.path() + "/");
    panel_->FilterTime();  // the rows of every unit, as after start-up
  }

  // Reads units in view order through UnitAt, so sort and filter results can be compared as lists
  // like {1, 3}.
  std::vector<int> Rows() {
    std::vector<int> units;
    for (int row = 0; row < panel_->model().rowCount(); ++row) units.push_back(panel_->model().UnitAt(row));
    return units;
  }

  // Setting the text only arms the delay timer, as the assertion proves. Stopping the timer and
  // calling FilterTime applies the filter at once, and the timer cannot fire again later.
  void TypeFilter(const QString& text) {
    panel_->filterEdit().setText(text);
    ASSERT_TRUE(panel_->filterTimer().isActive());
    panel_->filterTimer().stop();
    panel_->FilterTime();
  }

  // panel_ is declared last, so it is destroyed before the folder, clock and source it was built
  // with.
  QTemporaryDir dir_;
  TManualClock clock_;
  FakeDeviceSource source_;
  std::unique_ptr<TDevicesPanel> panel_;
};

// "tcp " takes the long delay and an aqua edit, while whitespace-only text counts as empty and
// takes the short delay and white. The last wait shows the short timer runs out on its own.
TEST_F(DevicesPanelTest, FilterWaitsLongWithTextAndShortWhenEmptied) {
  panel_->filterEdit().setText(QStringLiteral("tcp "));
  EXPECT_EQ(panel_->filterTimer().interval(), TDelayedFilter::kFilterDelayMs);
  EXPECT_TRUE(panel_->filterEdit().styleSheet().contains(QStringLiteral("aqua")));
  EXPECT_EQ(Rows().size(), 4u) << "nothing is filtered before the timer fires";
  panel_->filterEdit().setText(QStringLiteral("  "));
  EXPECT_EQ(panel_->filterTimer().interval(), TDelayedFilter::kEmptyFilterDelayMs);
  EXPECT_TRUE(panel_->filterEdit().styleSheet().contains(QStringLiteral("white")));
  EXPECT_TRUE(QTest::qWaitFor([this] { return !panel_->filterTimer().isActive(); }, 1000));
}

TEST_F(DevicesPanelTest, ReceiverFilterIgnoresLetterCase) {
  TypeFilter(QStringLiteral("TCP"));
  // Units 2 and 4 were moved to channel 3, so "TCP" matches 1 and 3 whatever the case. The current
  // index then lands on the first remaining row.
  EXPECT_EQ(Rows(), (std::vector<int>{1, 3}));
  EXPECT_EQ(panel_->view().currentIndex().row(), 0);
  TypeFilter(QStringLiteral("AB4"));
  EXPECT_EQ(Rows(), (std::vector<int>{4}));
  TypeFilter(QString());
  EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(DevicesPanelTest, TitleClicksSortToggleAndReturnToUnitOrder) {
  const int cmd = kColCmd;
  panel_->TitleClick(cmd);
  // Command counts are 0, 2, 0, 1. Ascending gives 1 and 3 (both 0, in unit order), then 4 (1),
  // then 2 (2).
  EXPECT_EQ(Rows(), (std::vector<int>{1, 3, 4, 2})) << "ties keep unit order";
  panel_->TitleClick(cmd);
  EXPECT_EQ(Rows(), (std::vector<int>{2, 4, 1, 3})) << "descending, ties still ascending";
  panel_->TitleClick(kColUnitId);
  EXPECT_EQ(Rows(), (std::vector<int>{1, 2, 3, 4}));
  panel_->TitleClick(kColUnitId);
  EXPECT_EQ(Rows(), (std::vector<int>{4, 3, 2, 1}));
  // The unit order is descending at this point, so unit 0 lands below unit 1.
  panel_->model().AddUnitRow(0);  // a new unit joins the unit order where it belongs
  panel_->model().FlushBatch();
  EXPECT_EQ(Rows(), (std::vector<int>{4, 3, 2, 1, 0}));
}

// New units' rows come with the next batch, one insert per place in the table; a unit deleted
// before its batch never shows, and a filter or a sort in between takes the waiting units along.
TEST_F(DevicesPanelTest, NewRowsComeInBatchesInTheirOrder) {
  TDeviceTableModel& model = panel_->model();
  for (int unit : {0, 7, 9, 8, 10, 6}) source_.Put(TcpRow(unit));
  QList<std::pair<int, int>> inserts;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                   [&inserts](const QModelIndex&, int first, int last) { inserts.append({first, last}); });
  int counted = -1;
  QObject::connect(&model, &TDeviceTableModel::unitCountChanged, [&counted](int n) { counted = n; });
  // Six of these units are new and queued out of order; unit 5 has no source row and is deleted
  // before the batch.
  for (int unit : {10, 7, 0, 9, 8, 6, 5}) model.AddUnitRow(unit);
  model.AddUnitRow(7);     // waits already
  model.AddUnitRow(2);     // has its row
  model.DeleteUnitRow(5);  // gone before its batch
  // The duplicate 7 and the listed 2 add nothing, so the queue holds 0, 6, 7, 8, 9 and 10 while
  // the table still shows four rows.
  EXPECT_EQ(Rows(), (std::vector<int>{1, 2, 3, 4})) << "waiting for the batch";
  EXPECT_EQ(model.RowOfUnit(7), -1);

  // No FlushBatch call is made: the batch timer brings 4 + 6 = 10 rows.
  QTRY_COMPARE(model.rowCount(), 10);
  EXPECT_EQ(Rows(), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10}));
  // Unit 0 goes in above unit 1 at row 0, and 6 to 10 follow unit 4 as one block at rows 5 to 9,
  // giving two inserts.
  EXPECT_EQ(inserts, (QList<std::pair<int, int>>{{0, 0}, {5, 9}}));
  EXPECT_EQ(counted, 10);

  // Under another sort new rows go below the others in the order they came.
  panel_->TitleClick(kColAccount);
  const std::vector<int> sorted = Rows();
  for (int unit : {13, 11, 12}) {
    source_.Put(TcpRow(unit));
    model.AddUnitRow(unit);
  }
  model.FlushBatch();
  std::vector<int> expected = sorted;
  expected.insert(expected.end(), {13, 11, 12});
  // Under the account sort the new units keep arrival order 13, 11, 12 rather than being sorted.
  EXPECT_EQ(Rows(), expected);

  // A filter rebuilds the rows from the present units, waiting ones included.
  source_.Put(TcpRow(14));
  model.AddUnitRow(14);
  panel_->FilterTime();
  // Unit 14 is still waiting when the filter rebuilds, yet it is counted: 13 + 1 = 14.
  EXPECT_EQ(model.rowCount(), 14);
  EXPECT_NE(model.RowOfUnit(14), -1);
  model.FlushBatch();
  EXPECT_EQ(model.rowCount(), 14) << "not twice";
}

TEST_F(DevicesPanelTest, ShiftClickAboveTheFirstRowSelectsTheRange) {
  auto& model = panel_->model();
  panel_->CellClick(model.index(2, 0), Qt::NoModifier);   // unit 3
  // The anchor is unit 3 on row 2, so the shift-click on row 0 selects rows 0 to 2 upward, and row
  // 1 reports PickedRole. The control-click then adds unit 4 and keeps the range.
  panel_->CellClick(model.index(0, 0), Qt::ShiftModifier); // unit 1
  for (int unit : {1, 2, 3}) EXPECT_TRUE(model.IsUnitSelected(unit)) << unit;
  EXPECT_FALSE(model.IsUnitSelected(4));
  EXPECT_TRUE(model.index(1, 0).data(TDeviceTableModel::PickedRole).toBool());
  panel_->CellClick(model.index(3, 0), Qt::ControlModifier);
  EXPECT_TRUE(model.IsUnitSelected(4));
}

TEST_F(DevicesPanelTest, CmdCellOfAUnitWithCommandsAsksForThePopup) {
  int asked = -1;
  QObject::connect(panel_.get(), &TDevicesPanel::commandCellClicked, [&](int unit, const QRect&) { asked = unit; });
  panel_->CellClick(panel_->model().index(0, kColCmd), Qt::NoModifier);  // unit 1: no commands
  EXPECT_EQ(asked, -1);
  // Row 1 is unit 2 with two commands, so this click emits; unit 1's zero count did not.
  panel_->CellClick(panel_->model().index(1, kColCmd), Qt::NoModifier);
  EXPECT_EQ(asked, 2);
}

TEST_F(DevicesPanelTest, OnlyThresholdColumnsEditAndNumbersReachTheSource) {
  auto& model = panel_->model();
  for (int column = 0; column < kDeviceColumnCount; ++column) {
    const bool editable = model.flags(model.index(0, column)) & Qt::ItemIsEditable;
    EXPECT_EQ(editable, column >= kColCommTr1 && column <= kColCommTr3) << column;
  }
  // " 75" is trimmed to 75 and lands in unit 2's second threshold. The "x" below is refused and
  // leaves 75 in place.
  EXPECT_TRUE(model.setData(model.index(1, kColCommTr2), QStringLiteral(" 75")));
  EXPECT_EQ(source_.Row(2).thresholds[1], 75);
  EXPECT_FALSE(model.setData(model.index(1, kColCommTr2), QStringLiteral("x")));
  EXPECT_EQ(source_.Row(2).thresholds[1], 75);
  // Non-threshold columns refuse setData as well as editing.
  EXPECT_FALSE(model.setData(model.index(1, kColImei), QStringLiteral("1")));
}

TEST(DevicesPanelViewerTest, ViewerTableIsReadOnlyAndCaseSensitive) {
  TManualClock clock(QDateTime(QDate(2024, 5, 7), QTime(8, 0)));
  FakeDeviceSource source;
  TDeviceRow r = TcpRow(1);
  r.account = QStringLiteral("ab12");
  source.Put(r);
  TDevicesPanel panel(source, clock, TDeviceTableOptions::Viewer(), QStringLiteral("/tmp/"));
  // Matching is case-sensitive here: "TCP", which the receiver table matches regardless of case,
  // finds no row, while the exact "ab12" finds unit 1.
  panel.filterEdit().setText(QStringLiteral("TCP"));
  panel.FilterTime();
  EXPECT_EQ(panel.model().rowCount(), 0);
  panel.filterEdit().setText(QStringLiteral("ab12"));
  panel.FilterTime();
  ASSERT_EQ(panel.model().rowCount(), 1);
  EXPECT_EQ(panel.model().index(0, kColAccount).data().toString(), QStringLiteral("ab12")) << "shown as received";
  EXPECT_FALSE(panel.model().flags(panel.model().index(0, kColCommTr1)) & Qt::ItemIsEditable);
  EXPECT_EQ(panel.model().headerData(2, Qt::Horizontal).toString(), QStringLiteral("IP:Port / Phone"));
}

TEST_F(DevicesPanelTest, DoubleClickCopiesOrEmptiesTheClipboardAndShowsTheNote) {
  QClipboard* clipboard = QApplication::clipboard();
  panel_->DblClick(panel_->model().index(0, kColAccount), QPoint(100, 100));
  EXPECT_EQ(clipboard->text(), QStringLiteral("ab1"));
  EXPECT_TRUE(panel_->copiedNote().isVisible());
  // The note sits at an offset from the click: (100, 100) becomes (120, 110). It then hides itself
  // within 2 s.
  EXPECT_EQ(panel_->copiedNote().pos(), QPoint(120, 110));
  EXPECT_TRUE(QTest::qWaitFor([this] { return !panel_->copiedNote().isVisible(); }, 2000));

  panel_->DblClick(panel_->model().index(0, kColGsm), QPoint(10, 10));
  // Unit 1's GSM cell leaves the clipboard empty, yet the note still shows.
  EXPECT_TRUE(clipboard->text().isEmpty());
  EXPECT_TRUE(panel_->copiedNote().isVisible());
}

TEST_F(DevicesPanelTest, ExportWritesTheFilteredLinesWithCrLf) {
  // The name carries the manual clock's stamp, not the real time.
  EXPECT_EQ(panel_->ProposedExportName(), dir_.path() + "/exp_AllDevices_2024.05.07_083015.csv");
  panel_->filterEdit().setText(QStringLiteral("sms"));
  const QString file = dir_.path() + "/out.csv";
  // No filter pass is run after the text is set, yet the file holds only units 2 and 4, so the
  // export follows the text in the edit.
  ASSERT_TRUE(panel_->ExportTo(file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_EQ(lines.size(), 4);  // header, units 2 and 4, the empty rest after the last line end
  EXPECT_TRUE(lines[0].startsWith("unit_nr;Account;") && lines[0].endsWith("\r"));
  // Fields are split by ';' and each value starts with an apostrophe; the unit number is padded to
  // four digits.
  EXPECT_TRUE(lines[1].startsWith("'0002;'ab2;SMS "));
  EXPECT_TRUE(lines[2].startsWith("'0004;"));
}

TEST(DeviceTableDelegateTest, SecondTroubleAloneIsDrawnLikeTheSecondAndFirst) {
  // Values 2 and 3 share a gradient while 1 differs. Below that, TextColour turns white or blue
  // for values 2 and 1 when the flag is set, and keeps the given colour otherwise.
  EXPECT_EQ(TDeviceTableDelegate::TroubleGradient(2), TDeviceTableDelegate::TroubleGradient(3));
  EXPECT_NE(TDeviceTableDelegate::TroubleGradient(1), TDeviceTableDelegate::TroubleGradient(2));
  EXPECT_EQ(TDeviceTableDelegate::TroubleGradient(7).second, QColor(255, 123, 0));
  EXPECT_EQ(TDeviceTableDelegate::TextColour(2, true, Qt::gray), QColor(Qt::white));
  EXPECT_EQ(TDeviceTableDelegate::TextColour(1, true, Qt::gray), QColor(Qt::blue));
  EXPECT_EQ(TDeviceTableDelegate::TextColour(3, false, Qt::gray), QColor(Qt::gray));
}

}  // namespace
}  // namespace portiva::test
