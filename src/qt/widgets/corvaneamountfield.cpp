#include "qt/widgets/corvaneamountfield.h"

#include "qt/util/corvaneunits.h"
#include "qt/widgets/qvaluecombobox.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

// The spin box of the amount field: its text, read in the current unit, is the amount. Keystrokes that would make
// text no amount are refused; a typed comma is the decimal point.
class AmountSpinBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit AmountSpinBox(QWidget* parent) : QAbstractSpinBox(parent)
    {
        setAlignment(Qt::AlignRight);
        connect(lineEdit(), &QLineEdit::textEdited, this, &AmountSpinBox::valueChanged);
    }

    // Valid text never counts as Acceptable, so that the line edit calls fixup whenever editing ends.
    QValidator::State validate(QString& text, int& pos) const override
    {
        (void)pos;
        if (text.isEmpty()) return QValidator::Intermediate;
        bool valid = false;
        parse(text, &valid);
        return valid ? QValidator::Intermediate : QValidator::Invalid;
    }

    // Rewrites a valid text in the unit's full form; no valueChanged, since the amount is the same.
    void fixup(QString& input) const override
    {
        bool valid = false;
        const CAmount val = parse(input, &valid);
        if (!valid) return;
        input = CorvaneUnits::format(currentUnit, val, false, CorvaneUnits::AlwaysSeparators);
        lineEdit()->setText(input);
    }

    CAmount value(bool* valid_out = nullptr) const { return parse(text(), valid_out); }

    void setValue(const CAmount& value)
    {
        lineEdit()->setText(CorvaneUnits::format(currentUnit, value, false, CorvaneUnits::AlwaysSeparators));
        Q_EMIT valueChanged();
    }

    void stepBy(int steps) override
    {
        // Text that is no amount steps from 0. The sum saturates rather than overflow, for a large single step.
        const CAmount val = value();
        CAmount next;
        if (__builtin_mul_overflow(CAmount(steps), singleStep, &next) || __builtin_add_overflow(val, next, &next)) {
            next = steps > 0 ? CorvaneUnits::maxMoney() : 0;
        }
        next = qMax(next, CAmount(0));
        next = qMin(next, CorvaneUnits::maxMoney());
        setValue(next);
    }

    // The amount in mirells is kept across the change; text that is no amount is dropped.
    void setDisplayUnit(int unit)
    {
        bool valid = false;
        const CAmount val = value(&valid);
        currentUnit = unit;
        if (valid) {
            setValue(val);
        } else {
            clear();
        }
    }

    void setSingleStep(const CAmount& step) { singleStep = step; }

    // As wide as the largest amount in whole coins, whatever the unit, so the field keeps its size on a switch.
    QSize minimumSizeHint() const override
    {
        if (cachedMinimumSizeHint.isEmpty()) {
            ensurePolished();
            const QFontMetrics fm(fontMetrics());
            const int h = lineEdit()->minimumSizeHint().height();
            const int w = fm.horizontalAdvance(CorvaneUnits::format(CorvaneUnits::CORV, CorvaneUnits::maxMoney(), false,
                                                                    CorvaneUnits::AlwaysSeparators)) +
                          2; // the blinking cursor

            QStyleOptionSpinBox opt;
            initStyleOption(&opt);
            QSize hint(w, h);
            QSize extra(35, 6);
            for (int i = 0; i < 2; ++i) {
                opt.rect.setSize(hint + extra);
                extra +=
                    hint - style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this).size();
            }
            hint += extra;
            hint.setHeight(h);

            opt.rect = rect();
            cachedMinimumSizeHint =
                style()->sizeFromContents(QStyle::CT_SpinBox, &opt, hint, this).expandedTo(QApplication::globalStrut());
        }
        return cachedMinimumSizeHint;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            QKeyEvent* keyEvent = static_cast<QKeyEvent*>(event);
            if (keyEvent->key() == Qt::Key_Comma) {
                // Amounts are always written with a point: a comma typed by habit means the same.
                QKeyEvent periodKeyEvent(event->type(), Qt::Key_Period, keyEvent->modifiers(), ".",
                                         keyEvent->isAutoRepeat(), keyEvent->count());
                return QAbstractSpinBox::event(&periodKeyEvent);
            }
        }
        return QAbstractSpinBox::event(event);
    }

    StepEnabled stepEnabled() const override
    {
        if (isReadOnly()) return StepNone;
        if (text().isEmpty()) return StepUpEnabled;
        StepEnabled rv = StepNone;
        bool valid = false;
        const CAmount val = value(&valid);
        if (valid) {
            if (val > 0) rv |= StepDownEnabled;
            if (val < CorvaneUnits::maxMoney()) rv |= StepUpEnabled;
        }
        return rv;
    }

Q_SIGNALS:
    void valueChanged();

private:
    // Valid only for an amount from 0 to the maximum; anything else reads as 0.
    CAmount parse(const QString& text, bool* valid_out) const
    {
        CAmount val = 0;
        bool valid = CorvaneUnits::parse(currentUnit, text, &val);
        if (valid && (val < 0 || val > CorvaneUnits::maxMoney())) valid = false;
        if (valid_out) *valid_out = valid;
        return valid ? val : 0;
    }

    int currentUnit = CorvaneUnits::CORV;
    CAmount singleStep = 100000; // 0.001 CORV
    mutable QSize cachedMinimumSizeHint;
};

#include "corvaneamountfield.moc"

CorvaneAmountField::CorvaneAmountField(QWidget* parent) : QWidget(parent)
{
    amount = new AmountSpinBox(this);
    amount->setLocale(QLocale::c());
    amount->installEventFilter(this);
    amount->setMaximumWidth(170);

    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->addWidget(amount);
    unit = new QValueComboBox(this);
    unit->setModel(new CorvaneUnits(this));
    layout->addWidget(unit);
    layout->addStretch(1);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(amount);

    connect(amount, &AmountSpinBox::valueChanged, this, &CorvaneAmountField::valueChanged);
    connect(unit, static_cast<void (QComboBox::*)(int)>(&QComboBox::currentIndexChanged), this,
            &CorvaneAmountField::unitChanged);

    unitChanged(unit->currentIndex());
}

void CorvaneAmountField::clear()
{
    amount->clear();
    unit->setCurrentIndex(0);
}

void CorvaneAmountField::setEnabled(bool fEnabled)
{
    amount->setEnabled(fEnabled);
    unit->setEnabled(fEnabled);
}

bool CorvaneAmountField::validate()
{
    bool valid = false;
    value(&valid);
    setValid(valid);
    return valid;
}

void CorvaneAmountField::setValid(bool valid)
{
    amount->setStyleSheet(valid ? QString() : QStringLiteral("background:#FF8080"));
}

bool CorvaneAmountField::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) setValid(true);
    return QWidget::eventFilter(object, event);
}

QWidget* CorvaneAmountField::setupTabChain(QWidget* prev)
{
    QWidget::setTabOrder(prev, amount);
    QWidget::setTabOrder(amount, unit);
    return unit;
}

CAmount CorvaneAmountField::value(bool* valid_out) const { return amount->value(valid_out); }

void CorvaneAmountField::setValue(const CAmount& value) { amount->setValue(value); }

void CorvaneAmountField::setReadOnly(bool fReadOnly) { amount->setReadOnly(fReadOnly); }

void CorvaneAmountField::unitChanged(int idx)
{
    unit->setToolTip(unit->itemData(idx, Qt::ToolTipRole).toString());
    amount->setDisplayUnit(unit->itemData(idx, CorvaneUnits::UnitRole).toInt());
}

void CorvaneAmountField::setDisplayUnit(int newUnit) { unit->setValue(newUnit); }

void CorvaneAmountField::setSingleStep(const CAmount& step) { amount->setSingleStep(step); }
