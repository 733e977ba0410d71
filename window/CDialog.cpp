// What every backend's dialog does the same way: the handlers' defaults and
// their dispatch.
#include "window/CDialog.h"

#include "window/ShowMessageBox.h"

#include <stdexcept>
#include <utility>

CDialog::FailureText CDialog::s_failureText;

const DialogTemplate &CDialog::TemplateOf(int id)
{
    const DialogTemplate *t = FindDialogTemplate(id);
    if (!t)
        throw std::logic_error("no dialog template " + std::to_string(id));
    return *t;
}

bool CDialog::OnInitDialog()
{
    return true;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnCommand(int id)
{
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
}

void CDialog::OnSize(unsigned, int, int) { }

void CDialog::OnTrayNotify() { }

bool CDialog::CanDropFiles(const std::vector<std::string> &) const
{
    return false;
}

void CDialog::OnDropFiles(const std::vector<std::string> &) { }

void CDialog::Dispatch(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        std::optional<std::string> text;
        if (s_failureText)
            text = s_failureText(e);
        if (!text)
            throw;
        // The action is over; the window stays open for the next one.
        ShowMessageBox(this, *text, MessageKind::Stop);
    }
}

void CDialog::SetFailureText(FailureText failureText)
{
    s_failureText = std::move(failureText);
}
