#include "qt/widgets/qvalidatedlineedit.h"

#include <QValidator>

namespace {

const char* const STYLE_INVALID = "background:#FF8080";

} // namespace

QValidatedLineEdit::QValidatedLineEdit(QWidget* parent) : QLineEdit(parent)
{
    // Any edit takes the red away at once; the new text is judged only when the user leaves the field.
    connect(this, &QLineEdit::textChanged, this, &QValidatedLineEdit::markValid);
}

void QValidatedLineEdit::setValid(bool _valid)
{
    // Setting a style sheet re-polishes the widget, so it is set only on a change.
    if (_valid == valid) return;
    setStyleSheet(_valid ? QString() : QString(STYLE_INVALID));
    valid = _valid;
}

void QValidatedLineEdit::focusInEvent(QFocusEvent* evt)
{
    setValid(true);
    QLineEdit::focusInEvent(evt);
}

void QValidatedLineEdit::focusOutEvent(QFocusEvent* evt)
{
    checkValidity();
    QLineEdit::focusOutEvent(evt);
}

void QValidatedLineEdit::markValid() { setValid(true); }

void QValidatedLineEdit::clear()
{
    setValid(true);
    QLineEdit::clear();
}

void QValidatedLineEdit::setEnabled(bool enabled)
{
    if (enabled) {
        checkValidity();
    } else {
        // A field the user cannot edit should not ask to be corrected.
        setValid(true);
    }
    QLineEdit::setEnabled(enabled);
}

void QValidatedLineEdit::checkValidity()
{
    if (text().isEmpty()) {
        setValid(true);
    } else if (hasAcceptableInput()) {
        setValid(true);
        if (checkValidator) {
            QString address = text();
            int pos = 0;
            setValid(checkValidator->validate(address, pos) == QValidator::Acceptable);
        }
    } else {
        setValid(false);
    }
    Q_EMIT validationDidChange(this);
}

void QValidatedLineEdit::setCheckValidator(const QValidator* v) { checkValidator = v; }

bool QValidatedLineEdit::isValid()
{
    if (checkValidator) {
        QString address = text();
        int pos = 0;
        if (checkValidator->validate(address, pos) == QValidator::Acceptable) return true;
    }
    return valid;
}
