#include "ReportBandPanel.h"

#include <QMouseEvent>
#include <QPainter>

TReportBandPanel::TReportBandPanel(int number, const QString& caption, QWidget* parent)
    : QFrame(parent)
    , FNumber(number)
    , FCaption(caption)
{
    setObjectName(QStringLiteral("Band_%1").arg(number));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, QColor(0xc0, 0xc0, 0xc0));
    setPalette(p);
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
    painter.setPen(Qt::gray);
    painter.drawText(rect().adjusted(0, 0, -6, -3), Qt::AlignRight | Qt::AlignBottom, FCaption);
}

void TReportBandPanel::mousePressEvent(QMouseEvent* event)
{
    emit Clicked(this, event->position().toPoint(), event->button());
    QFrame::mousePressEvent(event);
}
