#pragma once
// One colour of a colour table: its 5-letter token ("CHBLK", "DEPCN") and the display colour
// worked out from its CIE values when the library was read. Immutable.

#include <QColor>
#include <QHash>
#include <QString>

#include <memory>

namespace marlix {

class OldS52Color;

class S52Ccie {
public:
    // A colour table: token to colour.
    using Dictionary = QHash<QString, std::shared_ptr<const S52Ccie>>;

    // The colour of token `ctok` at CIE 1931 (x, y) and luminance (cd/m²), converted by
    // `converter`; the usage letter is kept but not used.
    S52Ccie(const QString& ctok, float x, float y, float luminance, const QString& usage,
            const OldS52Color& converter);

    const QString& ctok() const { return ctokString_; }
    // The display colour, opaque; invalid when no colour conversion was available.
    const QColor& color() const { return color_; }
    float x() const { return x_; }
    float y() const { return y_; }
    float luminance() const { return luminance_; }
    const QString& usage() const { return usage_; }

private:
    QString ctokString_;
    QColor color_;
    float x_ = 0;
    float y_ = 0;
    float luminance_ = 0;
    QString usage_;
};

} // namespace marlix
