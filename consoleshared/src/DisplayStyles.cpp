#include <consoleshared/DisplayStyles.h>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <iterator>

namespace dud::consoleshared {

namespace {

struct StyleColours {
    QRgb window, windowText, base, alternate, text, button, buttonText, highlight, highlightedText, dark;
};

// Blue, black, silver, aqua: the menus, panes and tree of each are told apart at a glance.
constexpr StyleColours kStyles[] = {
    {0xFFC4D8F0, 0xFF0B2A55, 0xFFF4F8FE, 0xFFE2ECFA, 0xFF0B2A55, 0xFFB2CBEC, 0xFF0B2A55, 0xFF2F6BC2, 0xFFFFFFFF, 0xFF5B7FB0},
    {0xFF2B2B2E, 0xFFE6E6E6, 0xFF1C1C1E, 0xFF303034, 0xFFE6E6E6, 0xFF3A3A3E, 0xFFE6E6E6, 0xFFE08A1E, 0xFF111111, 0xFF111112},
    {0xFFE3E5E8, 0xFF202226, 0xFFFFFFFF, 0xFFF0F1F3, 0xFF202226, 0xFFD2D5DA, 0xFF202226, 0xFF7D8896, 0xFFFFFFFF, 0xFF9DA3AB},
    {0xFFA8E6DC, 0xFF053B3A, 0xFFF0FBFA, 0xFFDDF4F1, 0xFF053B3A, 0xFF9ED9D3, 0xFF053B3A, 0xFF109C94, 0xFFFFFFFF, 0xFF4A9C96},
};
static_assert(std::size(kStyles) == kLastPaletteStyle - kFirstPaletteStyle + 1);

} // namespace

bool displayStylePalette(int id, QPalette& out) {
    if (id < kFirstPaletteStyle || id > kLastPaletteStyle)
        return false;
    const StyleColours& c = kStyles[id - kFirstPaletteStyle];
    QPalette p;
    p.setColor(QPalette::Window, QColor::fromRgba(c.window));
    p.setColor(QPalette::WindowText, QColor::fromRgba(c.windowText));
    p.setColor(QPalette::Base, QColor::fromRgba(c.base));
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(c.alternate));
    p.setColor(QPalette::Text, QColor::fromRgba(c.text));
    p.setColor(QPalette::Button, QColor::fromRgba(c.button));
    p.setColor(QPalette::ButtonText, QColor::fromRgba(c.buttonText));
    p.setColor(QPalette::Highlight, QColor::fromRgba(c.highlight));
    p.setColor(QPalette::HighlightedText, QColor::fromRgba(c.highlightedText));
    p.setColor(QPalette::ToolTipBase, QColor::fromRgba(c.base));
    p.setColor(QPalette::ToolTipText, QColor::fromRgba(c.text));
    p.setColor(QPalette::Dark, QColor::fromRgba(c.dark));
    p.setColor(QPalette::Mid, QColor::fromRgba(c.dark).lighter(130));
    p.setColor(QPalette::Light, QColor::fromRgba(c.button).lighter(130));
    p.setColor(QPalette::PlaceholderText, QColor::fromRgba(c.dark));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(c.dark));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(c.dark));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgba(c.dark));
    out = p;
    return true;
}

bool applyDisplayStyle(int id) {
    QPalette palette;
    if (!displayStylePalette(id, palette))
        return false;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create("Fusion"))
            QApplication::setStyle(fusion);   // the application owns it
    }
    QApplication::setPalette(palette);
    return true;
}

} // namespace dud::consoleshared
