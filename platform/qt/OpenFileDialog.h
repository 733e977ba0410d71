// The open-file dialog, behind a seam that tests can answer.
//
// The dialog starts with the initial name in its name field and one type
// filter. A pattern of "*.*" lists every file, with or without a dot in its
// name. A typed name need not exist. A typed name with wildcards that names
// no file is a pattern: Open then lists what matches it instead of choosing.
#pragma once

#include <QString>

#include <optional>

class QWidget;

class OpenFileDialog {
public:
    OpenFileDialog(QWidget *owner, QString initialName, QString filterName, QString filterPattern);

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
    QString m_strFilterName;
    QString m_strFilterPattern;
    QString m_strPathName;
    QString m_strFileName;

    static std::optional<std::optional<QString>> s_nextAnswer;
};
