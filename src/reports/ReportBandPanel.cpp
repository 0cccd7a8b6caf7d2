/*
 * Draws one designer band as a white, bordered frame with an optional grey caption in its
 * lower-right corner, and reports mouse presses on the frame through Clicked.
 */
#include "ReportBandPanel.h"

#include <QMouseEvent>
#include <QPainter>

TReportBandPanel::TReportBandPanel(int number, const QString& caption, QWidget* parent)
    : QFrame(parent)
    , FNumber(number)
    , FCaption(caption)
{
    setObjectName(QStringLiteral("Band_%1").arg(number));
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this frame's object name, so the style stays on the frame and does not
    // pass to child widgets.
    setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #a0a0a0; }").arg(objectName()));
}

void TReportBandPanel::GrowTo(int bottom)
{
    if (bottom > minimumHeight())
        setMinimumHeight(bottom);
}

void TReportBandPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (FCaption.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.setFont(font());
    painter.drawText(rect().adjusted(0, 0, -6, -3), Qt::AlignRight | Qt::AlignBottom, FCaption);
}

void TReportBandPanel::mousePressEvent(QMouseEvent* event)
{
    // The position is in panel coordinates.
    emit Clicked(this, event->position().toPoint(), event->button());
    QFrame::mousePressEvent(event);
}
