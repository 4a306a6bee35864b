/*
 * Builds a colour entry, converting its CIE values once at construction; the converter is used
 * here but not kept.
 */
#include "charts/s52/S52Ccie.h"

#include "charts/s52/OldS52Color.h"

namespace marlix {

S52Ccie::S52Ccie(const QString& ctok, float x, float y, float luminance, const QString& usage,
                 const OldS52Color& converter)
    : ctokString_(ctok),
      color_(converter.colorFromCIE(x, y, luminance)),
      x_(x),
      y_(y),
      luminance_(luminance),
      usage_(usage)
{
}

} // namespace marlix
