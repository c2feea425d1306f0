// The set-up every address and plain amount line edit of the wallet gets, so that all of them take the same input
// and look alike. GUI thread only.
#ifndef CORVANE_QT_WIDGETS_FIELDSETUP_H
#define CORVANE_QT_WIDGETS_FIELDSETUP_H

class QLineEdit;
class QValidatedLineEdit;
class QWidget;

namespace GUIUtil {

// Makes the field parent's focus proxy and gives it the fixed-pitch font, a placeholder with an example address of
// the selected network, the entry validator for that network's prefix and the address check validator; both
// validators are children of parent.
void setupAddressWidget(QValidatedLineEdit* widget, QWidget* parent);

// Whole CORV with at most 8 decimals and no sign, right-aligned; the validator is a child of parent.
void setupAmountWidget(QLineEdit* widget, QWidget* parent);

} // namespace GUIUtil

#endif // CORVANE_QT_WIDGETS_FIELDSETUP_H
