#include "ui/DropTarget.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <sys/stat.h>

CDropTarget::CDropTarget(QWidget *window)
    : QObject(window)
    , m_pWindow(window)
{
    window->setAcceptDrops(true);
    // On the application, to see drags that Qt hands to a control that takes
    // drops of its own, such as the password field.
    QCoreApplication::instance()->installEventFilter(this);
}

CDropTarget::~CDropTarget() = default;

QByteArray CDropTarget::DroppableFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return {};
    QUrl url = urls.front();
    // A file URL with a host names a file on that host.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return {};
    // toLocalFile() would decode the name as UTF-8 and change a name that
    // is not; the percent-encoding holds its bytes.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/') || path.contains('\0'))
        return {};
    // A link counts as the file it leads to; the window chooses that file.
    struct stat st { };
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return path;
}

bool CDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave
        && type != QEvent::Drop)
        return false;
    if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != m_pWindow)
        return false;
    if (type == QEvent::DragLeave)
        return true;

    auto *drop = static_cast<QDropEvent *>(event);
    const QByteArray path = DroppableFile(drop->mimeData());
    // Copy is the one action that leaves the source's file where it is.
    if (path.isEmpty() || !(drop->possibleActions() & Qt::CopyAction)) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        emit FileDropped(path, path.mid(path.lastIndexOf('/') + 1));
    return true;
}
