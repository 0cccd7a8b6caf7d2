/*
 * Resolves the config and data folders, both replaced by NORVALE_HOME when it is set and not
 * empty, and builds the INI, backup and database paths on them. EnsureDir creates a folder when it
 * is missing and restricts it to the owner.
 */
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Paths {

static QString homeOverride()
{
    return qEnvironmentVariable("NORVALE_HOME");
}

QString ConfigDir()
{
    const QString home = homeOverride();
    if (!home.isEmpty())
        return home;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Norvale");
}

QString DataDir()
{
    const QString home = homeOverride();
    if (!home.isEmpty())
        return home;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Norvale");
}

QString IniFile()
{
    return ConfigDir() + QStringLiteral("/Norvale.INI");
}

QString BackupDir()
{
    return DataDir() + QStringLiteral("/backup");
}

QString DefaultDatabase()
{
    return DataDir() + QStringLiteral("/norvale.db");
}

QString EnsureDir(const QString& dir)
{
    // created is true only when this call made the folder. An existing folder keeps its
    // permissions unless it is the data folder, which is reset to owner-only on every call. dir is
    // returned whether or not mkpath succeeded.
    const bool created = !QFileInfo::exists(dir) && QDir().mkpath(dir);
    // The data folder holds the database, its backups and the logs: the owner's alone.
    if (created || QDir(dir) == QDir(DataDir()))
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

}  // namespace Paths
