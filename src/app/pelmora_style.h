#pragma once

#include <QProxyStyle>

// Fusion with indicators of our own: check boxes and radio buttons drawn in the theme's accent
// colour, which Fusion's palette-derived ones do not show well on dark grey, and a toolbar
// overflow chevron that shows on it.
class PelmoraStyle : public QProxyStyle {
    Q_OBJECT
public:
    PelmoraStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};
