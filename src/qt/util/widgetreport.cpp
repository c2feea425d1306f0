#include "qt/util/widgetreport.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

const char* const WidgetReport::ENV_VARIABLE = "CORVANE_QT_WIDGET_REPORT";

namespace {

// Deeper than the widgets with layouts of their own nest in any of our windows.
const int MAX_LAYOUT_DEPTH = 12;

QString WidgetText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    // The bar's text is its format with the value filled in, and empty while the bar shows no text.
    if (const auto* bar = qobject_cast<const QProgressBar*>(widget)) return bar->text();
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) return edit->toPlainText();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return edit->toPlainText();
    if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) return tabs->tabText(tabs->currentIndex());
    return QString();
}

// Where a test clicks: the widget's rectangle in screen coordinates.
QJsonArray ScreenRect(const QWidget* widget)
{
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    return QJsonArray{topLeft.x(), topLeft.y(), widget->width(), widget->height()};
}

} // namespace

WidgetReport* WidgetReport::fromEnvironment(const QString& owner, QObject* parent)
{
    const QString dir = qEnvironmentVariable(ENV_VARIABLE);
    if (dir.isEmpty()) return nullptr;
    return new WidgetReport(QDir(dir).filePath(owner + ".json"), owner, parent);
}

WidgetReport::WidgetReport(const QString& path, const QString& owner, QObject* parent)
    : QObject(parent), strPath(path), strOwner(owner)
{
    // The window's own moves and showing shift every rectangle inside it. A report owned by a widget inside a
    // window (the synchronisation overlay) sees no move of its own when the window is placed or moved, so it listens
    // to its window too: a rectangle written before the window came to rest would send a click elsewhere.
    if (parent && parent->isWidgetType()) {
        parent->installEventFilter(this);
        followWindow();
    }
}

void WidgetReport::followWindow()
{
    // A page is often made before it is put into its window; the window is looked up again at every write.
    const auto* owner = qobject_cast<const QWidget*>(parent());
    if (!owner) return;
    QWidget* window = owner->window();
    if (window == owner || window == pWindow) return;
    if (pWindow) pWindow->removeEventFilter(this);
    pWindow = window;
    pWindow->installEventFilter(this);
}

void WidgetReport::watch(const QString& name, QWidget* widget)
{
    vWidgets.append(qMakePair(name, QPointer<QWidget>(widget)));
    widget->installEventFilter(this);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        connect(button, &QAbstractButton::toggled, this, &WidgetReport::changed);
    }
    changed();
}

void WidgetReport::watchByName(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* widget : widgets)
        watch(widget->objectName(), widget);
}

void WidgetReport::changed()
{
    if (fPending) return;
    fPending = true;
    QTimer::singleShot(0, this, &WidgetReport::write);
}

void WidgetReport::watchModel(QAbstractItemModel* model)
{
    connect(model, &QAbstractItemModel::rowsInserted, this, &WidgetReport::changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &WidgetReport::changed);
    connect(model, &QAbstractItemModel::dataChanged, this, &WidgetReport::changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, &WidgetReport::changed);
    connect(model, &QAbstractItemModel::modelReset, this, &WidgetReport::changed);
    changed();
}

void WidgetReport::note(const QString& name, const QString& text)
{
    auto it = std::find_if(vNotes.begin(), vNotes.end(), [&](const auto& entry) { return entry.first == name; });
    if (it == vNotes.end()) it = vNotes.insert(vNotes.end(), qMakePair(name, QStringList()));
    it->second.append(text);
    write();
}

void WidgetReport::setState(const QString& name, const QJsonValue& value)
{
    if (mapState.value(name) == value) return;
    mapState[name] = value;
    changed();
}

bool WidgetReport::eventFilter(QObject* object, QEvent* event)
{
    if (object == parent()) followPainting(event->type());
    switch (event->type()) {
    case QEvent::ToolTipChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::EnabledChange:
    case QEvent::Move:
    case QEvent::Resize:
        changed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(object, event);
}

void WidgetReport::followPainting(QEvent::Type type)
{
    // A window is painted only once the window manager has mapped it, which may be long after it was shown: a
    // screenshot taken before would show an empty frame.
    if (type == QEvent::Paint && !fPainted) {
        fPainted = true;
        changed();
    } else if (type == QEvent::Hide) {
        fPainted = false;
    }
}

void WidgetReport::paintPending()
{
    // A test that reads a report and then takes a screenshot must see what the report says: the layouts that a
    // change of text asked for are settled and the repaints it scheduled reach the screen before the file is
    // replaced. Both are posted events that would otherwise run after this write; those of every window, since a
    // watched widget may be a window of its own (a menu). A pass settles one level of nested layouts and posts the
    // request of the level above.
    for (int nPass = 0; nPass < MAX_LAYOUT_DEPTH; nPass++)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void WidgetReport::write()
{
    fPending = false;
    // Before the layouts and repaints are settled below, so that those the owner's update asks for are too.
    Q_EMIT aboutToWrite();
    followWindow();
    paintPending();
    QJsonObject widgets;
    for (const auto& entry : vWidgets) {
        const QWidget* widget = entry.second;
        if (!widget) continue;
        QJsonObject state;
        state["toolTip"] = widget->toolTip();
        state["visible"] = widget->isVisibleTo(widget->window());
        state["enabled"] = widget->isEnabled();
        state["text"] = WidgetText(widget);
        state["styleSheet"] = widget->styleSheet();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) state["checked"] = button->isChecked();
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
            const QAbstractItemModel* model = view->model();
            state["rows"] = model ? model->rowCount() : 0;
            QJsonArray cells;
            for (int row = 0; model && row < std::min(model->rowCount(), MAX_CELL_ROWS); ++row) {
                QJsonArray texts;
                for (int column = 0; column < model->columnCount(); ++column)
                    texts.append(model->index(row, column).data(Qt::DisplayRole).toString());
                cells.append(texts);
            }
            state["cells"] = cells;
        }
        state["rect"] = ScreenRect(widget);
        widgets[entry.first] = state;
    }
    QJsonObject report;
    report["window"] = strOwner;
    if (const QWidget* owner = qobject_cast<const QWidget*>(parent())) {
        report["rect"] = ScreenRect(owner);
        report["shown"] = owner->isVisible();
        report["minimized"] = owner->isMinimized();
        report["painted"] = fPainted;
        // Where the window stood when the rectangles were taken: a test compares it with the screen before it clicks.
        report["windowRect"] = ScreenRect(owner->window());
    }
    report["widgets"] = widgets;
    QJsonObject notes;
    for (const auto& entry : vNotes)
        notes[entry.first] = QJsonArray::fromStringList(entry.second);
    report["notes"] = notes;
    report["state"] = mapState;
    const QByteArray json = QJsonDocument(report).toJson(QJsonDocument::Compact) + "\n";
    if (json == lastWritten) return;

    // Readers see the old report or the new one, never half of one: a file of its own renamed over the report. It
    // is not synced to the disk: the report only matters while the program runs, and a sync on every change took
    // most of the GUI thread's time while a window test watched a busy wallet.
    const QString strTemporary = strPath + ".new";
    QFile file(strTemporary);
    const bool fWritten = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(json) == json.size();
    file.close();
    if (!fWritten || std::rename(QFile::encodeName(strTemporary).constData(), QFile::encodeName(strPath).constData())) {
        qWarning("WidgetReport: cannot write %s", qPrintable(strPath));
        return;
    }
    lastWritten = json;
}
