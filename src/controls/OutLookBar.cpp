/*
 * Implements a side bar of stacked sections, each a header button over a scroll area. A section
 * attaches itself to its bar in its constructor and detaches in its destructor. The bar keeps
 * guarded pointers to its sections and to the active one, and watches each section's show and hide
 * through an event filter. DoLayout stacks the visible sections and tells each one whether to show
 * its body. Header clicks come back to the bar through headerClicked, which runs OnChanging and
 * OnChange.
 */
#include "OutLookBar.h"

#include <QEvent>
#include <algorithm>
#include <QFrame>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>

// ---------------------------------------------------------------------------
// TOutLookSection

TOutLookSection::TOutLookSection(TOutLookBar* bar, const QString& caption)
    : QWidget(bar)
    , FBar(bar)
{
    // The header fills the top HeaderHeight pixels (see resizeEvent); NoFocus keeps a click on it
    // from taking keyboard focus away from the content.
    FButton = new QToolButton(this);
    FButton->setObjectName(QStringLiteral("HeaderButton"));
    FButton->setAutoRaise(true);  // flat
    FButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setText(caption);
    FButton->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(mid); background: palette(button); }"
                                          "QToolButton:hover { background: palette(light); }"));
    // widgetResizable makes the content follow the body's width; the body stays hidden until the
    // bar makes this section active through setBodyShown.
    FBody = new QScrollArea(this);
    FBody->setObjectName(QStringLiteral("SectionBody"));
    FBody->setFrameShape(QFrame::NoFrame);
    FBody->setWidgetResizable(true);
    FBody->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FBody->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FBody->hide();
    connect(FButton, &QToolButton::clicked, this, [this] {
        // FBar is null once the bar's destructor has run, so a late click goes nowhere.
        if (FBar)
            FBar->headerClicked(this);
    });
    // This comes last because attach calls DoLayout, which calls setBodyShown on this section, so
    // FButton and FBody must already exist.
    if (bar)
        bar->attach(this);
}

TOutLookSection::~TOutLookSection()
{
    // The bar's destructor nulls FBar first when the bar goes before its sections, so this step is
    // skipped then.
    if (FBar)
        FBar->detach(this);
}

QString TOutLookSection::Caption() const
{
    return FButton->text();
}

void TOutLookSection::SetCaption(const QString& caption)
{
    FButton->setText(caption);
}

void TOutLookSection::SetContent(QWidget* content)
{
    FBody->setWidget(content);
}

QWidget* TOutLookSection::Content() const
{
    return FBody->widget();
}

void TOutLookSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    // A section 200 by 100 gets the button at 0,0 sized 200 by 20 and the body at 0,20 sized 200
    // by 80; a section under 20 high gets a body of height 0.
    FButton->setGeometry(0, 0, w, HeaderHeight);
    FBody->setGeometry(0, HeaderHeight, w, std::max(height() - HeaderHeight, 0));
}

void TOutLookSection::setBodyShown(bool shown)
{
    // The body shows only on the active section and only when there is room below the header; an
    // active section squeezed to exactly 20 pixels shows its header alone.
    FBody->setVisible(shown && height() > HeaderHeight);
}

// ---------------------------------------------------------------------------
// TOutLookBar

TOutLookBar::TOutLookBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OutLookBar"));
}

TOutLookBar::~TOutLookBar()
{
    // The sections go after this object; they must not call back into it.
    for (const QPointer<TOutLookSection>& s : std::as_const(FSections))
        if (s)
            s->FBar = nullptr;
    // The list is emptied here, so nothing in the bar refers to the sections while they are being
    // deleted.
    FSections.clear();
}

TOutLookSection* TOutLookBar::AddSection(const QString& caption)
{
    auto* section = new TOutLookSection(this, caption);
    // The constructor has already attached the section and installed the filter, so this show()
    // sends ShowToParent and the section gets laid out.
    section->show();
    return section;
}

void TOutLookBar::attach(TOutLookSection* section)
{
    // Appending fixes the stacking order; the filter makes a show or hide relayout the bar; the
    // first section attached becomes active.
    FSections.append(section);
    section->installEventFilter(this);
    if (!FActive)
        FActive = section;
    DoLayout();
}

void TOutLookBar::detach(TOutLookSection* section)
{
    // The loop runs backwards so removeAt does not shift entries still to be checked; it also
    // drops entries whose section is already destroyed.
    for (qsizetype i = FSections.size() - 1; i >= 0; --i)
        if (FSections.at(i) == section || !FSections.at(i))
            FSections.removeAt(i);
    if (FActive == section)
        FActive = FSections.isEmpty() ? nullptr : FSections.first().data();
    DoLayout();
}

int TOutLookBar::SectionCount() const
{
    return static_cast<int>(FSections.size());
}

TOutLookSection* TOutLookBar::Section(int index) const
{
    if (index < 0 || index >= FSections.size())
        return nullptr;
    return FSections.at(index);
}

int TOutLookBar::IndexOf(const TOutLookSection* section) const
{
    for (int i = 0; i < FSections.size(); ++i)
        if (FSections.at(i) == section)
            return i;
    return -1;
}

TOutLookSection* TOutLookBar::ActiveSection() const
{
    return FActive;
}

void TOutLookBar::SetActiveSection(TOutLookSection* section)
{
    // Null, foreign or already active sections change nothing, and neither callback runs here.
    if (!section || IndexOf(section) < 0 || FActive == section)
        return;
    FActive = section;
    DoLayout();
}

int TOutLookBar::ActiveSectionIndex() const
{
    return FActive ? IndexOf(FActive) : -1;
}

void TOutLookBar::SetActiveSectionIndex(int index)
{
    if (index < 0 || index >= SectionCount())
        return;
    SetActiveSection(Section(index));
}

void TOutLookBar::headerClicked(TOutLookSection* section)
{
    if (section != FActive) {
        bool allow = true;
        // OnChanging gets `allow` set to true and may clear it; a refusal leaves the active
        // section and the layout as they were, and OnChange does not run.
        if (OnChanging)
            OnChanging(section, allow);
        if (!allow)
            return;
        FActive = section;
        DoLayout();
    }
    // A click on the header that is already active reaches this line directly, so OnChange runs
    // for it too.
    if (OnChange)
        OnChange(section);
}

void TOutLookBar::DoLayout()
{
    QList<TOutLookSection*> visible;
    // isHidden() is true only for sections hidden explicitly, so these take no room.
    for (const QPointer<TOutLookSection>& s : std::as_const(FSections))
        if (s && !s->isHidden())
            visible.append(s);
    const int w = width();
    const int activeHeight =
        std::max(height() - TOutLookSection::HeaderHeight * static_cast<int>(visible.size() - 1), TOutLookSection::HeaderHeight);
    int y = 0;
    for (TOutLookSection* s : std::as_const(visible)) {
        const bool active = s == FActive;
        // When the active section is hidden or missing, every visible section gets only its header
        // height.
        const int h = active ? activeHeight : TOutLookSection::HeaderHeight;
        s->setGeometry(0, y, w, h);
        s->setBodyShown(active);
        y += h;
    }
}

void TOutLookBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    DoLayout();
}

bool TOutLookBar::eventFilter(QObject* watched, QEvent* event)
{
    // The cast yields nullptr for other objects; only show and hide of this bar's sections
    // relayout it.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        && IndexOf(qobject_cast<TOutLookSection*>(watched)) >= 0)
        DoLayout();
    // The event always goes on; the filter only watches.
    return QWidget::eventFilter(watched, event);
}
