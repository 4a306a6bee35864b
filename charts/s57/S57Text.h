#pragma once
// One chart text handed by the renderers to the text layer (S57TextModel): the text, its anchor
// in chart points (y up), and how it is drawn. Immutable.

#include <QPointF>
#include <QString>

#include <memory>

namespace marlix {

class S57Text {
public:
    // `framed`: drawn on a filled, outlined box; `large`: the large text class (bold, bigger).
    S57Text(QString text, bool framed, bool large, bool italic, const QPointF& positionOnChart)
        : text_(std::move(text)), position_(positionOnChart), filledFrame_(framed), largeText_(large), italic_(italic)
    {
    }
    static std::shared_ptr<const S57Text> s57TextWithString(QString text, bool framed, bool large, bool italic,
                                                            const QPointF& positionOnChart)
    {
        return std::make_shared<const S57Text>(std::move(text), framed, large, italic, positionOnChart);
    }

    const QString& text() const { return text_; }
    const QPointF& positionOnChart() const { return position_; }
    bool filledFrame() const { return filledFrame_; }
    bool largeText() const { return largeText_; }
    bool italic() const { return italic_; }

private:
    QString text_;
    QPointF position_;
    bool filledFrame_;
    bool largeText_;
    bool italic_;
};

} // namespace marlix
