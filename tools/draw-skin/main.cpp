// Draws the browser's skin artwork into a folder (assets/skin). The pictures
// are committed; run this again after changing a drawing:
//   build/tools/draw-skin/kelbo-draw-skin assets/skin
// and for the desktop's icons (packaging/icons):
//   build/tools/draw-skin/kelbo-draw-skin --icons packaging/icons
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

#include "browser/shell/core/logic/design.h"

namespace {

// Buttons are drawn at the window's own design sizes.
using kelbo::shell::Bounds;
namespace d = kelbo::shell::design;

// Output folder, set once in main from the last argument. Save and DesktopIcons build every path
// from it, so it must be set before any drawing runs.
QString g_folder;

// Shared palette. Buttons pass these colours through Tone, so every state is derived from the same
// base.
const QColor kBlue(0x2f, 0x7c, 0xd6);
const QColor kBlueDark(0x1d, 0x5c, 0xad);
const QColor kOrange(0xff, 0x7a, 0x1a);
const QColor kOrangeDark(0xe0, 0x5a, 0x00);
const QColor kGreen(0x1f, 0x9d, 0x55);

enum class State { Normal, Hover, Pressed, Disabled };
// Normal has no suffix, so the base picture is NAME.png and the others are NAME_hover.png,
// NAME_pressed.png and NAME_disabled.png.
const char* Suffix(State s) {
    switch (s) {
        case State::Hover:
            return "_hover";
        case State::Pressed:
            return "_pressed";
        case State::Disabled:
            return "_disabled";
        default:
            return "";
    }
}

QFont UiFont(int pixels, bool bold = false) {
    // Sizes are set in pixels, not points, so captions come out the same size whatever the screen;
    // if the named family is missing, Qt's font matching picks another.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void Save(const QImage& image, const QString& name) {
    // A failed write is reported on stderr, but the run continues and still exits with 0.
    const QString path = g_folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QImage Canvas(int w, int h) {
    // A transparent fill leaves every unpainted pixel, such as rounded corners, see-through in the
    // PNG.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Draws one picture per state with `draw(painter, rect, state)`.
void Stateful(const QString& name, int w, int h,
              const std::function<void(QPainter&, QRectF, State)>& draw,
              std::initializer_list<State> states = {State::Normal, State::Hover, State::Pressed,
                                                     State::Disabled}) {
    // Each state gets a fresh canvas and painter, and the painter is ended before saving so all
    // drawing has reached the image.
    for (State s : states) {
        QImage image = Canvas(w, h);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p, QRectF(0, 0, w, h), s);
        p.end();
        Save(image, name + QString::fromLatin1(Suffix(s)));
    }
}

// A button's pictures at the size the window gives it.
void Stateful(const QString& name, const Bounds& bounds,
              const std::function<void(QPainter&, QRectF, State)>& draw) {
    // Width and height come from the window's design bounds, so each picture matches the button it
    // fills.
    Stateful(name, bounds.width, bounds.height, draw);
}

QColor Tone(QColor c, State s) {
    // Hover lightens to 112%, pressed darkens by a factor of 1.15, and disabled drops to the
    // colour's grey level lightened to 135%. All four states thus come from one base colour.
    if (s == State::Hover) return c.lighter(112);
    if (s == State::Pressed) return c.darker(115);
    if (s == State::Disabled) {
        const int g = qGray(c.rgb());
        return QColor(g, g, g).lighter(135);
    }
    return c;
}

// A glossy round-cornered plate, the base of the toolbar buttons.
void Plate(QPainter& p, QRectF r, QColor top, QColor bottom, State s, qreal radius) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Tone(top, s));
    g.setColorAt(1, Tone(bottom, s));
    // The border is the bottom colour darkened a further 20% and then toned for the state, so it
    // always sits darker than the fill.
    p.setPen(QPen(Tone(bottom.darker(120), s), 1));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // Soft highlight on the upper half.
    QRectF shine = r.adjusted(1.5, 1.5, -1.5, -r.height() / 2);
    QLinearGradient h(shine.topLeft(), shine.bottomLeft());
    // The highlight is fainter on disabled plates, so they look flatter.
    h.setColorAt(0, QColor(255, 255, 255, s == State::Disabled ? 60 : 110));
    h.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(h);
    p.drawRoundedRect(shine, radius - 1, radius - 1);
}

// A light toolbar button that only shows a frame when hovered or pressed.
void GhostPlate(QPainter& p, QRectF r, State s) {
    // Normal and disabled draw no plate, leaving only the icon. Pressed passes State::Normal, so
    // its chosen colours and full highlight are used without a second darkening.
    if (s == State::Hover)
        Plate(p, r.adjusted(1, 1, -1, -1), QColor(0xff, 0xff, 0xff), QColor(0xdd, 0xeb, 0xfa), s,
              5);
    if (s == State::Pressed)
        Plate(p, r.adjusted(1, 1, -1, -1), QColor(0xc9, 0xdc, 0xf2), QColor(0xe3, 0xee, 0xfa),
              State::Normal, 5);
}

// Round caps and joins keep line ends and corners smooth at small sizes.
QPen Stroke(QColor c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Draws a shaft 1.1 times size long centred on c, with an open head at the pointing end that is
// size tall and reaches back to 0.05 size past the centre. d flips every x offset, so left mirrors
// right. Example: size 14 gives a 15.4-unit shaft.
void Arrow(QPainter& p, QPointF c, qreal size, bool left, QColor colour, qreal width) {
    p.setPen(Stroke(colour, width));
    p.setBrush(Qt::NoBrush);
    const qreal d = left ? -1 : 1;
    p.drawLine(QPointF(c.x() - d * size * 0.55, c.y()), QPointF(c.x() + d * size * 0.55, c.y()));
    QPainterPath head;
    head.moveTo(c.x() + d * size * 0.05, c.y() - size * 0.5);
    head.lineTo(c.x() + d * size * 0.55, c.y());
    head.lineTo(c.x() + d * size * 0.05, c.y() + size * 0.5);
    p.drawPath(head);
}

void Toolbar() {
    // A 16 by 60 strip: a 34-pixel upper gradient and a 26-pixel lower one, a divider at row 33, a
    // white line at row 34 painted over the lower gradient's first row, and a bottom border at row
    // 59.
    QImage image = Canvas(16, 60);
    QPainter p(&image);
    QLinearGradient top(0, 0, 0, 34);
    top.setColorAt(0, QColor(0xfb, 0xfd, 0xff));
    top.setColorAt(1, QColor(0xe2, 0xee, 0xfb));
    p.fillRect(0, 0, 16, 34, top);
    QLinearGradient bottom(0, 34, 0, 60);
    bottom.setColorAt(0, QColor(0xee, 0xf5, 0xfd));
    bottom.setColorAt(1, QColor(0xdc, 0xea, 0xf8));
    p.fillRect(0, 34, 16, 26, bottom);
    p.fillRect(0, 33, 16, 1, QColor(0xc8, 0xdb, 0xf0));
    p.fillRect(0, 34, 16, 1, QColor(0xff, 0xff, 0xff));
    p.fillRect(0, 59, 16, 1, QColor(0xa9, 0xc4, 0xe2));
    p.end();
    Save(image, QStringLiteral("toolbar"));
}

void NavigationButtons() {
    // Back: the big round button that leads the toolbar.
    Stateful(QStringLiteral("backbutton"), d::B_IEBack, [](QPainter& p, QRectF r, State s) {
        // The circle and its highlight use fixed coordinates and ignore r, so they fit only the
        // back button's design size.
        const QRectF circle(2.5, 3.5, 30, 30);
        QLinearGradient g(circle.topLeft(), circle.bottomLeft());
        g.setColorAt(0, Tone(QColor(0x5a, 0xa5, 0xf0), s));
        g.setColorAt(1, Tone(kBlueDark, s));
        p.setPen(QPen(Tone(kBlueDark.darker(115), s), 1));
        p.setBrush(g);
        p.drawEllipse(circle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 70));
        p.drawEllipse(QRectF(6, 5.5, 23, 13));
        Arrow(p, circle.center(), 14, true, Qt::white, 3);
        Q_UNUSED(r);
    });
    Stateful(QStringLiteral("qjbutton"), d::B_IEQJ, [](QPainter& p, QRectF r, State s) {
        GhostPlate(p, r, s);
        // Same arrow as the back button but pointing right, thinner, and tinted blue on a ghost
        // plate.
        Arrow(p, r.center(), 13, false, Tone(kBlue, s), 2.6);
    });
    Stateful(QStringLiteral("sxbutton"), d::B_IESX, [](QPainter& p, QRectF r, State s) {
        GhostPlate(p, r, s);
        const QPointF c = r.center();
        const QRectF arc(c.x() - 7, c.y() - 7, 14, 14);
        p.setPen(Stroke(Tone(kGreen, s), 2.4));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 60 and sweeping 290 degrees leaves a 70-degree gap at the upper right, where
        // the filled head is drawn.
        p.drawArc(arc, 60 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(c.x() + 3.2, c.y() - 10.2);
        head.lineTo(c.x() + 7.8, c.y() - 6.6);
        head.lineTo(c.x() + 2.6, c.y() - 3.8);
        head.closeSubpath();
        p.setBrush(Tone(kGreen, s));
        p.setPen(Stroke(Tone(kGreen, s), 1));
        p.drawPath(head);
    });
    Stateful(QStringLiteral("homebutton"), d::B_IEPageHome, [](QPainter& p, QRectF r, State s) {
        GhostPlate(p, r, s);
        const QPointF c = r.center();
        QPainterPath roof;
        // An open roof chevron eight units either side of centre, a rounded body below it, and a
        // filled door in the body's lower middle.
        roof.moveTo(c.x() - 8, c.y() - 0.5);
        roof.lineTo(c.x(), c.y() - 8);
        roof.lineTo(c.x() + 8, c.y() - 0.5);
        p.setPen(Stroke(Tone(kOrange, s), 2.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roof);
        p.setPen(Stroke(Tone(kOrangeDark, s), 2));
        p.drawRoundedRect(QRectF(c.x() - 5.5, c.y() - 2, 11, 9), 1, 1);
        p.fillRect(QRectF(c.x() - 1.5, c.y() + 2.5, 3, 4.5), Tone(kOrangeDark, s));
    });
    Stateful(QStringLiteral("iegobutton"), d::B_GoIE, [](QPainter& p, QRectF r, State s) {
        QPainterPath shape;
        shape.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        // A rounded plate in the blue pair with a white right arrow; unlike the ghost buttons, it
        // shows its plate in every state.
        Plate(p, r, QColor(0x63, 0xb1, 0xf5), kBlue, s, 4);
        Arrow(p, r.center(), 12, false, Qt::white, 2.6);
    });
}

void WideButtons() {
    // The branded search: caption drawn by the button, a magnifier on the left.
    Stateful(QStringLiteral("kbxbutton"), d::B_IEKbx, [](QPainter& p, QRectF r, State s) {
        // The lens and handle use fixed coordinates near the left edge, so they do not move with
        // the button's width.
        Plate(p, r, QColor(0xff, 0x9d, 0x3c), kOrangeDark, s, 4);
        p.setPen(Stroke(Qt::white, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(6, 7.5, 9, 9));
        p.drawLine(QPointF(13.6, 15.2), QPointF(17, 18.6));
    });
    // Builds a ghost button with an icon centred at x 11 and a 12-pixel caption from x 20. The
    // icon callback gets its centre and the state-toned blue.
    auto labelled = [](const QString& name, const Bounds& bounds, const QString& text,
                       const std::function<void(QPainter&, QPointF, QColor)>& icon) {
        const int w = bounds.width;
        Stateful(name, bounds, [=](QPainter& p, QRectF r, State s) {
            GhostPlate(p, r, s);
            const QColor ink = Tone(QColor(0x24, 0x46, 0x6d), s);
            icon(p, QPointF(11, r.center().y()), Tone(kBlue, s));
            p.setPen(ink);
            p.setFont(UiFont(12));
            // The caption box runs from x 20 to one pixel short of the right edge, so its width is
            // w - 21.
            p.drawText(QRectF(20, 0, w - 21, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        });
    };
    labelled(QStringLiteral("fxbutton"), d::B_Fenxiang, QStringLiteral("分享"),
             [](QPainter& p, QPointF c, QColor k) {
                 p.setPen(Stroke(k, 1.6));
                 p.setBrush(k);
                 // Three filled nodes, one on the left and two on the right, joined by two lines.
                 const QPointF a(c.x() + 4, c.y() - 5), b(c.x() - 4, c.y()),
                     d(c.x() + 4, c.y() + 5);
                 p.drawLine(a, b);
                 p.drawLine(b, d);
                 for (QPointF q : {a, b, d}) p.drawEllipse(q, 2.3, 2.3);
             });
    labelled(QStringLiteral("userbutton"), d::B_UserCenter, QStringLiteral("个人中心"),
             [](QPainter& p, QPointF c, QColor k) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(k);
                 p.drawEllipse(QPointF(c.x(), c.y() - 3.5), 3.4, 3.4);
                 QPainterPath body;
                 body.moveTo(c.x() - 6, c.y() + 6.5);
                 // The cubic rises from the lower left through control points above centre to the
                 // lower right; closing the path gives a filled half-dome for the shoulders.
                 body.cubicTo(c.x() - 6, c.y() - 0.5, c.x() + 6, c.y() - 0.5, c.x() + 6,
                              c.y() + 6.5);
                 body.closeSubpath();
                 p.drawPath(body);
             });
    labelled(QStringLiteral("meunbutton"), d::B_Meun, QStringLiteral("菜单"),
             [](QPainter& p, QPointF c, QColor k) {
                 p.setPen(Stroke(k, 1.8));
                 // Three 10-unit bars at vertical offsets -4, 0 and 4 from the centre.
                 for (int i = -1; i <= 1; ++i)
                     p.drawLine(QPointF(c.x() - 5, c.y() + 4 * i),
                                QPointF(c.x() + 5, c.y() + 4 * i));
             });
    Stateful(QStringLiteral("addtabbutton"), d::B_AddTab, [](QPainter& p, QRectF r, State s) {
        // A fixed 23 by 20 box inside the button. In Normal only the plus sign is drawn; other
        // states add the plate behind it.
        const QRectF plate(4, 8, 23, 20);
        if (s != State::Normal) {
            Plate(p, plate, QColor(0xff, 0xff, 0xff), QColor(0xd3, 0xe4, 0xf7), s, 4);
        }
        p.setPen(Stroke(Tone(kBlue, s), 2.4));
        const QPointF c = plate.center();
        p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
        Q_UNUSED(r);
    });
}

// The program's icon: a blue tile with a white K and a gold coin, drawn on a
// 64-unit grid and scaled, so every size is drawn rather than resampled.
QImage AppIcon(int size) {
    QImage icon = Canvas(size, size);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by size/64 lets all drawing use the 64-unit grid. At size 16, one unit is a quarter
    // pixel.
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(0x4d, 0x9c, 0xf0));
    g.setColorAt(1, kBlueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);
    p.setPen(Qt::white);
    // The font size is in grid units too, so the letter shrinks with the tile.
    p.setFont(UiFont(40, true));
    p.drawText(QRectF(4, 0, 46, 60), Qt::AlignCenter, QStringLiteral("K"));
    p.setBrush(QColor(0xff, 0xc6, 0x2b));
    p.setPen(QPen(QColor(0xe0, 0x95, 0x00), 2));
    p.drawEllipse(QRectF(36, 36, 22, 22));
    p.setPen(QColor(0x9a, 0x5b, 0x00));
    p.setFont(UiFont(15, true));
    // The symbol is centred in the same 22-unit box as the coin, so the two stay aligned at every
    // size.
    p.drawText(QRectF(36, 36, 22, 22), Qt::AlignCenter, QStringLiteral("¥"));
    p.end();
    return icon;
}

// The desktop's icon theme folders (hicolor/NxN/apps/ID.png) in the usual sizes.
void DesktopIcons(const QString& id) {
    // %1 fills both dimensions, so size 48 writes hicolor/48x48/apps/ID.png. Each folder is
    // created before its file is saved.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = g_folder + QStringLiteral("/hicolor/%1x%1/apps").arg(size);
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".png");
        if (!AppIcon(size).save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
}

// A square tile with a gradient from the colour lightened 18% down to the colour, rounded by
// radius, with bold white text centred on it.
void Badge(const QString& name, int size, QColor colour, const QString& text, qreal radius,
           int textPixels) {
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, colour.lighter(118));
    g.setColorAt(1, colour);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The half-pixel inset keeps the antialiased edge inside the canvas.
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), radius, radius);
    p.setPen(Qt::white);
    p.setFont(UiFont(textPixels, true));
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, text);
    p.end();
    Save(image, name);
}

void Icons() {
    Badge(QStringLiteral("hint_yuan"), 20, kGreen, QStringLiteral("¥"), 4, 15);
    Badge(QStringLiteral("weibo_sina"), 16, QColor(0xe6, 0x16, 0x2d), QStringLiteral("微"), 8, 10);
    Badge(QStringLiteral("weibo_qq"), 16, QColor(0x1d, 0x8f, 0xe0), QStringLiteral("腾"), 8, 10);
    struct Glyph {
        const char* name;
        QColor colour;
        const char* text;
    };
    // Each entry becomes a 14-pixel badge saved as glyph_ followed by its name, with radius 3 and
    // 10-pixel text.
    const Glyph glyphs[] = {
        {"b_taofx", QColor(0xff, 0x55, 0x00), "淘"},
        {"b_360buy", QColor(0xd7, 0x1c, 0x1c), "京"},
        {"b_dangdang", QColor(0xe8, 0x3f, 0x52), "当"},
        {"b_fkshop", QColor(0x1f, 0x5f, 0xa8), "凡"},
        {"b_tangou", QColor(0x2e, 0xa8, 0x4a), "团"},
        {"b_kaidi", QColor(0x8a, 0x5a, 0x2b), "递"},
        {"b_dyp", QColor(0x8e, 0x44, 0xad), "影"},
        {"b_sjcz", QColor(0x16, 0xa0, 0x85), "充"},
        {"b_djd", QColor(0xd3, 0x54, 0x00), "酒"},
        {"b_djp", QColor(0x29, 0x80, 0xb9), "机"},
    };
    for (const Glyph& g : glyphs) {
        // The names are ASCII and read as Latin-1; the captions are UTF-8 literals and need
        // fromUtf8.
        Badge(QStringLiteral("glyph_") + QString::fromLatin1(g.name), 14, g.colour,
              QString::fromUtf8(g.text), 3, 10);
    }

    // The same drawing as the desktop icons, saved once at 64 pixels among the skin pictures.
    Save(AppIcon(64), QStringLiteral("app_icon"));

    // Small pieces for the style sheet.
    for (bool hover : {false, true}) {
        // Normal shows a grey cross; hover adds a red disc behind a white cross.
        QImage close = Canvas(14, 14);
        QPainter c(&close);
        c.setRenderHint(QPainter::Antialiasing);
        if (hover) {
            c.setPen(Qt::NoPen);
            c.setBrush(QColor(0xe0, 0x4b, 0x4b));
            c.drawEllipse(QRectF(0.5, 0.5, 13, 13));
        }
        c.setPen(Stroke(hover ? Qt::white : QColor(0x6f, 0x84, 0x9c), 1.6));
        c.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
        c.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
        c.end();
        Save(close, hover ? QStringLiteral("close_hover") : QStringLiteral("close"));
    }
    QImage down = Canvas(10, 6);
    QPainter d(&down);
    d.setRenderHint(QPainter::Antialiasing);
    d.setPen(Qt::NoPen);
    d.setBrush(QColor(0x4a, 0x6a, 0x90));
    // A filled downward triangle spanning the full width, with its point at the bottom centre.
    d.drawPolygon(QPolygonF({QPointF(0.5, 0.5), QPointF(9.5, 0.5), QPointF(5, 5.5)}));
    d.end();
    Save(down, QStringLiteral("arrow_down"));
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen is chosen only when the caller has set no platform, so the tool runs without a
    // display. It must be set before QGuiApplication is built, and that object must exist before
    // fonts are used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Accepted forms are FOLDER, or --icons FOLDER; anything else prints usage and exits with 2.
    // With a single argument, that argument is the folder even if it reads --icons.
    const bool icons = argc == 3 && qstrcmp(argv[1], "--icons") == 0;
    if (argc != 2 && !icons) {
        std::fprintf(stderr,
                     "usage: kelbo-draw-skin FOLDER\n       kelbo-draw-skin --icons FOLDER\n");
        return 2;
    }
    // The folder is the last argument in both forms and is decoded with the local 8-bit encoding.
    g_folder = QString::fromLocal8Bit(argv[argc - 1]);
    // Made up front so Save can write straight into it; DesktopIcons makes its own subfolders.
    QDir().mkpath(g_folder);
    if (icons) {
        // Icon mode writes only the theme icons under this id and draws no skin.
        DesktopIcons(QStringLiteral("com.kelbo.kelboie"));
        return 0;
    }
    Toolbar();
    NavigationButtons();
    WideButtons();
    Icons();
    return 0;
}
