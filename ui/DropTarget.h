// Lets one local file be dropped on a window, to choose it as "Browse
// Directory" does.
//
// While a drag hovers over the window or any of its controls, only a single
// local regular file (or a link to one) is accepted, and only as a copy, so
// that the drag's source never deletes the file afterwards. Several files, a
// folder, a dangling link, a remote address or anything that is not a file is
// refused, and the desktop shows the no-drop cursor. The controls never see a drag, so no text is
// dropped into the password field either.
#pragma once

#include <QObject>
#include <QString>

class QMimeData;
class QWidget;

class CDropTarget : public QObject {
    Q_OBJECT

public:
    // Makes window accept drops and watches it; owned by window.
    explicit CDropTarget(QWidget *window);
    ~CDropTarget() override;

    // The full path of the one local regular file data carries, or empty. A
    // link's own path, not its target's.
    static QString DroppableFile(const QMimeData *data);

signals:
    // A file was dropped: its full path and its name, as the file dialog
    // gives them.
    void FileDropped(const QString &path, const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_pWindow;
};
