#include "qt/util/tooltiptorichtextfilter.h"

#include "qt/util/guiutil.h"

#include <QEvent>
#include <QTextDocument>
#include <QWidget>

namespace GUIUtil {

ToolTipToRichTextFilter::ToolTipToRichTextFilter(int _size_threshold, QObject* parent)
    : QObject(parent), size_threshold(_size_threshold)
{
}

bool ToolTipToRichTextFilter::eventFilter(QObject* obj, QEvent* evt)
{
    if (evt->type() == QEvent::ToolTipChange) {
        QWidget* widget = static_cast<QWidget*>(obj);
        QString tooltip = widget->toolTip();
        // Setting the converted tip raises another change event, which passes here because it starts with "<qt".
        if (tooltip.size() > size_threshold && !tooltip.startsWith("<qt") && !Qt::mightBeRichText(tooltip)) {
            tooltip = "<qt>" + HtmlEscape(tooltip, true) + "</qt>";
            widget->setToolTip(tooltip);
            return true;
        }
    }
    return QObject::eventFilter(obj, evt);
}

} // namespace GUIUtil
