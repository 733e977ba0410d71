// A CDialog's window on Qt: the template's controls as widgets, the
// window's events turned into the dialog's handlers.
//
// Controls are placed by converting dialog units with the dialog font's
// metrics (DialogUnits::DialogFont), in the template's order, which is also
// the tab order. The run of DoModal is an event loop of our own: unlike
// QDialog::exec() it does not end when the window is hidden. A window state
// change reaches OnSize queued, once Qt is done with it; a window-menu
// command reaches OnSysCommand queued, once the menu is closed; a click on
// the tray icon reaches OnTrayNotify queued, so that the icon may go in the
// handler.
#pragma once

#include "window/CDialog.h"
#include "window/qt/DialogUnits.h"
#include "window/qt/NotifyAreaHost.h"

#include <QDialog>

#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

class QEventLoop;
class QMimeData;

class DialogWindow : public QDialog {
    Q_OBJECT

public:
    DialogWindow(CDialog &dlg, QWidget *owner);
    ~DialogWindow() override;

    CDialog &Dialog() const { return m_dlg; }
    const DialogUnits &Units() const { return m_units; }
    QWidget *Item(int id) const;

    int DoModal();
    void Create();
    void EndDialog(int result);

    bool AddTrayIcon(const QIcon &icon, const QString &tip);
    void DeleteTrayIcon();
    bool HasTrayIcon() const { return m_pTrayIcon != nullptr; }
    void AcceptDrops();
    void MarkAlert(const QString &name);
public slots:
    // Runs a window-menu command through the dialog's handler, at once.
    void SysCommand(unsigned command);

public:
    // The paths of the files data carries, as bytes (the URL's
    // percent-encoding gives them, so a name that is not UTF-8 stays
    // itself); an empty path for an item that is no local file.
    static std::vector<std::string> DroppedPaths(const QMimeData *data);

signals:
    // The window was minimized, maximized or restored.
    void sized(Qt::WindowStates states);
    // A key chord reached the window that no control took (after the beep).
    void chordRefused();
    // A window-menu command, as it goes to the dialog's handler.
    void sysCommand(unsigned command);

protected:
    void accept() override;
    void reject() override;
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    QString WindowName() const; // the caption, else the program's name
    bool InitDialog(); // false when the dialog ended while initialising
    void PlaceWindow();
    bool FilterDrag(QEvent *event);

    CDialog &m_dlg;
    const DialogTemplate &m_template;
    DialogUnits m_units;
    int m_nFrame; // the drawn frame of a dialog without a title bar
    std::vector<std::pair<int, QWidget *>> m_controls; // in template order
    QEventLoop *m_pLoop = nullptr;
    bool m_bEnded = false;
    int m_nResult = -1;
    bool m_bAlert = false;
    bool m_bDrops = false;
    std::unique_ptr<NotifyAreaHost::Icon> m_pTrayIcon; // the icon in the area, while it is there
    std::shared_ptr<int> m_pTrayAlive; // as long as m_pTrayIcon: the queued clicks look
};

// The name of the class of the program's object behind window (CReadyDlg,
// CProgressDlg, ...), as tests find a window by it.
void StampClassName(QWidget *window, const std::type_info &type);
// That name, or else the widget's own class (QMessageBox, QFileDialog).
QString WindowClassName(const QObject *window);

// The widget of a window or control handle, and the dialog's window.
QWidget *QtWidget(CWnd wnd);
DialogWindow *QtWindow(const CDialog &dlg);
// The handle of a widget.
CWnd WndOf(QWidget *widget);
