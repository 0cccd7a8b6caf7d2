-- Installation options shared by every workstation (point scheme, database-computed points, …)
CREATE TABLE IF NOT EXISTS t_option (
  optname varchar(50) NOT NULL PRIMARY KEY COLLATE NOCASE,
  optvalue varchar(200)
)
GO
