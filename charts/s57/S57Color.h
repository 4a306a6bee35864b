#pragma once
// One entry of the S-57 colour table: a display colour and its name ("white", "amber", ...).

#include <QColor>
#include <QString>

namespace marlix {

class S57Color {
public:
    S57Color(QColor color, QString name) : color_(color), description_(std::move(name)) {}

    const QColor& color() const { return color_; }
    const QString& description() const { return description_; }

private:
    QColor color_;
    QString description_;
};

} // namespace marlix
