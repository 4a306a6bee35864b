#pragma once
// Synthetic chart files for the raster chart tests, written through tools/kap-writer.

#include "tools/kap-writer/KapWriter.h"

#include <QDir>
#include <QString>

#include <string>

namespace marlix::test {

// A small chart with four reference points at the corners of 1 x 1 degree and four outline
// vertices: no polynomials, so the reader fits order 1.
inline kapwriter::Chart cornerChart(std::uint32_t width = 64, std::uint32_t height = 48)
{
    kapwriter::Chart c;
    c.width = width;
    c.height = height;
    const double r = width - 1, b = height - 1;
    c.references = {{0, 0, 11, 20}, {r, 0, 11, 21}, {r, b, 10, 21}, {0, b, 10, 20}};
    c.outline = {{11, 20}, {11, 21}, {10, 21}, {10, 20}};
    return c;
}

inline QString writeChart(const QString& dir, const QString& name, const std::string& bytes)
{
    const QString path = QDir(dir).filePath(name);
    kapwriter::writeFile(path.toStdString(), bytes);
    return path;
}

inline QString writeChart(const QString& dir, const QString& name, const kapwriter::Chart& chart)
{
    return writeChart(dir, name, kapwriter::fileBytes(chart));
}

} // namespace marlix::test
