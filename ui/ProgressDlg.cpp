#include "ui/ProgressDlg.h"

#include "l10n/Translate.h"

#include <string>

namespace {

std::string BytesText(std::uint64_t done, std::uint64_t total)
{
    return Fill(Tr("%1 of %2"), { FormatDataSize(done), FormatDataSize(total) });
}

} // namespace

CProgressDlg::CProgressDlg(const CDialog &owner, std::string_view fileName)
    : ProgressWindow(owner, fileName, BytesText(0, 0))
{
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::SetProgress(std::uint64_t done, std::uint64_t total)
{
    SetBar(total ? static_cast<int>(done * kBarRange / total) : 0, BytesText(done, total));
}
