// The value combo box: its value is the current item's data under its role, exposed as the user property that a
// data-widget mapper reads and writes; selecting by value and the change signal.
#include "qt/widgets/qvaluecombobox.h"
#include "test/qt/qttest_registry.h"

#include <QDataWidgetMapper>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Items "One", "Two", "Three" carrying "Abc", "abc" and 3 under role.
void Fill(QValueComboBox& combo, int role)
{
    combo.addItem("One");
    combo.addItem("Two");
    combo.addItem("Three");
    combo.setItemData(0, QString("Abc"), role);
    combo.setItemData(1, QString("abc"), role);
    combo.setItemData(2, 3, role);
}

} // namespace

class QValueComboBoxTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valueFollowsTheSelection()
    {
        QValueComboBox combo;
        Fill(combo, Qt::UserRole);
        QSignalSpy spy(&combo, &QValueComboBox::valueChanged);
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(combo.value(), QVariant(QString("Abc")));

        combo.setCurrentIndex(2);
        QCOMPARE(combo.value(), QVariant(3));
        QCOMPARE(spy.count(), 1);

        combo.setValue(QString("abc")); // exact and case-sensitive: the second item, not the first
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(spy.count(), 2);
    }

    void unknownValueSelectsNothing()
    {
        QValueComboBox combo;
        Fill(combo, Qt::UserRole);
        QSignalSpy spy(&combo, &QValueComboBox::valueChanged);
        combo.setValue(QString("ABC"));
        QCOMPARE(combo.currentIndex(), -1);
        QVERIFY(!combo.value().isValid());
        QCOMPARE(spy.count(), 1);
        combo.setValue(QString("none either"));
        QCOMPARE(spy.count(), 1); // nothing was selected before, so nothing changed
    }

    void otherRole()
    {
        QValueComboBox combo;
        const int role = Qt::UserRole + 7;
        Fill(combo, role);
        QVERIFY(!combo.value().isValid());
        combo.setRole(role);
        QCOMPARE(combo.value(), QVariant(QString("Abc")));
        combo.setValue(3);
        QCOMPARE(combo.currentIndex(), 2);
    }

    void mapperUsesTheValue()
    {
        const QMetaProperty user = QValueComboBox::staticMetaObject.userProperty();
        QCOMPARE(QByteArray(user.name()), QByteArray("value"));
        QVERIFY(user.hasNotifySignal());

        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), QString("abc"));
        QValueComboBox combo;
        Fill(combo, Qt::UserRole);
        QDataWidgetMapper mapper;
        mapper.setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
        mapper.setModel(&model);
        mapper.addMapping(&combo, 0);
        mapper.toFirst();
        QCOMPARE(combo.currentIndex(), 1);

        combo.setCurrentIndex(2);
        QVERIFY(mapper.submit());
        QCOMPARE(model.data(model.index(0, 0)), QVariant(3));
    }
};

CORVANE_QT_TEST(QValueComboBoxTests)
#include "qvaluecombobox_tests.moc"
