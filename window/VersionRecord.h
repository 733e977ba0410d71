// The program's version record, as the window layer reads it: the version
// and the company for Qt, the internal name for a window without a caption
// and for the icon control's name. The application supplies it (with its
// dialog templates and strings); this layer includes nothing of it.
#pragma once

struct VersionRecord {
    const char *fileVersion;     // "1.0.0.1"
    const char *fileVersionText; // "1, 0, 0, 1"
    const char *productVersion;
    const char *productVersionText;
    const char *fileDescription;
    const char *internalName;
    const char *productName;
    const char *companyName;
    const char *language;
    const char *fileType;
};

// Defined by the application.
const VersionRecord &ProgramVersion();
