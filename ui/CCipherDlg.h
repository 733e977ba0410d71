// The main window: shows the chosen file, takes the password and carries the
// program's three actions.
//
// How the pieces meet: CCipherApp::InitInstance runs this window modally;
// its run is the program's only loop. The window owns the file selection
// (settings/, remembered in the settings file) and the key workspace
// (coding/). Each action is one handler, run through CDialog's dispatch,
// which shows a failed file operation in a stop box:
// - OnInitDialog: loads and checks the remembered file, adds the About item
//   to the window menu, sets up the keys.
// - OnBrowse ("Browse Directory"): the open-file dialog, then SetSelection;
//   OnDropFiles chooses a file dropped on the window the same way.
// - OnOK ("Encode / Decode", Enter): password -> DeriveKey -> TransformFile
//   on the selection, watched by CTransformWatch (the progress window after
//   half a second, Cancel), then the completion notice CReadyDlg.
// - OnExit ("Exit"), and OnCancel (Escape, the close box): end the run.
// - OnSize: minimized -> the tray icon and hidden; OnTrayNotify (a click
//   on the icon) brings it back through SC_RESTORE. Minimized during a
//   transform, it goes into the tray when that is over. An About box open
//   on it goes into the tray and comes back with it; with no icon, or a box
//   that cannot hide, the window is restored instead.
// - OnSysCommand (the window menu): IDM_ABOUTBOX opens CAboutDlg; every
//   other command goes to CDialog's.
#pragma once

#include "coding/FileTransform.h"
#include "coding/KeyWorkspace.h"
#include "settings/FileSelection.h"
#include "window/CDialog.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

class CCipherDlg : public CDialog, private TransformReporter {
public:
    CCipherDlg();
    ~CCipherDlg() override;

    Icon OnQueryDragIcon() const;

    // For a later start of the program (CCipherApp): a file it names is
    // chosen exactly as "Browse Directory" chooses one; it waits while a
    // transform runs.
    // path: the bytes of a path, resolved as any chosen one is.
    void OnOpenFile(const std::string &path);
    bool IsTransforming() const { return m_bTransforming; }
    // Brings the window back from the tray or the taskbar, a box open on
    // it with it, as a click on the tray icon does.
    void OnTrayNotify() override;

    // A file-layer failure's message, for Dispatch's stop box.
    static std::optional<std::string> FileFailureText(const std::exception &failure);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnSysCommand(unsigned nID) override;
    void OnBrowse();
    bool CanDropFiles(const std::vector<std::string> &paths) const override;
    void OnDropFiles(const std::vector<std::string> &paths) override;
    void OnOK() override;
    void OnExit();
    void OnSize(unsigned nType, int cx, int cy) override;

private:
    void ReportRefusal(TransformRefusal refusal) override;
    void ReportLeftover(const Leftover &leftover) override;
    // Every path that comes in is chosen here, resolved by FinalTarget. Paths
    // and names as bytes, kept as they are: only the label shows them
    // through a conversion.
    void Choose(const std::string &path);
    void ShowPath(const std::string &path); // in IDC_PATH, and to screen readers
    void ShowWholePathAside(const std::string &text);
    bool TrayNotify(bool add);
    void IntoTheTray();
    void ShowBoxesAgain();
    void BringToFront();

    class TrayWhenDone {
    public:
        explicit TrayWhenDone(CCipherDlg &dlg)
            : m_dlg(dlg)
        {
        }
        ~TrayWhenDone();
        TrayWhenDone(const TrayWhenDone &) = delete;
        TrayWhenDone &operator=(const TrayWhenDone &) = delete;

    private:
        CCipherDlg &m_dlg;
    };

    Icon m_hIcon;
    FileSelection m_selection;
    KeyWorkspace m_keys {};
    bool m_bTransforming = false; // the tray is ignored meanwhile
    std::vector<std::string> m_leftovers; // told once the transform is over
    std::vector<CWnd> m_boxesInTray; // bottom first
};
