/*
 * Builds Qt icons and strings from the UTF-8 resource table; an unknown id gives a null icon or an
 * empty string.
 */
#include "Resources.h"

#include "ResourceTable.h"

QIcon LoadIcon(int id)
{
    QIcon icon;
    for (std::string_view picture : IconPictures(id))
        icon.addFile(QString::fromUtf8(picture.data(), static_cast<qsizetype>(picture.size())));
    return icon;
}

QString LoadString(int id)
{
    const std::string_view text = LoadResourceString(id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
