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

#include <QByteArray>
#include <QObject>

class QMimeData;
class QWidget;

class CDropTarget : public QObject {
    Q_OBJECT

public:
    // Makes window accept drops and watches it; owned by window.
    explicit CDropTarget(QWidget *window);
    ~CDropTarget() override;

    // The full path of the one local regular file data carries, or empty:
    // the bytes of its name, as the URL's percent-encoding gives them (a
    // name that is not UTF-8 stays itself). A link's own path, not its
    // target's.
    static QByteArray DroppableFile(const QMimeData *data);

signals:
    // A file was dropped: its full path and its name, as bytes.
    void FileDropped(const QByteArray &path, const QByteArray &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_pWindow;
};
