#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QToolButton;
class TOutLookBar;

// One section of an outlook bar: a header 20 pixels high (a flat button as wide as
// the section showing Caption) and below it a scrolling body. Only the bar's active
// section shows its body; the others show their header alone.
class TOutLookSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int HeaderHeight = 20;

    // Appends the section to `bar` (which lays it out from then on).
    TOutLookSection(TOutLookBar* bar, const QString& caption);
    ~TOutLookSection() override;

    QString Caption() const;
    void SetCaption(const QString& caption);
    // The widget shown in the body (owned by the section from then on); it is resized
    // to the body's width, and the body scrolls when it is taller than the room left.
    void SetContent(QWidget* content);
    QWidget* Content() const;
    QToolButton* HeaderButton() const { return FButton; }
    QScrollArea* Body() const { return FBody; }
    TOutLookBar* Bar() const { return FBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TOutLookBar;
    void setBodyShown(bool shown);

    QPointer<TOutLookBar> FBar;
    QToolButton* FButton = nullptr;
    QScrollArea* FBody = nullptr;
};

// A container of stacked sections, as on the left of the main window: the visible
// sections are stacked from the top in the order they were added; every section takes
// its header height except the active one, which takes the bar's height less one
// header height for every other visible section. Hidden sections take no room. The
// layout is redone when the bar is resized, the active section changes, or a section
// is shown, hidden or destroyed.
//
// A click on the header of a section that is not active first asks OnChanging, which
// may clear `allow` to refuse; unless refused the section becomes active and OnChange
// follows. A click on the active section's header calls OnChange alone. Setting the
// active section from code calls neither.
class TOutLookBar : public QWidget {
    Q_OBJECT
public:
    explicit TOutLookBar(QWidget* parent = nullptr);
    ~TOutLookBar() override;

    TOutLookSection* AddSection(const QString& caption);
    int SectionCount() const;
    TOutLookSection* Section(int index) const;  // nullptr outside 0 … SectionCount() − 1
    int IndexOf(const TOutLookSection* section) const;

    TOutLookSection* ActiveSection() const;
    void SetActiveSection(TOutLookSection* section);  // a section of another bar is ignored
    int ActiveSectionIndex() const;                    // -1 when there is none
    void SetActiveSectionIndex(int index);             // outside 0 … count − 1: ignored

    std::function<void(TOutLookSection* section, bool& allow)> OnChanging;
    std::function<void(TOutLookSection* section)> OnChange;

    // Places the sections (done by itself on every change listed above).
    void DoLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TOutLookSection;
    void attach(TOutLookSection* section);
    void detach(TOutLookSection* section);
    void headerClicked(TOutLookSection* section);

    QList<QPointer<TOutLookSection>> FSections;
    QPointer<TOutLookSection> FActive;
};
