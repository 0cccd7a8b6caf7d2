#pragma once
#include <QString>
#include <QStringList>

// The tips of the day: read from the tip file, one tip a line, shown one at a time.
//
// The tip file is "DayHint.txt" in the program's data folder. Empty lines and lines
// beginning with ":" (remarks) are no tips. Inside a tip the two characters "\n" (also
// "\N") break the line. When the data folder has no tip file, InstallSample() puts the
// tips that come with the program there, so the user finds the file to edit; a file
// left without tips (only remarks, say) turns the tips off.
class TDayHints {
public:
    // The tip file of the data folder.
    static QString FileName();
    // Copies the program's own tips to `fileName` when nothing is there (written beside
    // it and renamed). False (and a log line) when it could not be written.
    static bool InstallSample(const QString& fileName = FileName());
    // The tips of a file's text.
    static QStringList Parse(const QString& text);
    // The text shown for tip `index` (from 0): "提示" + (index + 1) + ":" + a line break
    // + the tip with each "\n" as a line break.
    static QString TipText(int index, const QString& tip);

    // Reads the tips of `fileName`; no file, or one that cannot be read, gives none.
    bool Load(const QString& fileName = FileName());
    void SetTips(const QStringList& tips);
    QStringList Tips() const { return FTips; }
    int Count() const { return int(FTips.size()); }
    bool IsEmpty() const { return FTips.isEmpty(); }

    int Index() const { return FIndex; }
    // Goes to tip `index` (wrapped into the list).
    void SetIndex(int index);
    void ShowRandom();  // a tip chosen at random
    void Previous();    // from the first to the last
    void Next();        // from the last to the first
    // TipText of the current tip; empty when there are no tips.
    QString CurrentText() const;

private:
    QStringList FTips;
    int FIndex = 0;
};
