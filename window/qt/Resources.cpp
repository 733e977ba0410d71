/*
 * Turns resource ids into icons and translated strings. Both icon loaders share one path: LoadIcon
 * gathers an id's pictures in table order, and AddDrawing renders SVG files at the sizes still
 * lacking.
 */
#include "window/qt/Resources.h"

#include "l10n/Translate.h"
#include "window/ResourceTable.h"

#include <QImageReader>
#include <QPixmap>

namespace {

// A drawing goes in rendered at these sizes, where no picture has the size
// already: a window, a tray and an icon control at 100 % to 400 %.
constexpr int kDrawnSizes[] = { 22, 24, 44, 48, 64, 96, 128, 256 };

void AddDrawing(QIcon &icon, const QString &file)
{
    // Taken once, before rendering, so only pictures listed ahead of the drawing count: with just
    // a 48x48 one, the other seven sizes are rendered.
    const QList<QSize> pictures = icon.availableSizes();
    for (const int size : kDrawnSizes) {
        if (pictures.contains(QSize(size, size)))
            continue;
        QImageReader reader(file);
        // Set before read(), so that the drawing is rendered at this size, not scaled afterwards
        // as pixels.
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
}

} // namespace

QIcon LoadIcon(int id)
{
    QIcon icon;
    for (std::string_view picture : IconPictures(id)) {
        const QString file = QString::fromUtf8(picture.data(), static_cast<qsizetype>(picture.size()));
        if (file.endsWith(QLatin1String(".svg")))
            AddDrawing(icon, file);
        else
            icon.addFile(file);
    }
    return icon;
}

QString LoadString(int id)
{
    return QString::fromStdString(TrText(LoadResourceString(id)));
}

Icon Icon::Load(int id)
{
    QIcon icon = ::LoadIcon(id);
    if (icon.isNull())
        return Icon();
    return Icon(std::make_shared<const Pictures>(Pictures { std::move(icon) }));
}

QIcon QtIcon(const Icon &icon)
{
    // The null test comes first because Get() is dereferenced.
    return icon.IsNull() ? QIcon() : icon.Get()->icon;
}

std::string LoadStringResource(int id)
{
    return TrText(LoadResourceString(id));
}
