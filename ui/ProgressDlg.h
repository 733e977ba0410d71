// The progress window of a long transform: the file's name, a bar, the
// bytes done of the total and "Cancel". CTransformWatch opens it, modal and
// owned by the main window, once a transform has run for half a second, and
// closes it when the transform ends.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDlg : public QDialog {
    Q_OBJECT

public:
    CProgressDlg(QWidget *owner, const QString &fileName);
    ~CProgressDlg() override;

    void SetProgress(std::uint64_t done, std::uint64_t total);

    // Set once the user asked to stop: "Cancel" (or its access key Alt+C),
    // Escape or the close box.
    bool IsCancelled() const { return m_bCancelled; }

    // "Cancel", Escape and the close box all end up here. The window stays
    // up until the transform has stopped and its owner closes it.
    void reject() override;

protected:
    // A chord no control takes beeps, as in the other windows.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CentreOn(const QWidget *owner);

    QLabel *m_pName;
    QProgressBar *m_pBar;
    QLabel *m_pBytes;
    QPushButton *m_pCancel;
    bool m_bCancelled = false;
};
