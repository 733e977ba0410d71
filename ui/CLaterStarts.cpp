#include "ui/CLaterStarts.h"

#include "ui/CCipherDlg.h"
#include "window/qt/SingleInstance.h"

#include <QApplication>

#include <utility>

CLaterStarts::CLaterStarts(SingleInstance &instance, CCipherDlg &window)
    : m_window(window)
{
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &CLaterStarts::ServeWaiting);
    connect(&instance, &SingleInstance::Requested, this, &CLaterStarts::Serve);
}

void CLaterStarts::Serve(const QByteArray &file)
{
    m_waiting.append(file);
    ServeWaiting();
}

void CLaterStarts::ServeWaiting()
{
    if (m_window.IsTransforming()) {
        m_retry.start();
        return;
    }
    m_retry.stop();
    const QList<QByteArray> requests = std::exchange(m_waiting, {});
    if (requests.isEmpty())
        return;
    SendMessage(&m_window, WM_TRAYNOTIFY, 128, WM_LBUTTONUP);
    // A box open on the window keeps the input: it comes up with it.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    for (const QByteArray &file : requests) {
        if (!file.isEmpty())
            m_window.OnOpenFile(file);
    }
}
