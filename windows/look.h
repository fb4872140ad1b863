#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>

// The look that the windows share: their dark teal, their Arial fonts, the program's icon, and
// places and sizes written in twips as the windows were drawn.

// The dashboard's and the About window's background, and the text of the log's header.
inline constexpr QColor teal(0, 64, 64);

// Twips at 96 dots per inch; a width that is no whole number of pixels goes to the nearest.
inline constexpr int twipsPerPixel = 15;

inline int pixels(int twips)
{
    return qRound(double(twips) / twipsPerPixel);
}

inline QSize twips(int width, int height)
{
    return {pixels(width), pixels(height)};
}

inline QRect twips(int left, int top, int width, int height)
{
    return {QPoint(pixels(left), pixels(top)), twips(width, height)};
}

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

// The one icon of the main window and of every window inside it.
inline QIcon applicationIcon()
{
    return QIcon(QStringLiteral(":/images/daq.ico"));
}
