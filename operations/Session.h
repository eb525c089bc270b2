#pragma once
// What the window holds between events: the two working tables on their
// shared database, the header kept from the last Import, the status text and
// whether the channel grid is shown. The operations read and change it; the
// window shows it.

#include "chlist/ChannelList.h"
#include "operations/History.h"
#include "store/Database.h"
#include "store/Table.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>

namespace ops {

struct SaveSurvey;

// Status texts of the window's status bar.
inline const QString kStatusOpenFile = QStringLiteral("Откройте файл каналов (chlist.chl)");
inline const QString kStatusChooseSatellite = QStringLiteral("Выберите спутник");
inline const QString kStatusNumber = QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)");
inline const QString kStatusSave = QStringLiteral("Теперь нужно сохраните фыйл каналов (chlist.chl)");

class Session {
public:
    Session();

    store::Database db;
    store::Table table1;                  // satellites, "SatName_i"
    store::Table table2;                  // channels, "ChName_i"
    std::optional<QByteArray> keptHeader; // set by the first successful Import of the run
    QString status = kStatusOpenFile;
    bool channelGridVisible = false;
    // The satellite whose channels the view shows, as messages name it
    // ("«Astra 19.2E» (300)"); set by Satellite selection.
    QString viewSatellite;
    // Its "Позиция" as the filter names it ("300"); empty before the first
    // Satellite selection.
    QString viewSatNo;
    // What the last Import did besides its job that the user must learn of:
    // working table files it found damaged (or not this program's) and set
    // aside under a new name before making them afresh, and what makes the
    // file it read look like no channel list. Empty when there is
    // nothing to tell. Set even when that Import then fails; the window
    // shows it after the Import, whatever its outcome, and clears it.
    QString notice;
    // The channel numbers were changed (numbered, typed, a channel row
    // deleted) since the last Import or save: closing the window then asks
    // whether to save them, since the kept header, without which they
    // cannot be saved, ends with the process.
    bool unsavedNumbers = false;
    bool hasUnsavedNumbers() const { return unsavedNumbers && keptHeader.has_value(); }
    // The channel rows (by ID) whose number the user cleared by hand since
    // the last Import. Such a row was given "no number" on purpose: a save
    // never puts back the number its record had in the file.
    std::unordered_set<std::int64_t> clearedNumbers;
    // Whether this session gave the channel row `id` a number, "no number"
    // typed by hand included; `hasNumber` tells whether its ChNo is set.
    bool numberGiven(std::int64_t id, bool hasNumber) const { return hasNumber || clearedNumbers.count(id) > 0; }
    // The channel records as the checks before a save last read them,
    // kept while no channel row changes (see SaveSurvey.h).
    std::shared_ptr<const SaveSurvey> saveSurvey;
    // The changes to the channel rows since the last Import, to undo.
    History history;
    // The code page names are decoded from at Import (single-byte).
    QString codePage = chlist::kDefaultCodePage;
    // The code page is the system's own, not one the user chose, and a
    // Latin one: Import reads a list whose names look Cyrillic
    // (chlist::looksCyrillic) as windows-1251 instead, and says so in
    // cyrillicGuessed.
    bool guessCyrillic = false;
    bool cyrillicGuessed = false;
};

} // namespace ops
