#include "qt/util/corvaneunits.h"

#include <QChar>

namespace {

struct UnitDef {
    const char* pszName; // UTF-8
    qint64 nFactor;      // mirells per unit
    int nDecimals;
};

// Indexed by the unit's value.
const UnitDef UNITS[] = {
    {"CORV", 100000000, 8},
    {"mCORV", 100000, 5},
    {"\xce\xbc"
     "CORV",
     100, 2}, // μ is U+03BC
};

const QChar THIN_SPACE(0x2009);

} // namespace

bool CorvaneUnits::valid(int unit) { return static_cast<unsigned int>(unit) < 3; }

QString CorvaneUnits::name(int unit) { return valid(unit) ? QString::fromUtf8(UNITS[unit].pszName) : "???"; }

qint64 CorvaneUnits::factor(int unit) { return valid(unit) ? UNITS[unit].nFactor : 100000000; }

int CorvaneUnits::decimals(int unit) { return valid(unit) ? UNITS[unit].nDecimals : 0; }

QString CorvaneUnits::format(int unit, const CAmount& amount, bool fPlus, SeparatorStyle separators)
{
    if (!valid(unit)) return QString();
    // Unsigned, so that the most negative amount has an absolute value too.
    const quint64 nAbs = amount < 0 ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    const quint64 nFactor = factor(unit);
    QString strInteger = QString::number(nAbs / nFactor);
    const QString strFraction = QString::number(nAbs % nFactor).rightJustified(decimals(unit), '0');

    const int nDigits = strInteger.size();
    if ((separators == AlwaysSeparators && nDigits > 3) || (separators == StandardSeparators && nDigits > 4)) {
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
