#pragma once

#include <QString>

// The working tables' field and index names, spelled once. The SQL texts in
// Schema.cpp spell them too, because they are the tables' definition.
namespace store {

namespace field {
inline const QString ID = QStringLiteral("ID");
inline const QString Stat = QStringLiteral("Stat");
inline const QString SatName = QStringLiteral("SatName");
inline const QString SatNo = QStringLiteral("SatNo");
inline const QString ChNo = QStringLiteral("ChNo");
inline const QString ChName = QStringLiteral("ChName");
inline const QString Data = QStringLiteral("Data");
inline const QString SatKey = QStringLiteral("SatKey");
inline const QString ChKey = QStringLiteral("ChKey");
} // namespace field

namespace index {
inline const QString SatName = QStringLiteral("SatName_i"); // satellites by name
inline const QString ChName = QStringLiteral("ChName_i");   // channels by name
inline const QString ID = QStringLiteral("ID_i");           // channels in file order
inline const QString ChNo = QStringLiteral("ChNo_i");       // channels by number, then name
} // namespace index

} // namespace store
