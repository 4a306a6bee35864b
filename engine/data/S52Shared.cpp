// The Qt side of the engine's presentation library: display colours and the shipped resource.

#include "engine/data/S52.h"

#include "charts/s52/OldS52Color.h"
#include "charts/s52/S52DaiReader.h"
#include "platform/Bundle.h"

#include <QColor>

namespace marlix {

namespace {

// The one converter of the process, made by the first colour asked for and kept. Its
// conversion reads only what it read when it was made, so threads share it.
const OldS52Color& converter()
{
    static const std::unique_ptr<OldS52Color> shared = OldS52Color::s52ColoQr();
    return *shared;
}

} // namespace

QColor S52Color::color() const
{
    std::call_once(made_, [this] {
        const QColor made = converter().colorFromCIE(x_, y_, luminance_);
        if (made.isValid()) {
            rgb_ = made.rgba();
            hasColor_ = true;
        }
    });
    return hasColor_ ? QColor::fromRgba(rgb_) : QColor();
}

void S52::loadShared()
{
    const QString path = Bundle::pathForResource(
        QString::fromLatin1(S52DaiReader::kPresentationLibraryName.data(),
                            qsizetype(S52DaiReader::kPresentationLibraryName.size())),
        QString::fromLatin1(S52DaiReader::kPresentationLibraryType.data(),
                            qsizetype(S52DaiReader::kPresentationLibraryType.size())));
    if (path.isEmpty())
        return;
    loadShared(path.toStdString());
}

} // namespace marlix
