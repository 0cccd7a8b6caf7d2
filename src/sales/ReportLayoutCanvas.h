#pragma once
#include "ReportLayout.h"
#include "ReportLayoutPainter.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class TControlMover;

// The design surface of a report layout: its bands one below the other on a white page,
// each element a widget of its own that the shared mover moves and resizes. A double
// click on a label or a memo opens an editor over it (at least 100 × 20 pixels) whose
// text goes to the element while it is typed. Every change is written to the layout at
// once. Arrow keys move the selected element, Shift+arrow keys resize it.
class TReportLayoutCanvas : public QWidget {
    Q_OBJECT
public:
    TReportLayoutCanvas(TReportLayout* layout, const QStringList& bands, int pageWidth,
                        ReportLayoutPainter::TTextOf sampleText, QWidget* parent = nullptr);
    ~TReportLayoutCanvas() override;

    // Builds the widgets again from the layout (after it was read anew).
    void Rebuild();
    TControlMover* Mover() const { return FMover; }
    QWidget* ItemWidget(const QString& name) const { return FItems.value(name.toLower()); }
    QWidget* Editor() const { return FEditor; }
    // Opens the in-place editor of a label or memo; false for other elements.
    bool EditText(const QString& name);
    void CloseEditor();

signals:
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Arrow keys move the selected element by a pixel; with Shift they resize it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void geometryChanged(QWidget* item);

    TReportLayout* FLayout;
    QStringList FBands;
    int FPageWidth;
    ReportLayoutPainter::TTextOf FSampleText;
    TControlMover* FMover;
    QHash<QString, QWidget*> FItems;  // lower-case name → widget
    QList<QWidget*> FBandWidgets;
    QPointer<QWidget> FEditor;
};
