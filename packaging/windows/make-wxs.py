#!/usr/bin/env python3
"""Writes the WiX source of the Windows installer for a staged install.

Usage: make-wxs.py STAGE ARCH VERSION OUTPUT [--icon ICO] [--shortcut PATH NAME]

STAGE is the folder the build was installed into; every file in it is
installed under the program's folder in Program Files, as it lies there.
ARCH is x86 or x64. --icon is the icon file Settings, Apps shows for the
installed program. --shortcut puts an entry in the Start menu for the
staged file PATH (relative to STAGE), named NAME; wixl builds the result.
"""
import argparse
import hashlib
import os
import sys
import uuid
from xml.sax.saxutils import quoteattr

PRODUCT = "Brindlewick"
MANUFACTURER = "The Brindlewick developers"
# An installer of one architecture replaces an older one of the same:
# each has its own upgrade code, kept for good.
UPGRADE_CODES = {
    "x86": "6A0C2F0E-5B1D-4E57-9C43-6E7F9B3A1D20",
    "x64": "B8E3D4A1-7C2F-4B69-A0D5-3F1E8C6B2A47",
}
PROGRAM_FILES = {"x86": "ProgramFilesFolder", "x64": "ProgramFiles64Folder"}


def ident(kind, path):
    """A WiX identifier for a staged path: stable, and within its 72 characters."""
    return kind + hashlib.sha1(path.encode("utf-8", "surrogateescape")).hexdigest()[:32]


def component_guid(arch, path):
    """The same file of the same architecture keeps its component code."""
    return str(uuid.uuid5(uuid.UUID(UPGRADE_CODES[arch]), path)).upper()


def write(stage, arch, version, shortcut, icon, base):
    lines = []
    components = []
    win64 = ' Win64="yes"' if arch == "x64" else ""
    found_shortcut = False

    def folder(relative, depth, folder_id):
        nonlocal found_shortcut
        full = os.path.join(stage, relative)
        names = sorted(os.listdir(full))
        pad = "  " * depth
        # The installer leaves a folder that it made when nothing in it says
        # to remove it: each says so for itself.
        components.append("k" + folder_id)
        lines.append(f"{pad}<Component Id={quoteattr(components[-1])}"
                     f" Guid={quoteattr(component_guid(arch, relative + '/'))}{win64}>")
        lines.append(f"{pad}  <CreateFolder/>")
        lines.append(f"{pad}  <RemoveFolder Id={quoteattr('r' + folder_id)} On=\"uninstall\"/>")
        lines.append(f"{pad}</Component>")
        for name in names:
            path = os.path.join(relative, name) if relative else name
            if os.path.isdir(os.path.join(stage, path)):
                lines.append(f"{pad}<Directory Id={quoteattr(ident('d', path))} Name={quoteattr(name)}>")
                folder(path, depth + 1, ident("d", path))
                lines.append(f"{pad}</Directory>")
                continue
            component = ident("c", path)
            components.append(component)
            lines.append(f"{pad}<Component Id={quoteattr(component)} Guid={quoteattr(component_guid(arch, path))}"
                         f"{win64}>")
            # wixl takes a source relative to the WiX file's folder.
            source = os.path.relpath(os.path.join(stage, path), base)
            file = ident("f", path)
            lines.append(f"{pad}  <File Id={quoteattr(file)} Name={quoteattr(name)}"
                         f" Source={quoteattr(source)} KeyPath=\"yes\"/>")
            if shortcut and path == shortcut[0]:
                # Installed and removed with the program it starts; a plain
                # link to it, so that it starts as the program itself does.
                found_shortcut = True
                lines.append(f"{pad}  <Shortcut Id=\"StartMenuEntry\" Directory=\"ProgramMenuFolder\""
                             f" Name={quoteattr(shortcut[1])} Target=\"[#{file}]\" WorkingDirectory=\"INSTALLDIR\"/>")
            lines.append(f"{pad}</Component>")

    folder("", 5, "INSTALLDIR")
    if shortcut and not found_shortcut:
        sys.exit(f"make-wxs.py: {shortcut[0]} is not in {stage}")
    icon_lines = ""
    if icon:
        icon_lines = (f'    <Icon Id="brindlewick.ico" SourceFile={quoteattr(os.path.relpath(icon, base))}/>\n'
                      '    <Property Id="ARPPRODUCTICON" Value="brindlewick.ico"/>\n')
    refs = "\n".join(f"      <ComponentRef Id={quoteattr(c)}/>" for c in components)
    body = "\n".join(lines)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<!-- Made by packaging/windows/make-wxs.py from the staged install. -->
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="{PRODUCT}" Language="1033" Version="{version}"
      Manufacturer="{MANUFACTURER}" UpgradeCode="{UPGRADE_CODES[arch]}">
    <!-- For every user of the machine (ALLUSERS=1): Program Files and the common Start menu. -->
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
        Description="{PRODUCT} {version} ({arch})" Manufacturer="{MANUFACTURER}"/>
    <Media Id="1" Cabinet="brindlewick.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of {PRODUCT} is already installed."/>
{icon_lines}    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{PROGRAM_FILES[arch]}">
        <Directory Id="INSTALLDIR" Name="{PRODUCT}">
{body}
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder"/>
    </Directory>
    <Feature Id="Complete" Level="1">
{refs}
    </Feature>
  </Product>
</Wix>
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("stage")
    parser.add_argument("arch", choices=sorted(UPGRADE_CODES))
    parser.add_argument("version")
    parser.add_argument("output")
    parser.add_argument("--icon")
    parser.add_argument("--shortcut", nargs=2, metavar=("PATH", "NAME"))
    args = parser.parse_args()
    text = write(args.stage, args.arch, args.version, args.shortcut, args.icon,
                 os.path.dirname(os.path.abspath(args.output)))
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
