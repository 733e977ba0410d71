// The open-file dialog, behind a seam that tests can answer.
//
// The dialog is the desktop's own where the desktop offers one (through its
// Qt platform theme or the desktop portal), else Qt's. It starts in the
// initial folder, if one is set and exists, with the initial name in its
// name field and one type filter, as far as the desktop's dialog takes them. A pattern of "*.*" lists every
// file, with or without a dot in its name. A typed name need not exist. A typed name with wildcards that
// names no file is a pattern: Open then lists what matches it instead of choosing.
#pragma once

#include <QString>

#include <optional>

class QWidget;

class OpenFileDialog {
public:
    OpenFileDialog(QWidget *owner, QString initialName, QString filterName, QString filterPattern);

    // The folder the dialog opens in; without one, the desktop's choice.
    void SetInitialDir(const QString &folder) { m_strInitialDir = folder; }

    // IDOK when a file was chosen, IDCANCEL when the user cancelled.
    int DoModal();

    QString GetPathName() const { return m_strPathName; } // full path of the choice
    QString GetFileName() const { return m_strFileName; } // its last component

    // Test hooks: the next DoModal shows nothing and chooses path, or
    // cancels.
    static void setNextFileName(const QString &path);
    static void setNextCancel();

    // The pattern that QFileDialog needs for one of ours: "*.*" is every name.
    static QString QtPattern(const QString &pattern);

private:
    QWidget *m_pOwner;
    QString m_strInitialName;
    QString m_strInitialDir;
    QString m_strFilterName;
    QString m_strFilterPattern;
    QString m_strPathName;
    QString m_strFileName;

    static std::optional<std::optional<QString>> s_nextAnswer;
};
