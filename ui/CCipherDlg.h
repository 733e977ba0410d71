// The main window: shows the chosen file, takes the password and carries the
// program's three actions.
//
// How the pieces meet: CCipherApp::InitInstance runs this window modally;
// its run is the program's only loop. The window owns the file selection
// (settings/, remembered in the settings file) and the key workspace
// (coding/). Each action is one handler, run through CDialog's dispatch,
// which shows a failed file operation in a stop box:
// - OnInitDialog: loads and checks the remembered file, sets up the keys.
// - OnBrowse ("Browse Directory"): the open-file dialog, then SetSelection.
// - OnOK ("Encode / Decode", Enter): password -> DeriveKey -> TransformFile
//   on the selection, then the completion notice CReadyDlg.
// - OnExit ("Exit"), and OnCancel (Escape, the close box): end the run.
#pragma once

#include "CDialog.h"
#include "FileSelection.h"
#include "FileTransform.h"
#include "KeyWorkspace.h"

#include <QIcon>

class CCipherDlg : public CDialog, private TransformReporter {
    Q_OBJECT

public:
    explicit CCipherDlg(QWidget *parent = nullptr);
    ~CCipherDlg() override;

    QIcon OnQueryDragIcon() const;

protected:
    bool OnInitDialog() override;
    void OnBrowse();
    void OnOK() override;
    void OnExit();

private:
    void ReportRefusal(TransformRefusal refusal) override;
    void ReadPassword(const QString &text);

    QIcon m_hIcon;
    FileSelection m_selection;
    KeyWorkspace m_keys {};
};
