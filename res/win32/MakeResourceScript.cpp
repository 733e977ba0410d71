// Writes the dialog templates and the string table of res/ as a resource
// script for the resource compiler, so that the Windows program's dialogs
// are the templates themselves and nothing is written twice.
//
// Usage: MakeResourceScript OUTPUT
//
// Styles are written by their names; the script that includes the output
// includes <windows.h> first. A resource id is 16 bits, so trying every
// one finds every template and string, whatever ids res/ adds later.
#include "window/DialogTemplate.h"
#include "window/ResourceTable.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kLastResourceId = 0xFFFF;

// A quoted string in a resource script: '"' doubled, the C escapes for a
// backslash, a new line and a tab. UTF-8 is kept as it is (the script
// says its code page).
std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\"\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                throw std::runtime_error("a control character in a resource text: " + std::string(text));
            out += c;
        }
    }
    return out + "\"";
}

std::string Joined(const std::vector<std::string_view> &names)
{
    std::string out;
    for (std::string_view name : names) {
        if (!out.empty())
            out += " | ";
        out += name;
    }
    return out.empty() ? "0" : out;
}

std::string DialogStyles(unsigned style)
{
    using namespace DialogStyle;
    std::vector<std::string_view> names;
    const std::pair<unsigned, std::string_view> kNames[] = {
        { SetFont, "DS_SETFONT" },
        { ModalFrame, "DS_MODALFRAME" },
        { Popup, "WS_POPUP" },
        { Visible, "WS_VISIBLE" },
        { Caption, "WS_CAPTION" },
        { SysMenu, "WS_SYSMENU" },
        { MinimizeBox, "WS_MINIMIZEBOX" },
    };
    unsigned known = AppWindow; // an extended style, written apart
    for (const auto &[bit, name] : kNames) {
        known |= bit;
        if (style & bit)
            names.push_back(name);
    }
    if (style & ~known)
        throw std::runtime_error("a dialog style with no resource name");
    return Joined(names);
}

struct ControlShape {
    std::string_view windowClass;
    std::vector<std::string_view> styles;
};

ControlShape ShapeOf(ControlClass kind)
{
    switch (kind) {
    case ControlClass::PushButton:
        return { "Button", { "BS_PUSHBUTTON" } };
    case ControlClass::DefPushButton:
        return { "Button", { "BS_DEFPUSHBUTTON" } };
    case ControlClass::LeftText:
        return { "Static", { "SS_LEFT" } };
    case ControlClass::GroupBox:
        return { "Button", { "BS_GROUPBOX" } };
    case ControlClass::Edit:
        return { "Edit", { "ES_LEFT", "ES_AUTOHSCROLL" } };
    case ControlClass::Icon:
        return { "Static", { "SS_ICON" } };
    }
    throw std::runtime_error("a control class with no resource name");
}

std::string ControlStyles(const ControlTemplate &c)
{
    using namespace ControlStyle;
    ControlShape shape = ShapeOf(c.kind);
    const std::pair<unsigned, std::string_view> kNames[] = {
        { Password, "ES_PASSWORD" },
        { Border, "WS_BORDER" },
        { Group, "WS_GROUP" },
        { TabStop, "WS_TABSTOP" },
    };
    unsigned known = 0;
    for (const auto &[bit, name] : kNames) {
        known |= bit;
        if (c.style & bit)
            shape.styles.push_back(name);
    }
    if (c.style & ~known)
        throw std::runtime_error("a control style with no resource name");
    return Joined(shape.styles);
}

void WriteDialog(std::ostream &out, const DialogTemplate &d)
{
    out << d.id << " DIALOGEX " << d.x << ", " << d.y << ", " << d.cx << ", " << d.cy << "\n";
    out << "STYLE " << DialogStyles(d.style) << "\n";
    if (d.style & DialogStyle::AppWindow)
        out << "EXSTYLE WS_EX_APPWINDOW\n";
    if (!d.caption.empty())
        out << "CAPTION " << Quoted(d.caption) << "\n";
    if (d.style & DialogStyle::SetFont)
        out << "FONT " << d.pointSize << ", " << Quoted(d.fontName) << "\n";
    out << "BEGIN\n";
    for (const ControlTemplate &c : d.controls) {
        // An icon control's text is the icon's resource number.
        std::string text = c.kind == ControlClass::Icon ? std::to_string(c.icon) : Quoted(c.text);
        out << "    CONTROL " << text << ", " << c.id << ", " << Quoted(ShapeOf(c.kind).windowClass) << ", "
            << ControlStyles(c) << ", " << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy << "\n";
    }
    out << "END\n\n";
}

std::string Script()
{
    std::ostringstream out;
    out << "// Made by the build from the dialog templates and strings of res/; not edited.\n"
           "#pragma code_page(65001)\n\n"
           "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n\n";
    for (int id = 1; id <= kLastResourceId; ++id) {
        if (const DialogTemplate *d = FindDialogTemplate(id))
            WriteDialog(out, *d);
    }
    out << "STRINGTABLE\nBEGIN\n";
    for (int id = 0; id <= kLastResourceId; ++id) {
        std::string_view text = LoadResourceString(id);
        if (!text.empty())
            out << "    " << id << ", " << Quoted(text) << "\n";
    }
    out << "END\n";
    return out.str();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeResourceScript OUTPUT\n");
        return 2;
    }
    try {
        std::string script = Script();
        std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
        file << script;
        file.close();
        if (!file) {
            std::fprintf(stderr, "MakeResourceScript: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "MakeResourceScript: %s\n", e.what());
        return 1;
    }
    return 0;
}
