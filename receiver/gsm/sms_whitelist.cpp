/*
 * Keeps the approved SMS senders in a heap array of kSlots entries indexed by slot, with slot 0
 * skipped by the lookups. Every edit sets changed_, so the periodic SaveIfChanged rewrites the
 * file. The intake asks IsSmsSenderBlocked and CheckSmsWhitelist; the latter enters an unknown
 * sender as Not authorized until the operator's ValidatePhone. Loading parses each line with the
 * whitelist format functions: at start-up a line's number becomes its slot, and on import phones
 * are merged by exact match. Signals tell the grid which rows appear, vanish or need redrawing.
 */
#include "receiver/gsm/sms_whitelist.h"

#include <QFileInfo>
#include <stdexcept>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"

namespace portiva {

namespace {

// Sound played after a finished file action: an import, or a successful write.
constexpr int kSoundFileDone = 0;

QString Cut(const QString& text, int max) { return text.left(max); }

}  // namespace

TSmsWhitelist::TSmsWhitelist(const QString& dataDir, TReceiverLog& log, TEventSounds& sounds, const TClock& clock,
                             TSettings& settings, QObject* parent)
    : QObject(parent),
      dataDir_(dataDir),
      log_(log),
      sounds_(sounds),
      clock_(clock),
      settings_(settings),
      slots_(std::make_unique<TPhoneInfoStruct[]>(kSlots)) {}

TSmsWhitelist::~TSmsWhitelist() = default;

QString TSmsWhitelist::FileName() const { return dataDir_ + QStringLiteral("Resources/wdata.csv"); }

int TSmsWhitelist::FindWhitelistPhone(const QString& phone) const {
  // Linear scan from slot 1 with exact string comparison, so "+123" and "123" are different
  // senders and a phone listed twice answers its lowest slot.
  for (int slot = 1; slot < kSlots; ++slot) {
    if (slots_[slot].inUse == 1 && slots_[slot].phone == phone) return slot;
  }
  return -1;
}

int TSmsWhitelist::FreeWhitelistSlot() const {
  // Lowest free slot first, so freed slots are reused from the bottom; -1 when slots 1 to 65,535
  // are all taken.
  for (int slot = 1; slot < kSlots; ++slot) {
    if (slots_[slot].inUse == 0) return slot;
  }
  return -1;
}

int TSmsWhitelist::UsedCount() const {
  int count = 0;
  for (int slot = 1; slot < kSlots; ++slot) count += slots_[slot].inUse == 1 ? 1 : 0;
  return count;
}

void TSmsWhitelist::ClearWhitelistSlot(int slot) { slots_[slot] = TPhoneInfoStruct(); }

void TSmsWhitelist::RebuildWhitelistSearchText(int slot) {
  slots_[slot].searchText = WhitelistSearchText(slots_[slot]);
}

void TSmsWhitelist::FillSlot(int slot, const QString& phone, const QString& account, const QString& imei,
                             const QDateTime& lastMsgTime, int status) {
  TPhoneInfoStruct& e = slots_[slot];
  // A plain left() cut, unlike the file parser's CutToWidth, which also trims trailing spaces and
  // half surrogate pairs.
  e.inUse = 1;
  e.phone = Cut(phone, kWhitelistPhoneMax);
  e.account = Cut(account, kWhitelistAccountMax);
  e.imei = Cut(imei, kWhitelistImeiMax);
  e.lastMsgTime = lastMsgTime;
  e.status = quint8(status);
  RebuildWhitelistSearchText(slot);
}

void TSmsWhitelist::LogLimit(const QString& phone) {
  log_.LogDisplay(QStringLiteral("Can not add Phone number [%1] to SMS Whitelist [Max limit].").arg(phone));
}

bool TSmsWhitelist::IsSmsSenderBlocked(const QString& phone) {
  const int slot = FindWhitelistPhone(phone);
  // An unlisted phone is not blocked here; it is entered and refused later by CheckSmsWhitelist.
  return slot >= 0 && slots_[slot].status == kPhoneNotAuthorized;
}

bool TSmsWhitelist::CheckSmsWhitelist(const QString& phone, const QString& account, const QString& imei) {
  // With the whitelist off, senders are neither checked nor recorded.
  if (!settings_.UsePhoneWhitelist) return true;
  const QString mustValidate = QStringLiteral("Phone number [%1] requires validation for SMS Whitelist.").arg(phone);
  const int slot = FindWhitelistPhone(phone);
  if (slot < 0) {
    const int free = FreeWhitelistSlot();
    // With the table full, the sender is refused without being recorded, and stays refused until a
    // slot frees up.
    if (free < 0) {
      LogLimit(phone);
      return false;
    }
    log_.LogDisplay(mustValidate);
    // The entry gets the current time and Not authorized, so the SMS that first shows a phone is
    // always refused.
    FillSlot(free, phone, account, imei, clock_.now(), kPhoneNotAuthorized);
    changed_ = true;
    emit entryAdded(free);
    emit repaintNeeded();
    return false;
  }
  TPhoneInfoStruct& e = slots_[slot];
  // Every status but Not authorized is allowed; an allowed sender is set back to Active, which
  // clears a Pending or No communication mark.
  const bool allowed = e.status != kPhoneNotAuthorized;
  if (!allowed) log_.LogDisplay(mustValidate);
  e.lastMsgTime = clock_.now();
  if (allowed) e.status = kPhoneActive;
  // Account and IMEI are overwritten even for a refused sender, so the entry shows what the latest
  // SMS carried.
  e.account = Cut(account, kWhitelistAccountMax);
  e.imei = Cut(imei, kWhitelistImeiMax);
  RebuildWhitelistSearchText(slot);
  changed_ = true;
  emit repaintNeeded();
  return allowed;
}

void TSmsWhitelist::SetWhitelistCommState(const QString& phone, bool lost) {
  if (!settings_.UsePhoneWhitelist) return;
  const int slot = FindWhitelistPhone(phone);
  // Not authorized entries keep their status, so a supervision restore cannot make a phone
  // allowed.
  if (slot < 0 || slots_[slot].status == kPhoneNotAuthorized) return;
  slots_[slot].status = lost ? kPhoneNoCommunication : kPhoneActive;
  RebuildWhitelistSearchText(slot);
  changed_ = true;
  emit repaintNeeded();
}

bool TSmsWhitelist::RequiresValidation(int slot) const {
  return slot > 0 && slot < kSlots && slots_[slot].inUse == 1 && slots_[slot].status == kPhoneNotAuthorized;
}

bool TSmsWhitelist::ValidatePhone(int slot) {
  // Also checks the slot range, so the window may pass any row index.
  if (!RequiresValidation(slot)) return false;
  log_.LogDisplay(QStringLiteral("[ADMIN] Phone [%1] has been validated for SMS Whitelist.").arg(slots_[slot].phone));
  slots_[slot].status = kPhoneActive;
  RebuildWhitelistSearchText(slot);
  changed_ = true;
  emit repaintNeeded();
  return true;
}

void TSmsWhitelist::RemovePhone(int slot) {
  // Slot 0, out-of-range indexes and empty slots are ignored without a log line.
  if (slot <= 0 || slot >= kSlots || slots_[slot].inUse != 1) return;
  log_.LogDisplay(QStringLiteral("[ADMIN] Phone [%1] has been removed from SMS Whitelist.").arg(slots_[slot].phone));
  ClearWhitelistSlot(slot);
  changed_ = true;
  emit entryRemoved(slot);
}

void TSmsWhitelist::ClearWhitelist() {
  log_.LogDisplay(QStringLiteral("[ADMIN] Clearing SMS Whitelist..."));
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slots_[slot].inUse == 1) ClearWhitelistSlot(slot);
  }
  changed_ = true;
  // One whitelistCleared replaces an entryRemoved per slot.
  emit whitelistCleared();
  log_.LogDisplay(QStringLiteral("[ADMIN] SMS Whitelist cleared successfully."));
}

void TSmsWhitelist::LoadOnStartUp() {
  try {
    // A missing file is not an error; LoadLines checks existence again for imports.
    if (QFileInfo::exists(FileName())) LoadWhitelist(FileName(), true);
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("Load_Whitelist"), e);
  }
}

void TSmsWhitelist::ImportWhitelist(const QString& fileName) {
  LoadWhitelist(fileName, false);
  // Played even when the file was missing or unreadable, since LoadWhitelist reports its own
  // faults.
  sounds_.PlayEventSound(kSoundFileDone);
}

void TSmsWhitelist::LoadWhitelist(const QString& fileName, bool startUp) {
  try {
    LoadLines(fileName, startUp);
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("Load_UserDatabase"), e);
  }
}

void TSmsWhitelist::LoadLines(const QString& fileName, bool startUp) {
  if (!QFileInfo::exists(fileName)) return;
  // SplitFileLines evens out the line endings; the first line must be exactly one of the two known
  // headers.
  const QStringList lines = SplitFileLines(QString::fromUtf8(ReadFileToString(fileName)));
  const WhitelistFileFormat format =
      lines.isEmpty() ? WhitelistFileFormat::Unknown : WhitelistFormatOfHeader(lines.first());
  if (format == WhitelistFileFormat::Unknown) {
    log_.LogDisplay(QStringLiteral("Can not load SMS Whitelist from file - unknown format!"));
    return;
  }
  if (!startUp) log_.LogDisplay(QStringLiteral("Loading SMS Whitelist..."));

  int added = 0;
  int taken = 0;
  // Starts at 1 to skip the header; at start-up line n goes to slot n, so a corrupted line leaves
  // its slot empty.
  for (int n = 1; n < lines.size(); ++n) {
    const TWhitelistImportRow row = ParseWhitelistImportLine(lines[n], format);
    // A bad time is only reported; the row is still used, with a null time, when its phone
    // survived.
    if (!row.dateError.isEmpty()) {
      const std::runtime_error error(row.dateError.toStdString());
      log_.ReportError(QStringLiteral("ParseExpPhonesInfo"), error);
    }
    if (row.phone.isEmpty()) {
      log_.LogDisplay(QStringLiteral("Record corrupted. Line: %1 ").arg(n + 1));
      continue;
    }
    if (startUp) {
      // Lines from 65,536 on have no slot and are refused one by one.
      if (n >= kSlots) {
        LogLimit(row.phone);
        continue;
      }
      FillSlot(n, row.phone, row.account, row.imei, row.lastMsgTime, row.status);
      emit entryAdded(n);
      ++taken;
      continue;
    }
    // An import merges: a known phone keeps its time and status, and an unknown one takes a free
    // slot without a time.
    int slot = FindWhitelistPhone(row.phone);
    if (slot < 0) {
      slot = FreeWhitelistSlot();
      if (slot < 0) {
        LogLimit(row.phone);
        continue;
      }
      FillSlot(slot, row.phone, row.account, row.imei, QDateTime(), row.status);
      emit entryAdded(slot);
      ++added;
    } else {
      TPhoneInfoStruct& e = slots_[slot];
      if (e.account != row.account) {
        log_.LogDisplay(
            QStringLiteral("[SMS Whitelist: %1] Changed Account [%2] -> [%3].").arg(e.phone, e.account, row.account));
      }
      if (e.imei != row.imei) {
        log_.LogDisplay(QStringLiteral("[SMS Whitelist: %1] Changed IMEI [%2] -> [%3].").arg(e.phone, e.imei, row.imei));
      }
      e.account = row.account;
      e.imei = row.imei;
      // A SIM list marks every re-imported known phone Pending; a whitelist file leaves the status
      // as it was.
      if (format == WhitelistFileFormat::SimList) e.status = kPhonePending;
      RebuildWhitelistSearchText(slot);
    }
    // New and updated rows both count, so "no new changes" is logged only when no row was usable.
    ++taken;
  }

  if (!startUp) {
    if (added > 0) log_.LogDisplay(QStringLiteral("SMS Whitelist has uploaded %1 new records.").arg(added));
    if (taken == 0) log_.LogDisplay(QStringLiteral("Have not found any new changes to SMS Whitelist."));
    log_.LogDisplay(QStringLiteral("Finished loading SMS Whitelist."));
  }
  if (taken > 0) {
    emit repaintNeeded();
    // Start-up leaves changed_ unset, since the table then matches the file just read.
    if (!startUp) changed_ = true;
  }
}

QVector<int> TSmsWhitelist::FilterSlots(const QString& filterText) const {
  // Search texts hold the account and status lower-cased, so the filter is lower-cased too; phone,
  // IMEI and time are matched as they are.
  const QString filter = filterText.trimmed().toLower();
  QVector<int> result;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slots_[slot].inUse == 1 && (filter.isEmpty() || slots_[slot].searchText.contains(filter))) result << slot;
  }
  return result;
}

QByteArray TSmsWhitelist::FileText(const QString& filterText) const {
  // The header, then one CRLF-ended line per matching slot in slot order, stored as UTF-8 as
  // LoadLines reads it.
  QString text = QLatin1String(kWhitelistHeader) + QStringLiteral("\r\n");
  for (const int slot : FilterSlots(filterText)) text += WhitelistFileLine(slots_[slot]) + QStringLiteral("\r\n");
  return text.toUtf8();
}

bool TSmsWhitelist::WriteList(const QString& fileName, const QByteArray& text) {
  QString error;
  // On failure changed_ keeps its value, so the next SaveIfChanged tries again.
  if (!WriteFileAtomically(fileName, text, &error)) {
    log_.ReportError(QStringLiteral("SaveWhitelist"), std::runtime_error(error.toStdString()));
    return false;
  }
  sounds_.PlayEventSound(kSoundFileDone);
  return true;
}

bool TSmsWhitelist::SaveWhitelist() {
  if (!WriteList(FileName(), FileText(QString()))) return false;
  // Cleared only after a successful write.
  changed_ = false;
  return true;
}

void TSmsWhitelist::SaveIfChanged() {
  if (changed_) SaveWhitelist();
}

bool TSmsWhitelist::ExportWhitelist(const QString& fileName, const QString& filterText) {
  // An export leaves changed_ alone, since it is not the whitelist file.
  return WriteList(fileName, FileText(filterText));
}

QString TSmsWhitelist::ExportFileName(const QDateTime& now) {
  return QStringLiteral("exp_AllPhones_") + now.toString(QStringLiteral("yyyy.MM.dd_hhmmss")) +
         QStringLiteral(".csv");
}

}  // namespace portiva
