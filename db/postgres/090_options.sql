-- Installation options shared by every workstation (point scheme, database-computed points, …)
CREATE TABLE IF NOT EXISTS t_option (
  optname citext NOT NULL PRIMARY KEY,
  optvalue varchar(200)
)
GO
