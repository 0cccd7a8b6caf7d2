#pragma once
#include <QImage>
#include <QString>

struct TConnectionParams;
class TQData;

// Renders the record form of a table, as the record editor builds it, to a PNG file
// without showing a window: for people designing layouts and for support. Needs a
// QApplication (any platform plug-in, "offscreen" included).
namespace FormPreview {

enum TExitCode {
    Ok = 0,
    BadArguments = 1,  // no table or file name, or no QApplication
    NoDatabase = 2,    // the database cannot be opened
    LoginFailed = 3,   // unknown user or wrong password
    NoTable = 4,       // the table does not exist or cannot be read
    WriteFailed = 5,   // the image cannot be written
};

// Connects, checks the user, loads the settings, builds the form of `table` over one
// record of it ("select * from" the table, first row) on a panel three columns wide,
// and writes it to `pngFile`. Returns 0, or one of the codes above with the reason
// on stderr.
int Run(const TConnectionParams& params, const QString& user, const QString& password, const QString& table,
        const QString& pngFile);

// True when `user` is a staff member who has not left and `password` is theirs
// (PasswordHash form, or an empty stored password for the empty password).
// Otherwise *message says why.
bool CheckUser(TQData& data, const QString& user, const QString& password, QString* message);

// The form of a table over its first record, on a panel of the record editor's width
// (3 × 196 + 16 pixels). A null image with *message when the table cannot be read.
QImage Render(TQData& data, const QString& table, QString* message);

}  // namespace FormPreview
