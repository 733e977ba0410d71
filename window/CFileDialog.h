// The open-file dialog: the desktop's own where it offers one. It starts in
// the initial folder, if one is set and exists, with the initial name in
// its name field and one type filter. A pattern of "*.*" lists every file.
// A typed name need not exist; one with wildcards that names no file is a
// pattern, which Open then lists instead of choosing.
//
// Names are bytes (WTF-8 on Windows), as the program keeps them.
#pragma once

#include <string>

class CDialog;

class CFileDialog {
public:
    CFileDialog(CDialog *owner, std::string initialName, std::string filterName, std::string filterPattern);

    // The folder the dialog opens in; without one, the desktop's choice.
    void SetInitialDir(std::string folder) { m_strInitialDir = std::move(folder); }

    // IDOK when a file was chosen, IDCANCEL when the user cancelled.
    int DoModal();

    const std::string &GetPathName() const { return m_strPathName; } // full path of the choice

    // Test hooks: the next DoModal shows nothing and chooses path, or
    // cancels.
    static void SetNextFileName(const std::string &path);
    static void SetNextCancel();

private:
    CDialog *m_pOwner;
    std::string m_strInitialName;
    std::string m_strInitialDir;
    std::string m_strFilterName;
    std::string m_strFilterPattern;
    std::string m_strPathName;
};
