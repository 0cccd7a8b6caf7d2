#pragma once
#include <QFrame>

// One band of the report designer: a horizontal panel numbered by its tag, its caption
// in grey at the lower right. A click on the panel (not on an item) is reported.
class TReportBandPanel : public QFrame {
    Q_OBJECT
public:
    TReportBandPanel(int number, const QString& caption, QWidget* parent = nullptr);
    int Number() const { return FNumber; }
    QString Caption() const { return FCaption; }
    // Grows (never shrinks) to hold `bottom` (band coordinates).
    void GrowTo(int bottom);

signals:
    void Clicked(TReportBandPanel* band, const QPoint& pos, Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int FNumber;
    QString FCaption;
};
