// CorvaneUnits: the display units of amounts and the one place where an amount becomes text and typed text becomes an
// amount, and, as an object, the list model of the units that the unit selectors show. The static functions keep no
// state, so any thread may call them; a model object belongs to the GUI thread.
#ifndef CORVANE_QT_UTIL_CORVANEUNITS_H
#define CORVANE_QT_UTIL_CORVANEUNITS_H

#include "primitives/amount.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

class CorvaneUnits : public QAbstractListModel
{
    Q_OBJECT

public:
    // Any int may arrive where a unit is expected; valid tells the three known ones.
    enum Unit { CORV = 0, mCORV = 1, uCORV = 2 };
    // Digit grouping of the integer part, always with thin spaces: standard groups from five digits on.
    enum SeparatorStyle { NoSeparators = 0, StandardSeparators = 1, AlwaysSeparators = 2 };

    // The role under which a row of the list model gives its unit as an int.
    enum RoleIndex { UnitRole = Qt::UserRole };

    explicit CorvaneUnits(QObject* parent = nullptr);

    // CORV, mCORV, uCORV: the order of the selectors.
    static QList<Unit> availableUnits();
    static bool valid(int unit);
    // "CORV", "mCORV", "μCORV"; "???" for an unknown unit.
    static QString name(int unit);
    // "Corvanes", "Milli-Corvanes (1 / 1 000)", ...; "???" for an unknown unit.
    static QString description(int unit);
    static qint64 factor(int unit);
    static int decimals(int unit);
    // The amount with every decimal of the unit and "-" before a negative amount ("+" before a positive one when
    // fPlus); empty for an unknown unit.
    static QString format(int unit, const CAmount& amount, bool fPlus = false,
                          SeparatorStyle separators = StandardSeparators);
    // format, a blank and the unit's name.
    static QString formatWithUnit(int unit, const CAmount& amount, bool fPlus = false,
                                  SeparatorStyle separators = StandardSeparators);
    // formatWithUnit for rich text: the whole stays on one line, and each digit-group gap is a small blank.
    static QString formatHtmlWithUnit(int unit, const CAmount& amount, bool fPlus = false,
                                      SeparatorStyle separators = StandardSeparators);
    // Reads a typed amount: blanks and thin spaces anywhere are dropped, then at most one "." and no more decimals
    // than the unit has, 18 digits at most once the decimals are filled in. False for an unknown unit or an empty
    // text, with *val_out untouched; when only the final number conversion fails, *val_out becomes 0.
    static bool parse(int unit, const QString& value, CAmount* val_out);
    // "Amount (CORV)", or just "Amount" for an unknown unit.
    static QString getAmountColumnTitle(int unit);
    // The upper bound of the amount entry fields: the largest CAmount, far above the coins that can exist.
    static CAmount maxMoney();

    // One row per available unit under the root.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The name under the display and edit roles, the description as tool tip, the unit under UnitRole.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Unit> unitlist;
};

#endif // CORVANE_QT_UTIL_CORVANEUNITS_H
