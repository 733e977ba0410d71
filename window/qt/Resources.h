// The compiled-in resources as Qt types.
#pragma once

#include "window/Icon.h"

#include <QIcon>
#include <QString>

// The icon resource id with all its pictures, and its drawing rendered at
// the sizes they lack; a null icon when there is none.
QIcon LoadIcon(int id);

// The string resource id; empty when there is none.
QString LoadString(int id);

struct Icon::Pictures {
    QIcon icon;
};

// The pictures of icon; a null QIcon for a null one.
QIcon QtIcon(const Icon &icon);
