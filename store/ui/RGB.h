#pragma once
// The colour value of the hand-built views: four doubles and the QColor drawn with them.
//
// A QColor keeps 16 bits per component, so 0.5 reads back as 0.50000763; the doubles are the
// value and are never read back from the colour (only RGB(QColor) reads a colour). Nothing is
// clamped: components outside 0–1 go to the colour as they are.

#include <QColor>
#include <QString>

namespace marlix {

// The five named greys a colour is compared with when it becomes an RGB. Ours, not Qt's:
// Qt::lightGray, Qt::gray and Qt::darkGray have other levels.
namespace NamedColor {
QColor white();     // level 1
QColor lightGray(); // level 2/3
QColor gray();      // level 0.5
QColor darkGray();  // level 1/3
QColor black();     // level 0
QColor yellow();    // 1, 1, 0
} // namespace NamedColor

class RGB {
public:
    RGB(double r, double g, double b, double a);
    RGB(double r, double g, double b);
    // A colour as it is drawn; one of the named greys becomes its exact level.
    explicit RGB(const QColor& color);
    // Three 0–255 components, alpha 1.
    static RGB fromRedGreenBlue(int red, int green, int blue);

    double r = 0, g = 0, b = 0, a = 1;

    const QColor& nsColor() const { return nsColor_; }

    // Shared constants; setters exist for callers that theme the views, none does today.
    static RGB black();
    static RGB white();
    static RGB gray();
    static void setBlack(const RGB& value);
    static void setWhite(const RGB& value);
    static void setGray(const RGB& value);

    friend RGB operator+(const RGB& left, const RGB& right);
    friend RGB operator-(const RGB& left, const RGB& right);
    friend RGB operator*(const RGB& value, double factor);

    // this + (other − this) × fraction on all four components, alpha too.
    RGB blend(const RGB& other, double fraction) const;
    RGB lighter(double fraction) const;
    RGB grayer(double fraction) const;
    RGB darker(double fraction) const;

    static QColor lighter(const QColor& color, double fraction);
    static QColor grayer(const QColor& color, double fraction);
    static QColor darker(const QColor& color, double fraction);

    // "(r:0.5, g:0.5, b:0.5)": shortest round-trip numbers, alpha not shown.
    QString description() const;

private:
    QColor nsColor_;
};

// 0xRRGGBB, alpha 1; bits above 23 are ignored.
QColor colorFromHex(unsigned long long hex);
QColor withAlpha(const QColor& color, double alpha);

} // namespace marlix
