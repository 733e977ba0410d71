#include "window/qt/InstanceServer.h"

#include "l10n/Translate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr char kAnswer[] = "ok\n";
// A later start that is just starting itself may hold off for this long
// between taking the lock and listening.
constexpr int kListenWaitMs = 3000;
// A request is a path and a NUL; anything longer is not one of ours.
constexpr qsizetype kMaxRequest = 64 * 1024;
// A connection that sends no whole request in this time is dropped.
constexpr int kRequestMs = 5000;

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether the process at the other end of socket runs as this user. Asked
// of the kernel, which noted it when the peer connected.
bool SameUser(const QLocalSocket &socket)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    const int fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer
        && peer.uid == geteuid();
}

} // namespace

InstanceServer::InstanceServer(const QString &name, QObject *parent)
    : QObject(parent)
    , m_strName(name)
{
}

InstanceServer::~InstanceServer()
{
    // The socket goes first: a start that then finds the lock free finds no
    // socket of ours either.
    if (m_pServer)
        m_pServer->close();
    if (m_nLock >= 0)
        ::close(m_nLock);
}

QString InstanceServer::RuntimeFolder(QString *whyNot)
{
    const QString folder = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    QString reason;
    struct stat info { };
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        reason = QString::fromUtf8(Tr("XDG_RUNTIME_DIR is not set to a folder"));
    else if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        reason = QStringLiteral("XDG_RUNTIME_DIR %1: %2").arg(folder, ErrnoText(errno));
    else if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        reason = QString::fromUtf8(Tr("XDG_RUNTIME_DIR %1 is not a private folder of this user")).arg(folder);
    if (reason.isEmpty())
        return folder;
    if (whyNot)
        *whyNot = reason;
    return {};
}

QString InstanceServer::SocketPath(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name + QStringLiteral(".socket"));
}

InstanceServer::Start InstanceServer::Begin(const QByteArray &request, QString *whyNot)
{
    m_strFolder = RuntimeFolder(whyNot);
    if (m_strFolder.isEmpty())
        return Start::Alone;
    const QByteArray lockPath
        = QFile::encodeName(QDir(m_strFolder).filePath(m_strName + QStringLiteral(".lock")));
    m_nLock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_nLock < 0) {
        if (whyNot)
            *whyNot = QStringLiteral("%1: %2").arg(QFile::decodeName(lockPath), ErrnoText(errno));
        return Start::Alone;
    }
    if (TryLock())
        return Listen(whyNot) ? Start::First : Start::Alone;
    return Hand(request, whyNot);
}

bool InstanceServer::TryLock()
{
    int result;
    while ((result = ::flock(m_nLock, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    return result == 0;
}

InstanceServer::Start InstanceServer::Hand(const QByteArray &request, QString *whyNot)
{
    const QString path = SocketPath(m_strFolder, m_strName);
    const QDeadlineTimer listening(kListenWaitMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(kListenWaitMs))
            break;
        // The running one may have ended meanwhile, or not listen yet.
        if (TryLock())
            return Listen(whyNot) ? Start::First : Start::Alone;
        if (listening.hasExpired()) {
            if (whyNot)
                *whyNot = QString::fromUtf8(Tr("another Brindlewick runs, but %1: %2"))
                              .arg(path, socket.errorString());
            return Start::NoAnswer;
        }
        QThread::msleep(50);
    }

    // The desktop's activation token, given to this start by the launcher:
    // with it a Wayland compositor lets the running window come to the front.
    socket.write(request + '\0' + qgetenv("XDG_ACTIVATION_TOKEN") + '\0');
    QByteArray answer;
    const QDeadlineTimer answered(kAnswerMs);
    while (answer.size() < qsizetype(sizeof kAnswer - 1)
        && socket.waitForReadyRead(int(answered.remainingTime())))
        answer += socket.readAll();
    if (answer == kAnswer)
        return Start::Handed;
    if (whyNot)
        *whyNot = QString::fromUtf8(Tr("the running Brindlewick did not take the request (%1)"))
                      .arg(socket.errorString());
    return Start::NoAnswer;
}

bool InstanceServer::Listen(QString *whyNot)
{
    const QString path = SocketPath(m_strFolder, m_strName);
    // We hold the lock, so a socket there is a crashed run's.
    QLocalServer::removeServer(path);
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_pServer->listen(path)) {
        if (whyNot)
            *whyNot = QStringLiteral("%1: %2").arg(path, m_pServer->errorString());
        delete m_pServer;
        m_pServer = nullptr;
        // Later starts then find the lock free and run alone too, instead
        // of waiting for a socket that never comes.
        ::close(m_nLock);
        m_nLock = -1;
        return false;
    }
    connect(m_pServer, &QLocalServer::newConnection, this, &InstanceServer::OnConnection);
    return true;
}

void InstanceServer::OnConnection()
{
    while (QLocalSocket *socket = m_pServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        QTimer::singleShot(kRequestMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        OnReadable(socket); // what came with the connection
    }
}

void InstanceServer::OnReadable(QLocalSocket *socket)
{
    QByteArray received = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype end = received.indexOf('\0');
    const qsizetype tokenEnd = end < 0 ? -1 : received.indexOf('\0', end + 1);
    if (tokenEnd < 0) {
        if (received.size() > kMaxRequest) {
            socket->abort();
            socket->deleteLater();
        } else {
            socket->setProperty("request", received);
        }
        return;
    }
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(kAnswer, sizeof kAnswer - 1);
    socket->disconnectFromServer();
    // Only a full path names a file; the rest of the request still counts.
    QByteArray file = received.left(end);
    if (!file.startsWith('/'))
        file.clear();
    // Qt's Wayland shell integration takes the token from here when the
    // window next asks to be activated.
    const QByteArray token = received.mid(end + 1, tokenEnd - end - 1);
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    emit Requested(file);
}

// --- SingleInstance on Qt ------------------------------------------------

SingleInstance::SingleInstance(const std::string &name)
    : m_pServer(std::make_unique<InstanceServer>(QString::fromStdString(name)))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Start SingleInstance::Begin(const std::string &request, std::string *whyNot)
{
    QString reason;
    const Start start = m_pServer->Begin(QByteArray::fromStdString(request), &reason);
    if (whyNot)
        *whyNot = reason.toStdString();
    return start;
}

void SingleInstance::OnRequested(std::function<void(const std::string &file)> handler)
{
    QObject::connect(m_pServer.get(), &InstanceServer::Requested,
        [handler = std::move(handler)](const QByteArray &file) { handler(file.toStdString()); });
}
