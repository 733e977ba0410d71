// SingleInstance on Linux: one running instance of the program per user
// and name; a later start hands its request to the running one and ends.
//
// The running instance holds an exclusive lock on <name>.lock and listens
// on the socket <name>.socket, both in $XDG_RUNTIME_DIR, the user's private
// runtime folder. The lock says whether one runs: the kernel drops it with
// the process, so a socket left by a crashed run is known to be stale and is
// taken over. A later start sends the file's path and a NUL, then its
// activation token (XDG_ACTIVATION_TOKEN, for Wayland) and a NUL; the running
// one answers "ok\n" as soon as it has the request, and only then acts on it,
// so the later start ends at once even while the running one is busy.
// Connections from another user's processes are closed unread (SO_PEERCRED).
#pragma once

#include "window/SingleInstance.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class InstanceServer : public QObject {
    Q_OBJECT

public:
    using Start = SingleInstance::Start;

    explicit InstanceServer(const QString &name, QObject *parent = nullptr);
    ~InstanceServer() override; // stops listening, then lets go of the lock

    // Needs a QCoreApplication. request: the absolute path of a file to
    // choose, as the bytes of its name, or empty. Says in whyNot why the
    // result is Alone or NoAnswer.
    Start Begin(const QByteArray &request, QString *whyNot = nullptr);

    // $XDG_RUNTIME_DIR when it is an absolute path to a folder of this user
    // that nobody else may enter; else empty, with the reason in whyNot.
    static QString RuntimeFolder(QString *whyNot = nullptr);
    // Where the socket of name lives in folder.
    static QString SocketPath(const QString &folder, const QString &name);

    // How long a later start waits for the running one to take the request.
    static constexpr int kAnswerMs = 10000;

signals:
    // A later start asked for the window; file is empty or an absolute path,
    // byte for byte as the later start had it.
    void Requested(const QByteArray &file);

private:
    bool TryLock();
    Start Hand(const QByteArray &request, QString *whyNot);
    bool Listen(QString *whyNot);
    void OnConnection();
    void OnReadable(QLocalSocket *socket);

    QString m_strName;
    QString m_strFolder;
    int m_nLock = -1;
    QLocalServer *m_pServer = nullptr;
};
