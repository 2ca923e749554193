/*
 * Paints the updater banner in code: a diagonal gradient, a translucent ellipse, an emblem of a
 * ring with an arrowhead and a downward arrow, and a bold title over a smaller subtitle.
 */
#include "updater/renova_banner.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kelbo::renova {

QPixmap MakeBanner() {
    QPixmap banner(433, 55);
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 433, 55);
    sky.setColorAt(0.0, QColor(0x0b, 0x4f, 0x8a));
    sky.setColorAt(1.0, QColor(0x2a, 0x9d, 0xc8));
    painter.fillRect(banner.rect(), sky);

    // A pale arc across the right side, for depth.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 28));
    // Centred below the bottom edge at y 70 with half-height 60, so only its top part, from y 10,
    // falls inside the 55-pixel-high pixmap.
    painter.drawEllipse(QPointF(400, 70), 120, 60);

    // Emblem: a circular arrow around a downward arrow.
    const QPointF centre(30, 27.5);
    QPen ring(QColor(255, 255, 255), 3.5, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // Qt measures arc angles in sixteenths of a degree. The ring starts at 100 degrees and sweeps
    // 300, ending at 40 and leaving a 60-degree gap at the upper right.
    painter.drawArc(QRectF(centre.x() - 17, centre.y() - 17, 34, 34), 100 * 16, 300 * 16);
    QPainterPath head;
    head.moveTo(centre.x() - 3, centre.y() - 23);
    head.lineTo(centre.x() + 6, centre.y() - 17);
    head.lineTo(centre.x() - 3, centre.y() - 11);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(head);
    painter.fillRect(QRectF(centre.x() - 2, centre.y() - 9, 4, 11), Qt::white);
    QPainterPath down;
    down.moveTo(centre.x() - 7, centre.y() + 1);
    down.lineTo(centre.x() + 7, centre.y() + 1);
    down.lineTo(centre.x(), centre.y() + 9);
    down.closeSubpath();
    painter.drawPath(down);

    QFont title;
    // The listed fonts are tried in order, so a system lacking the first falls back to the next.
    title.setFamilies({"Noto Sans CJK SC", "NSimSun", "SimSun"});
    title.setPixelSize(20);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(60, 6, 360, 26), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8("Vantor 升级程序"));
    QFont subtitle = title;
    subtitle.setBold(false);
    subtitle.setPixelSize(12);
    painter.setFont(subtitle);
    painter.setPen(QColor(220, 238, 250));
    painter.drawText(QRectF(61, 32, 360, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8("正在为您更新到最新版本"));
    return banner;
}

}  // namespace kelbo::renova
