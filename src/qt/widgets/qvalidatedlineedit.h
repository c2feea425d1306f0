// QValidatedLineEdit: a line edit that shows invalid input with a red background. It stays quiet while the user
// types and judges the text when the field loses focus, by its own validator and, when one is set, by a check
// validator that decides whether the whole text is acceptable (an address, a proxy address). GUI thread only.
#ifndef CORVANE_QT_WIDGETS_QVALIDATEDLINEEDIT_H
#define CORVANE_QT_WIDGETS_QVALIDATEDLINEEDIT_H

#include <QLineEdit>

class QValidator;

class QValidatedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit QValidatedLineEdit(QWidget* parent = nullptr);

    // Hides QLineEdit::clear so that an emptied field never stays red.
    void clear();
    // The validator is borrowed and must outlive the field (or be reset to null first).
    void setCheckValidator(const QValidator* v);
    // Accepted by the check validator, else the validity last shown.
    bool isValid();

protected:
    void focusInEvent(QFocusEvent* evt) override;
    void focusOutEvent(QFocusEvent* evt) override;

public Q_SLOTS:
    void setValid(bool valid);
    // Hides QWidget::setEnabled: a field that is turned on is judged at once, one that is turned off is never red.
    void setEnabled(bool enabled);

Q_SIGNALS:
    void validationDidChange(QValidatedLineEdit* validatedLineEdit);

private Q_SLOTS:
    void markValid();
    void checkValidity();

private:
    bool valid = true;
    const QValidator* checkValidator = nullptr;
};

#endif // CORVANE_QT_WIDGETS_QVALIDATEDLINEEDIT_H
