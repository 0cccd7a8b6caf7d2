#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class TDataSet;

// Ties a control to one field of a TDataSet: reads the field of the current row,
// puts the dataset into edit state and writes values back. Announces when the control
// must show the field again (the current row moved, the data were reloaded, a post
// or cancel ended the edit, or a value of the current row changed).
class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit TFieldDataLink(QObject* parent = nullptr);

    void SetDataSet(TDataSet* dataset);
    TDataSet* DataSet() const;
    void SetField(const QString& field);
    QString Field() const { return FField; }

    // The dataset is open and has the field.
    bool Active() const;
    bool Editing() const;  // the dataset is in edit or insert state
    bool FieldReadOnly() const;
    // The field may be written: active and the field is not read-only.
    bool CanModify() const;
    QVariant Value() const;
    QString Text() const;  // TDataSet::AsString of the field; "" when not active
    bool IsBoolean() const;  // the field holds booleans (PostgreSQL boolean columns)
    // Puts a browsing dataset into edit state; true when it is editing or inserting.
    bool Edit();
    // Edit() and SetValue(); false with LastError() when the field cannot take the value.
    bool Write(const QVariant& value);
    QString LastError() const { return FLastError; }
    bool Writing() const { return FWriting; }

Q_SIGNALS:
    // `reset`: the row moved, the data were reloaded or the edit ended (post/cancel);
    // typed text that was not written is dropped. Otherwise a value of the row changed.
    void dataChanged(bool reset);

private:
    void connectDataSet();
    QPointer<TDataSet> FDataSet;
    QString FField;
    QString FLastError;
    bool FWriting = false;
    int FLastState = 0;
    QList<QMetaObject::Connection> FConnections;
};
