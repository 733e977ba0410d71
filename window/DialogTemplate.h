// Dialog templates as data: what a dialog holds, where, in dialog units.
//
// A dialog unit is a quarter of the dialog font's average character width
// across and an eighth of its height down, so a template keeps its shape
// whatever the font. The controls' order is their tab order. CDialog turns
// a template into widgets.
#pragma once

#include <span>
#include <string_view>

// Styles of a dialog window.
namespace DialogStyle {
inline constexpr unsigned Popup = 1u << 0;
inline constexpr unsigned Visible = 1u << 1;
inline constexpr unsigned Caption = 1u << 2; // a title bar
inline constexpr unsigned SysMenu = 1u << 3; // a window menu and a close box
inline constexpr unsigned MinimizeBox = 1u << 4;
inline constexpr unsigned ModalFrame = 1u << 5; // a fixed dialog frame: not resizable
inline constexpr unsigned SetFont = 1u << 6; // the template names its font
inline constexpr unsigned AppWindow = 1u << 7; // its own taskbar button while visible
} // namespace DialogStyle

enum class ControlClass {
    PushButton,
    DefPushButton, // the button that Enter presses
    LeftText, // static text, left-aligned, wrapped at word boundaries
    GroupBox,
    Edit, // one line, scrolling
    Icon, // shows an icon resource at the icon's own size
};

// Styles of a control.
namespace ControlStyle {
inline constexpr unsigned TabStop = 1u << 0;
inline constexpr unsigned Group = 1u << 1; // starts a group of controls
inline constexpr unsigned Border = 1u << 2;
inline constexpr unsigned Password = 1u << 3; // edit: typed characters shown masked
} // namespace ControlStyle

struct ControlTemplate {
    ControlClass kind;
    int id;
    std::string_view text;
    int x, y, cx, cy;
    unsigned style;
    int icon = 0; // icon resource, for ControlClass::Icon
    int labelFor = 0; // ControlClass::LeftText: the control it names, for screen readers
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    std::string_view fontName;
    int pointSize;
    int x, y, cx, cy; // cx, cy: the size of the area inside the frame
    unsigned style;
    std::span<const ControlTemplate> controls;
};

// The template with that resource id, or null. Defined by the application
// with its templates.
const DialogTemplate *FindDialogTemplate(int id);
