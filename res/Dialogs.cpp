// The program's dialog templates, in dialog units. A '&' in a text marks
// the access key, the letter after it.
#include "window/DialogTemplate.h"

#include "l10n/Translate.h"
#include "res/resource.h"

#include <array>

namespace {

using namespace DialogStyle;
using namespace ControlStyle;
using C = ControlClass;

constexpr std::array kAboutControls {
    ControlTemplate { C::Icon, IDC_STATIC, {}, 11, 17, 21, 20, 0, IDR_MAINFRAME },
    ControlTemplate { C::LeftText, IDC_STATIC, TrLater("Brindlewick Version 1.0"), 40, 17, 119, 8, 0 },
    ControlTemplate { C::LeftText, IDC_STATIC, TrLater("(C) The Brindlewick makers"), 40, 32, 119, 8, 0 },
    ControlTemplate { C::DefPushButton, IDOK, TrLater("&OK"), 168, 17, 32, 25, TabStop },
    ControlTemplate { C::GroupBox, IDC_STATIC, {}, 7, 7, 203, 91, 0 },
    ControlTemplate { C::LeftText, IDC_STATIC,
        TrLater("Home page: the folder this copy was built from.\n"
                "E-mail: ask whoever gave you this copy.\n"
                "Keep a plain copy of every file you scramble."),
        15, 54, 187, 38, 0 },
};

constexpr std::array kMainControls {
    ControlTemplate { C::PushButton, IDC_EXIT, TrLater("E&xit"), 54, 148, 106, 14, TabStop },
    ControlTemplate { C::DefPushButton, IDOK, TrLater("&Encode / Decode"), 54, 121, 106, 14, TabStop },
    ControlTemplate {
        C::LeftText, IDC_STATIC, TrLater("Password :"), 30, 52, 36, 13, Group, 0, IDC_PASSWORD },
    ControlTemplate { C::GroupBox, IDC_STATIC, {}, 7, 7, 201, 166, 0 },
    ControlTemplate { C::PushButton, IDC_BROWSE, TrLater("&Browse Directory"), 54, 94, 106, 14, TabStop },
    // The field scrolls; the window limits it to the bytes of the key.
    ControlTemplate { C::Edit, IDC_PASSWORD, {}, 44, 69, 126, 13, TabStop | Border | Password },
    ControlTemplate { C::LeftText, IDC_PATH, "Static", 17, 18, 181, 28, Group },
};

constexpr std::array kReadyControls {
    ControlTemplate { C::DefPushButton, IDOK, TrLater("&OK"), 39, 49, 50, 14, TabStop },
    ControlTemplate { C::Icon, IDC_STATIC, {}, 19, 13, 21, 20, 0, IDR_MAINFRAME },
    ControlTemplate { C::LeftText, IDC_STATIC, TrLater("OK man, I'm ready."), 57, 25, 67, 17, Group },
    ControlTemplate { C::GroupBox, IDC_STATIC, {}, 7, 7, 118, 61, 0 },
};

constexpr std::array kTemplates {
    DialogTemplate { IDD_ABOUTBOX, TrLater("About Brindlewick"), "MS Sans Serif", 8, 0, 0, 217, 105,
        Popup | Caption | SysMenu | ModalFrame | SetFont, kAboutControls },
    DialogTemplate { IDD_MAIN_DIALOG, "Brindlewick", "MS Sans Serif", 8, 0, 0, 215, 180,
        Popup | Visible | Caption | SysMenu | MinimizeBox | ModalFrame | SetFont | AppWindow, kMainControls },
    // No caption and no window menu: the notice cannot be moved.
    DialogTemplate {
        IDD_READY, {}, "MS Sans Serif", 8, 0, 0, 132, 75, Popup | ModalFrame | SetFont, kReadyControls },
};

} // namespace

// Returns a pointer into the constant table, so it stays valid for the whole run and the caller
// must not free it. An id that names no dialog gives null: 101, for example, is a string's number
// and lies between the dialogs 100 and 102.
const DialogTemplate *FindDialogTemplate(int id)
{
    for (const DialogTemplate &t : kTemplates) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}
