// ProgressWindow on Qt: the file's name, a bar, the text under it and
// "Cancel", laid out to fit them.
#pragma once

#include "window/ProgressWindow.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressPane : public QDialog {
    Q_OBJECT

public:
    ProgressPane(ProgressWindow &window, QWidget *owner, const QString &fileName, const QString &text);
    ~ProgressPane() override;

    void SetBar(int permille, const QString &text);

    // "Cancel", Escape and the close box all end up here. The window stays
    // up until the transform has stopped and its owner closes it.
    void reject() override;

protected:
    // A chord no control takes beeps, as in the other windows.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CentreOn(const QWidget *owner);

    ProgressWindow &m_window;
    QLabel *m_pName;
    QProgressBar *m_pBar;
    QLabel *m_pBytes;
    QPushButton *m_pCancel;
};
