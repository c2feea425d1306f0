/*
 * Prepares line edits for addresses and plain amounts by attaching validators, which then do the
 * checking while the user edits.
 */
#include "qt/widgets/fieldsetup.h"

#include "consensus/chainparams.h"
#include "key/config.h"
#include "qt/models/paymenturi.h"
#include "qt/util/guiutil.h"
#include "qt/widgets/corvaneaddresscheckvalidator.h"
#include "qt/widgets/corvaneaddressentryvalidator.h"
#include "qt/widgets/qvalidatedlineedit.h"

#include <QDoubleValidator>
#include <QLineEdit>
#include <QObject>

namespace GUIUtil {

void setupAddressWidget(QValidatedLineEdit* widget, QWidget* parent)
{
    parent->setFocusProxy(widget);
    widget->setFont(fixedPitchFont());
    const QString strExample = QString::fromStdString(DummyAddress(Params(), GetConfig()));
    widget->setPlaceholderText(QObject::tr("Enter a Corvane address (e.g. %1)").arg(strExample));
    // The prefix is copied into the validator, so the network must be selected before this call.
    // This validator filters characters as they are entered; the check validator below judges the
    // finished address.
    widget->setValidator(new CorvaneAddressEntryValidator(Params().CashAddrPrefix(), parent));
    widget->setCheckValidator(new CorvaneAddressCheckValidator(parent));
}

void setupAmountWidget(QLineEdit* widget, QWidget* parent)
{
    QDoubleValidator* amountValidator = new QDoubleValidator(parent);
    // With 8 decimals 0.00000001 can be typed, while a ninth decimal is refused.
    amountValidator->setDecimals(8);
    amountValidator->setBottom(0.0);
    widget->setValidator(amountValidator);
    widget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace GUIUtil
