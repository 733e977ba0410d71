#include "window/CFileDialog.h"

#include <utility>

// The same on every backend; what it shows is the backend's DoModal.
CFileDialog::CFileDialog(
    CDialog *owner, std::string initialName, std::string filterName, std::string filterPattern)
    : m_pOwner(owner)
    , m_strInitialName(std::move(initialName))
    , m_strFilterName(std::move(filterName))
    , m_strFilterPattern(std::move(filterPattern))
{
}
