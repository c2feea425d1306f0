// GUIUtil::ToolTipToRichTextFilter: an event filter that turns long plain-text tool tips into escaped rich text, so
// that Qt wraps them instead of showing one line across the screen. The application installs one on itself at
// start-up; GUI thread only.
#ifndef CORVANE_QT_UTIL_TOOLTIPTORICHTEXTFILTER_H
#define CORVANE_QT_UTIL_TOOLTIPTORICHTEXTFILTER_H

#include <QObject>

class QEvent;

namespace GUIUtil {

class ToolTipToRichTextFilter : public QObject
{
    Q_OBJECT

public:
    // Tool tips longer than size_threshold characters are converted.
    explicit ToolTipToRichTextFilter(int size_threshold, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* obj, QEvent* evt) override;

private:
    const int size_threshold;
};

} // namespace GUIUtil

#endif // CORVANE_QT_UTIL_TOOLTIPTORICHTEXTFILTER_H
