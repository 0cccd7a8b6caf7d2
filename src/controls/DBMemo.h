#pragma once
#include <QPlainTextEdit>

class TDataSet;
class TFieldDataLink;

// A multi-line text bound to one field of a TDataSet. Typing puts the dataset into
// edit state; the text is written when the memo loses focus (or by UpdateRecord());
// Escape brings back the field's value.
class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);

    void SetDataSource(TDataSet* dataset);
    TDataSet* DataSource() const;
    void SetDataField(const QString& field);
    QString DataField() const;
    TFieldDataLink* DataLink() const { return FLink; }

    // At most this many characters can be typed (0: no limit); text loaded from the
    // field is shown whole.
    void SetMaxLength(int chars) { FMaxLength = qMax(0, chars); }
    int MaxLength() const { return FMaxLength; }

    bool IsModified() const { return FModified; }
    bool UpdateRecord();
    void Reset();
    QString LastError() const { return FLastError; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onDataChanged(bool reset);
    void onTextChanged();
    void load();
    void cutToMaxLength();

    TFieldDataLink* FLink;
    bool FModified = false;
    bool FLoading = false;
    int FMaxLength = 0;
    int FLastSize = 0;  // characters before the latest change
    QString FLastError;
};
