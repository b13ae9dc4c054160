// The gateway's devices table: the version moves only when a different table arrives, and browsers
// page through it sorted and filtered as the viewer's table is, or take it as the CSV export.
#include "web/web_devices.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include "tests/support/device_list_fixture.h"

namespace portiva {
namespace {

using test::DeviceList;
using test::TestUnit;

// Window and Csv both take the current time; a fixed value keeps every cell they derive from it
// repeatable.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 7, 9));

// Returns the rows' unit numbers in window order, so one comparison checks the sorting, the filter
// and the cut together.
std::vector<int> Units(const QJsonObject& window) {
  std::vector<int> units;
  for (const QJsonValue& row : window.value(QStringLiteral("rows")).toArray()) {
    units.push_back(row.toObject().value(QStringLiteral("unit")).toInt());
  }
  return units;
}

class WebDevicesTest : public ::testing::Test {
 protected:
  // Four units in no sorted order: 0x00AF on channel 2 with an unknown GSM level and SIM 2 active,
  // and 0x0200 with a lowercase account and lock status 2. Apply returns true when the table
  // changed.
  void SetUp() override {
    ASSERT_TRUE(devices_.Apply(DeviceList({{.unit = 0x0003, .account = "CC01"},
                                           {.unit = 0x00AF, .channel = 2, .account = "AA01", .gsmLevel = 0, .activeSim = 2},
                                           {.unit = 0x0010, .account = "BB01"},
                                           {.unit = 0x0200, .account = "ab01", .lockStatus = 2}})));
  }
  QJsonObject Window(TDeviceQuery q) { return devices_.Window(q, kNow); }

  TWebDevices devices_;
};

TEST_F(WebDevicesTest, TheVersionMovesOnlyWhenADifferentTableArrives) {
  const qint64 first = devices_.Version();
  // The same four units again is no change: false, and the version stays.
  EXPECT_FALSE(devices_.Apply(DeviceList({{.unit = 0x0003, .account = "CC01"},
                                          {.unit = 0x00AF, .channel = 2, .account = "AA01", .gsmLevel = 0, .activeSim = 2},
                                          {.unit = 0x0010, .account = "BB01"},
                                          {.unit = 0x0200, .account = "ab01", .lockStatus = 2}})));
  // The fixture's extra arguments give a list whose length disagrees with its content; it is
  // refused and the four units remain.
  EXPECT_FALSE(devices_.Apply(DeviceList({{.unit = 7}}, 1, 0, 3)));  // a length that disagrees
  EXPECT_EQ(devices_.Version(), first);
  EXPECT_EQ(devices_.Total(), 4);

  // A different table moves the version by exactly one.
  ASSERT_TRUE(devices_.Apply(DeviceList({{.unit = 7}})));
  EXPECT_EQ(devices_.Version(), first + 1);
  EXPECT_EQ(devices_.Total(), 1);
  ASSERT_TRUE(devices_.Apply(DeviceList({})));  // no unit in use: the table empties
  EXPECT_EQ(devices_.Total(), 0);
}

TEST_F(WebDevicesTest, WindowsAreSortedFilteredAndCut) {
  // With no sort column the order is by unit; column 0 descending reverses it.
  EXPECT_EQ(Units(Window({})), (std::vector<int>{0x0003, 0x0010, 0x00AF, 0x0200}));
  EXPECT_EQ(Units(Window({.sort = 0, .descending = true})), (std::vector<int>{0x0200, 0x00AF, 0x0010, 0x0003}));
  // By account, letter case counting as the viewer sorts it ("ab01" after the capitals).
  EXPECT_EQ(Units(Window({.sort = 1})), (std::vector<int>{0x00AF, 0x0010, 0x0003, 0x0200}));
  // By account the order is 00AF, 0010, 0003, 0200; skipping one and taking two leaves 0010 and
  // 0003.
  EXPECT_EQ(Units(Window({.offset = 1, .limit = 2, .sort = 1})), (std::vector<int>{0x0010, 0x0003}));

  // The filter respects letter case, as the viewer's does.
  const QJsonObject upper = Window({.filter = QStringLiteral("AB")});
  // "AB" appears in no account: "ab01" differs in case, and the capital accounts lack that pair.
  EXPECT_EQ(Units(upper), (std::vector<int>{}));
  const QJsonObject lower = Window({.filter = QStringLiteral("ab01")});
  EXPECT_EQ(Units(lower), (std::vector<int>{0x0200}));
  // filtered counts the rows the filter keeps, total the whole table, and version echoes the table
  // the window was cut from.
  EXPECT_EQ(lower.value(QStringLiteral("filtered")).toInt(), 1);
  EXPECT_EQ(lower.value(QStringLiteral("total")).toInt(), 4);
  EXPECT_EQ(lower.value(QStringLiteral("version")).toInteger(), devices_.Version());
}

// A column's keys are kept for its other direction and its filters, and a new table brings new ones.
TEST_F(WebDevicesTest, ASortedColumnAnswersBothDirectionsEachFilterAndANewTable) {
  // Two units share BB01, so the order of ties shows.
  ASSERT_TRUE(devices_.Apply(DeviceList({{.unit = 0x0003, .account = "CC01"},
                                         {.unit = 0x00AF, .account = "BB01"},
                                         {.unit = 0x0010, .account = "BB01"},
                                         {.unit = 0x0200, .account = "AA01"}})));
  // Builds an account-sorted query in either direction with a filter.
  const auto byAccount = [](bool descending, const char* filter) {
    TDeviceQuery q;
    q.sort = 1;
    q.descending = descending;
    q.filter = QLatin1String(filter);
    return q;
  };
  struct Case {
    TDeviceQuery query;
    std::vector<int> units;
  };
  // Ascending gives AA01, BB01, BB01, CC01 with the ties in unit order; descending puts CC01 first
  // and AA01 last but keeps 0010 before 00AF, so ties are not reversed. "01" matches every
  // account.
  const Case cases[] = {
      {byAccount(false, ""), {0x0200, 0x0010, 0x00AF, 0x0003}},
      {byAccount(true, ""), {0x0003, 0x0010, 0x00AF, 0x0200}},  // equal accounts stay in unit order
      {byAccount(true, "BB01"), {0x0010, 0x00AF}},
      {byAccount(false, "01"), {0x0200, 0x0010, 0x00AF, 0x0003}},
  };
  for (const Case& c : cases) EXPECT_EQ(Units(Window(c.query)), c.units) << c.query.filter.toStdString();

  // Unit 0x0003 now has AA00, so descending puts AA01 (0x0200) first; stale keys from the old
  // table would misorder this.
  ASSERT_TRUE(devices_.Apply(DeviceList({{.unit = 0x0003, .account = "AA00"}, {.unit = 0x0200, .account = "AA01"}})));
  EXPECT_EQ(Units(Window(byAccount(true, ""))), (std::vector<int>{0x0200, 0x0003}));
}

TEST_F(WebDevicesTest, ARowCarriesTheCellsTheViewerShowsAndCopies) {
  // The filter AA01 keeps only unit 0x00AF, and limit 1 takes that row.
  const QJsonObject window = Window({.limit = 1, .filter = QStringLiteral("AA01")});
  const QJsonArray columns = window.value(QStringLiteral("columns")).toArray();
  ASSERT_EQ(columns.size(), 17);
  EXPECT_EQ(columns[2].toString(), QStringLiteral("IP:Port / Phone"));
  EXPECT_EQ(columns[16].toString(), QStringLiteral("Config Status"));

  const QJsonObject row = window.value(QStringLiteral("rows")).toArray().at(0).toObject();
  EXPECT_EQ(row.value(QStringLiteral("id")).toString(), QStringLiteral("00AF"));
  EXPECT_EQ(row.value(QStringLiteral("channel")).toInt(), 2);
  EXPECT_EQ(row.value(QStringLiteral("port")).toInt(), 5000);
  // The set-up gave this unit a GSM level of 0, which shows as an empty cell.
  EXPECT_EQ(row.value(QStringLiteral("gsm")).toString(), QString());  // level unknown
  // The unit's lock status was left unset in the set-up and arrives as 1, whose cell reads
  // "Unlocked".
  EXPECT_EQ(row.value(QStringLiteral("lockStatus")).toInt(), 1);
  EXPECT_EQ(row.value(QStringLiteral("activeSim")).toInt(), 2);  // its CCID2 cell is drawn bold
  const QJsonArray cells = row.value(QStringLiteral("cells")).toArray();
  const QJsonArray copy = row.value(QStringLiteral("copy")).toArray();
  ASSERT_EQ(cells.size(), 17);
  ASSERT_EQ(copy.size(), 17);
  EXPECT_EQ(cells[0].toString(), QStringLiteral("00AF"));
  EXPECT_EQ(cells[2].toString(), QStringLiteral("10.0.0.7"));  // the port has a cell part of its own
  // The copy form of a cell joins the channel name, address and port; the shown cell holds the
  // address alone.
  EXPECT_EQ(copy[2].toString(), QStringLiteral("UDP 10.0.0.7:5000"));
  EXPECT_EQ(cells[7].toString(), QStringLiteral("1.5.12"));
  EXPECT_EQ(cells[16].toString(), QStringLiteral("Unlocked"));
}

TEST_F(WebDevicesTest, TheCsvFollowsTheWindowsOrderAndFormat) {
  const QByteArray csv = devices_.Csv({.sort = 1, .descending = true}, kNow);
  const QList<QByteArray> lines = csv.split('\n');
  ASSERT_EQ(lines.size(), 6);  // header, four units, and the empty rest after the last CR LF
  EXPECT_TRUE(lines[0].startsWith("unit_nr;Account;"));
  EXPECT_TRUE(lines[1].startsWith("'0200;'ab01;"));
  EXPECT_TRUE(lines[4].startsWith("'00AF;'AA01;UDP 10.0.0.7:5000;"));
  EXPECT_TRUE(lines[4].endsWith('\r'));
  EXPECT_TRUE(lines[5].isEmpty());
}

TEST(WebDevicesQueryTest, BadQueriesAreRefused) {
  struct Case {
    const char* query;
    bool ok;
  };
  // Limits from 0 to 1000 pass, sort columns 0 to 16, desc only 0 or 1, and offset must be a
  // number; a refusal always fills the error, and a success leaves it empty.
  const Case cases[] = {
      {"", true},
      {"offset=10&limit=1000&sort=16&desc=1&filter=AB%2001", true},
      {"limit=1001", false},
      {"limit=-1", false},
      {"offset=x", false},
      {"sort=17", false},
      {"desc=2", false},
  };
  for (const Case& c : cases) {
    QString error;
    const auto q = TWebDevices::ParseQuery(QUrlQuery(QString::fromLatin1(c.query)), error);
    EXPECT_EQ(q.has_value(), c.ok) << c.query;
    EXPECT_EQ(error.isEmpty(), c.ok) << c.query;
  }
  QString error;
  // The filter is percent-decoded ("%20" becomes a space), and an absent limit defaults to 100.
  const auto q = TWebDevices::ParseQuery(QUrlQuery(QStringLiteral("filter=AB%2001&desc=1&sort=3")), error);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->filter, QStringLiteral("AB 01"));
  EXPECT_TRUE(q->descending);
  EXPECT_EQ(q->sort, 3);
  EXPECT_EQ(q->limit, 100);
}

}  // namespace
}  // namespace portiva
