#pragma once

#include <QFont>

// The windows' own font, Arial, at a size in points.
inline QFont arial(qreal points, bool bold = false, bool italic = false)
{
    QFont font;
    // Liberation Sans has Arial's metrics, so captions fit and texts wrap alike where Arial is
    // not installed.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}
