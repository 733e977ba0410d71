// Stands in for the desktop's opener of file: URLs, set with
// QDesktopServices::setUrlHandler(scheme, &recorder, "open"), and records
// what the program asks it to open.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class HelpRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url);
};
