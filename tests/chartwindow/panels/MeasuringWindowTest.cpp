// The measuring window beside the cursor: whatever face the desktop gives, the widest position
// of each format fits the window's fixed width, hemisphere letter included.

#include "chartwindow/PositionController.h"
#include "core/UnitsModel.h"

#include <QDir>
#include <QFontMetrics>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace marlix {
namespace {

TEST(MeasuringWindow, TheWidestPositionOfEachFormatFitsTheWindow)
{
    const uint32_t saved = UnitsModel::units()->positionFormatUnits();
    for (const uint32_t format : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(format);
        UnitsModel::units()->setPositionFormatUnits(format);
        PositionController measuring;
        measuring.showPosition(QPointF(-178.8888, -88.8888));
        measuring.setPosition(QPointF(100, 100), false);
        const int width = measuring.positionWindow()->width();
        EXPECT_EQ(width, PositionController::widthForPositionFormat(format));
        const QFontMetrics metrics(measuring.positionWindow()->font());
        for (const QString& shown : {measuring.latitudeText(), measuring.longitudeText()}) {
            ASSERT_FALSE(shown.trimmed().isEmpty());
            EXPECT_LE(metrics.horizontalAdvance(shown), PositionController::textRoom(width)) << shown.toStdString();
        }
        EXPECT_GE(measuring.fontPixelSize(), 7);
        EXPECT_LE(measuring.fontPixelSize(), 11);
        if (const QString dir = qEnvironmentVariable("MARLIX_SCREENSHOT_DIR"); !dir.isEmpty() && format == 0)
            measuring.positionWindow()->grab().save(QDir(dir).filePath("measuring-window.png"));
        // The size stays as the mouse moves on to shorter positions.
        const int pixels = measuring.fontPixelSize();
        measuring.showPosition(QPointF(1, 1));
        measuring.setPosition(QPointF(120, 100), false);
        EXPECT_EQ(measuring.fontPixelSize(), pixels);
    }
    UnitsModel::units()->setPositionFormatUnits(saved);
}

} // namespace
} // namespace marlix
