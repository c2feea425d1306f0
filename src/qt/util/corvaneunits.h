// CorvaneUnits: the display units of amounts and the one place where an amount becomes text. Every function is
// static and keeps no state, so any thread may call it. (The list model of the units, for the unit selectors, and
// the parsing of typed amounts join it with the wallet pages.)
#ifndef CORVANE_QT_UTIL_CORVANEUNITS_H
#define CORVANE_QT_UTIL_CORVANEUNITS_H

#include "primitives/amount.h"

#include <QString>

class CorvaneUnits
{
public:
    // Any int may arrive where a unit is expected; valid tells the three known ones.
    enum Unit { CORV = 0, mCORV = 1, uCORV = 2 };
    // Digit grouping of the integer part, always with thin spaces: standard groups from five digits on.
    enum SeparatorStyle { NoSeparators = 0, StandardSeparators = 1, AlwaysSeparators = 2 };

    static bool valid(int unit);
    // "CORV", "mCORV", "μCORV"; "???" for an unknown unit.
    static QString name(int unit);
    static qint64 factor(int unit);
    static int decimals(int unit);
    // The amount with every decimal of the unit and "-" before a negative amount ("+" before a positive one when
    // fPlus); empty for an unknown unit.
    static QString format(int unit, const CAmount& amount, bool fPlus = false,
                          SeparatorStyle separators = StandardSeparators);
    // format, a blank and the unit's name.
    static QString formatWithUnit(int unit, const CAmount& amount, bool fPlus = false,
                                  SeparatorStyle separators = StandardSeparators);
};

#endif // CORVANE_QT_UTIL_CORVANEUNITS_H
