// OpenURIDialog: the small modal dialog of the main window's "Open URI" action. The user types a payment URI or
// picks a request file, which becomes a URI whose "r" item names the file; the dialog only lets a text through
// that parses as a payment URI, and the main window hands it to the payment server. GUI thread only.
#ifndef CORVANE_QT_PAGES_OPENURIDIALOG_H
#define CORVANE_QT_PAGES_OPENURIDIALOG_H

#include <QDialog>
#include <QString>

#include <memory>

class Config;

namespace Ui {
class OpenURIDialog;
}

class OpenURIDialog : public QDialog
{
    Q_OBJECT

public:
    // The configuration gives the URI scheme; borrowed, it outlives the dialog.
    explicit OpenURIDialog(const Config* config, QWidget* parent = nullptr);
    ~OpenURIDialog() override;

    QString getURI() const;

protected Q_SLOTS:
    // Closes the dialog only for a text that parses as a payment URI; otherwise marks the field.
    void accept() override;

private Q_SLOTS:
    void on_selectFileButton_clicked();

private:
    std::unique_ptr<Ui::OpenURIDialog> ui;
    const Config* config;
};

#endif // CORVANE_QT_PAGES_OPENURIDIALOG_H
