#pragma once
#include <QString>

// Where this machine keeps Norvale's files.
//   config folder: $XDG_CONFIG_HOME/Norvale  (Norvale.INI)
//   data folder:   $XDG_DATA_HOME/Norvale    (daily logs, backup/, default database, patch script)
// NORVALE_HOME, when set, moves both: config and data then live in that folder.
namespace Paths {
QString ConfigDir();
QString DataDir();
QString IniFile();          // ConfigDir()/Norvale.INI
QString BackupDir();        // DataDir()/backup
QString DefaultDatabase();  // DataDir()/norvale.db
QString EnsureDir(const QString& dir);  // creates when missing (owner only), returns dir
}  // namespace Paths
