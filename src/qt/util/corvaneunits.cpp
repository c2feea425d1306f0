/*
 * Converts between whole mirells and decimal text with integer arithmetic alone, so no amount is
 * rounded on the way. A small table gives each unit its factor and decimals; format divides by the
 * factor, while parse joins the digits around the point and reads them as one integer. The other
 * formatting functions build on format, and the list model serves the same names and descriptions
 * row by row.
 */
#include "qt/util/corvaneunits.h"

#include <QChar>
#include <QStringList>

#include <limits>

namespace {

// nFactor must be 10 to the power of nDecimals: format divides by the one and pads by the other,
// and parse relies on the decimals alone. The entries below must follow the order of the Unit
// enum, and their number must match the bound in valid.
struct UnitDef {
    const char* pszName;        // UTF-8
    const char* pszDescription; // UTF-8, thin spaces inside the numbers
    qint64 nFactor;             // mirells per unit
    int nDecimals;
};

// Indexed by the unit's value.
const UnitDef UNITS[] = {
    {"CORV", "Corvanes", 100000000, 8},
    {"mCORV",
     "Milli-Corvanes (1 / 1\xe2\x80\x89"
     "000)",
     100000, 5},
    {"\xce\xbc"
     "CORV",
     "Micro-Corvanes (1 / 1\xe2\x80\x89"
     "000\xe2\x80\x89"
     "000)",
     100, 2}, // μ is U+03BC
};

// Shared by format, which inserts it, formatHtmlWithUnit, which replaces it, and parse, which
// drops it; all three must agree on the character.
const QChar THIN_SPACE(0x2009);

} // namespace

CorvaneUnits::CorvaneUnits(QObject* parent) : QAbstractListModel(parent), unitlist(availableUnits()) {}

QList<CorvaneUnits::Unit> CorvaneUnits::availableUnits() { return {CORV, mCORV, uCORV}; }

// The cast turns a negative int into a huge unsigned one, so a single comparison refuses both
// ends.
bool CorvaneUnits::valid(int unit) { return static_cast<unsigned int>(unit) < 3; }

QString CorvaneUnits::name(int unit) { return valid(unit) ? QString::fromUtf8(UNITS[unit].pszName) : "???"; }

QString CorvaneUnits::description(int unit)
{
    return valid(unit) ? QString::fromUtf8(UNITS[unit].pszDescription) : "???";
}

// The fallback is not zero, so dividing by the factor of an unknown unit cannot trap.
qint64 CorvaneUnits::factor(int unit) { return valid(unit) ? UNITS[unit].nFactor : 100000000; }

int CorvaneUnits::decimals(int unit) { return valid(unit) ? UNITS[unit].nDecimals : 0; }

QString CorvaneUnits::format(int unit, const CAmount& amount, bool fPlus, SeparatorStyle separators)
{
    if (!valid(unit)) return QString();
    // Unsigned, so that the most negative amount has an absolute value too.
    const quint64 nAbs = amount < 0 ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    const quint64 nFactor = factor(unit);
    QString strInteger = QString::number(nAbs / nFactor);
    // The remainder loses its leading zeros as a number, so they are put back: 5 mirells in uCORV
    // give 0 and "05", hence "0.05".
    const QString strFraction = QString::number(nAbs % nFactor).rightJustified(decimals(unit), '0');

    const int nDigits = strInteger.size();
    if ((separators == AlwaysSeparators && nDigits > 3) || (separators == StandardSeparators && nDigits > 4)) {
        // Positions count from the right end of the original digits, so a gap already inserted
        // does not shift the next one: "1234567" gets gaps at index 4, then 1, and reads as 1 234
        // 567. The sign is added afterwards so that it is not counted as a digit.
        for (int nPos = 3; nPos < nDigits; nPos += 3)
            strInteger.insert(nDigits - nPos, THIN_SPACE);
    }

    if (amount < 0) {
        strInteger.insert(0, '-');
    } else if (fPlus && amount > 0) {
        strInteger.insert(0, '+');
    }
    return strInteger + "." + strFraction;
}

QString CorvaneUnits::formatWithUnit(int unit, const CAmount& amount, bool fPlus, SeparatorStyle separators)
{
    return format(unit, amount, fPlus, separators) + " " + name(unit);
}

QString CorvaneUnits::formatHtmlWithUnit(int unit, const CAmount& amount, bool fPlus, SeparatorStyle separators)
{
    QString str(formatWithUnit(unit, amount, fPlus, separators));
    // A rich-text label drops a thin space it cannot render; a small ordinary one keeps the gap.
    str.replace(THIN_SPACE, QStringLiteral("<span style='white-space: nowrap; font-size: 6pt'> </span>"));
    return QStringLiteral("<span style='white-space: nowrap;'>%1</span>").arg(str);
}

bool CorvaneUnits::parse(int unit, const QString& value, CAmount* val_out)
{
    if (!valid(unit) || value.isEmpty()) return false;
    const int nDecimals = decimals(unit);

    // Pasted amounts often carry the grouping of format.
    QString strClean = value;
    strClean.remove(' ');
    strClean.remove(THIN_SPACE);

    // Empty parts are kept, so parts[0] exists even for ".5", whose whole part is empty.
    const QStringList parts = strClean.split('.', Qt::KeepEmptyParts);
    if (parts.size() > 2) return false;
    const QString strWhole = parts[0];
    const QString strDecimals = parts.size() > 1 ? parts[1] : QString();
    // Surplus decimals are refused, not rounded, even when they are zeros.
    if (strDecimals.size() > nDecimals) return false;

    // Filling up the decimals scales the value to mirells without a multiplication: "1.5" in mCORV
    // becomes "1" + "50000", that is 150000.
    const QString strDigits = strWhole + strDecimals.leftJustified(nDecimals, '0');
    // Eighteen digits always fit a CAmount; toLongLong below refuses whatever is no number.
    if (strDigits.size() > 18) return false;
    bool fOk = false;
    const CAmount nValue = strDigits.toLongLong(&fOk);
    if (val_out) *val_out = nValue;
    return fOk;
}

QString CorvaneUnits::getAmountColumnTitle(int unit)
{
    QString strTitle = tr("Amount");
    if (valid(unit)) strTitle += " (" + name(unit) + ")";
    return strTitle;
}

CAmount CorvaneUnits::maxMoney() { return std::numeric_limits<CAmount>::max(); }

int CorvaneUnits::rowCount(const QModelIndex& parent) const
{
    // A list: the rows have no children.
    return parent.isValid() ? 0 : unitlist.size();
}

QVariant CorvaneUnits::data(const QModelIndex& index, int role) const
{
    const int nRow = index.row();
    // An invalid index has row -1 and ends here, before the list is read.
    if (nRow < 0 || nRow >= unitlist.size()) return QVariant();
    const Unit unit = unitlist.at(nRow);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return name(unit);
    case Qt::ToolTipRole:
        return description(unit);
    case UnitRole:
        return static_cast<int>(unit);
    }
    return QVariant();
}
