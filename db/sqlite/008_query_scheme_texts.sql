-- Saved query schemes keep their where expression (condition) and their scheme text
-- (remark) whole, however long: both columns are text, so nothing is widened before a
-- save. SQLite cannot change a column's declared type, so the table is rebuilt with
-- its rows, numbering and index.
-- Statements are separated by lines holding only GO.

CREATE TABLE querydescription_new (
    id integer PRIMARY KEY AUTOINCREMENT,
    name varchar(100),
    condition text,
    remark text,
    usercode varchar(50)
)
GO
INSERT INTO querydescription_new (id, name, condition, remark, usercode)
    SELECT id, name, condition, remark, usercode FROM querydescription
GO
DROP TABLE querydescription
GO
ALTER TABLE querydescription_new RENAME TO querydescription
GO
CREATE INDEX IF NOT EXISTS ix_querydescription_user ON querydescription (usercode)
GO
